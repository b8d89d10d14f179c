// A measurement file of hand-made rows for the viewer's tests: each row names
// only the columns it sets, at a local time given to the second.
#pragma once

#include "db_test_support.h"
#include "measurement_db.h"
#include "ole_date.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace kv840::test {

// The application object whose event loop carries the worker's queued answers; made once for
// the whole test program.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "database_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
    return *QCoreApplication::instance();
}

// Runs the event loop until `done` holds, at most a generous while; returns `done()`.
template <typename Done>
bool runUntil(Done done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

inline double ole(int year, int month, int day, int hour, int minute, int second) {
    return toOleDate(LocalDateTime{year, month, day, hour, minute, second});
}

class ViewerFile {
public:
    ViewerFile() : m_db(m_english.texts, m_messages) {
        EXPECT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("KV840_db.mdb"));
        EXPECT_TRUE(m_db.SetPath(m_path));
        EXPECT_EQ(m_db.Open(true), db::kOk);
        EXPECT_EQ(m_db.OpenTable(true), db::kOk);
    }

    void add(const QStringList& names, const std::vector<DBValue>& values) {
        ASSERT_EQ(m_db.AddRow(names, values), db::kOk);
    }
    // A row of the first temperature and the event mask; null where nullopt.
    void add(double time, std::optional<double> temp1, std::optional<int64_t> mask = 0,
             bool start = false) {
        add({QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("temp1"),
             QStringLiteral("lumora_error")},
            {time, start ? DBValue(QStringLiteral("EVENT_START")) : DBValue(QString()),
             temp1 ? DBValue(*temp1) : DBValue(), mask ? DBValue(*mask) : DBValue()});
    }

    CMeasurementDB& db() { return m_db; }
    const QString& path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    const TextSource& texts() const { return m_english.texts; }
    RecordingMessages& messages() { return m_messages; }

private:
    QTemporaryDir m_dir;
    EnglishTexts m_english;
    RecordingMessages m_messages;
    QString m_path;
    CMeasurementDB m_db;
};

} // namespace kv840::test
