// Helpers shared by the database tests: English texts, a recording message
// sink, a plain SQLite connection to look at files from outside the layer,
// and a clock that tests drive.
#pragma once

#include "clock.h"
#include "db_messages.h"
#include "language.h"
#include "language_texts.h"
#include "ole_date.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace kv840::test {

struct EnglishTexts {
    EnglishTexts() { language.chooseLanguage(kLanguageEnglish); }
    CLanguage language;
    LanguageTexts texts{language};
};

class RecordingMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage& message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
    }
    std::vector<DBMessage> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_messages, {});
    }

private:
    std::mutex m_mutex;
    std::vector<DBMessage> m_messages;
};

// A connection of its own, as a viewer or a command-line tool would have.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
        }
        sqlite3_free(error);
    }
    // Every row of a query, each column as text ("NULL" for null).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return result;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(sqlite3_column_type(stmt, i) == SQLITE_NULL ? "NULL" : text);
            }
            result.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return result;
    }
    std::string value(const std::string& sql) {
        const auto all = rows(sql);
        return all.empty() || all[0].empty() ? std::string("<no row>") : all[0][0];
    }
    sqlite3* handle() { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Time moves only by the sleeps of the code under test (and advance()).
// Local time follows the tick count from a fixed start, so each row's "Time"
// tells when it was built.
class SteppedClock final : public Clock {
public:
    explicit SteppedClock(uint32_t startTick = 0) : m_tick(startTick), m_start(startTick) {}
    uint32_t tickMs() override { return m_tick.load(); }
    LocalDateTime localNow() override {
        const uint32_t now = m_tick.load();
        {
            std::lock_guard lock(m_mutex);
            m_builds.push_back(now);
        }
        m_tick.fetch_add(buildCostMs.load());
        const double elapsedDays = static_cast<double>(now - m_start) / 86'400'000.0;
        return *fromOleDate(toOleDate(kStart) + elapsedDays);
    }
    void sleepMs(uint32_t ms) override {
        m_tick.fetch_add(ms);
        std::this_thread::yield();
    }
    // Tick counts at which rows were built.
    std::vector<uint32_t> builds() {
        std::lock_guard lock(m_mutex);
        return m_builds;
    }

    static constexpr LocalDateTime kStart{2024, 12, 16, 9, 40, 5};
    // Time that building a row takes (added after the row's time is taken).
    std::atomic<uint32_t> buildCostMs{0};

private:
    std::atomic<uint32_t> m_tick;
    const uint32_t m_start;
    std::mutex m_mutex;
    std::vector<uint32_t> m_builds;
};

} // namespace kv840::test
