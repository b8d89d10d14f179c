// kv840-dbgen: writes a measurement database holding simulated history, so
// that the viewer has something to show on a fresh installation.
//
//   kv840-dbgen --out PATH [--hours N] [--end now|"YYYY-MM-DD HH:MM:SS"] [--step S] [--force]
#include "demo_history.h"
#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"
#include "ole_date.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

using namespace kv840;

class PrintedMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage& message) override {
        std::fprintf(
            stderr, "kv840-dbgen: %s\n",
            qPrintable(QString(message.text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: kv840-dbgen --out PATH [--hours N] [--end now|\"YYYY-MM-DD HH:MM:SS\"] "
                 "[--step SECONDS] [--force]\n");
    return 2;
}

double oleDate(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return toOleDate(LocalDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString out;
    DemoHistoryOptions options;
    QDateTime end = QDateTime::currentDateTime();
    bool force = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--force")) {
            force = true;
        } else if (arg == QLatin1String("--out") && hasValue) {
            out = args[++i];
        } else if (arg == QLatin1String("--hours") && hasValue) {
            bool ok = false;
            options.hours = args[++i].toDouble(&ok);
            if (!ok || options.hours <= 0.0 || options.hours > 24.0 * 366 * 10) {
                return usage();
            }
        } else if (arg == QLatin1String("--step") && hasValue) {
            bool ok = false;
            options.stepSeconds = args[++i].toUInt(&ok);
            if (!ok || options.stepSeconds == 0) {
                return usage();
            }
        } else if (arg == QLatin1String("--end") && hasValue) {
            const QString text = args[++i];
            if (text != QLatin1String("now")) {
                end = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (!end.isValid()) {
                    return usage();
                }
            }
        } else {
            return usage();
        }
    }
    if (out.isEmpty()) {
        return usage();
    }
    if (QFileInfo::exists(out)) {
        if (!force) {
            std::fprintf(stderr, "kv840-dbgen: %s exists (--force replaces it)\n", qPrintable(out));
            return 1;
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            QFile::remove(out + QLatin1String(suffix));
        }
    }
    options.end = oleDate(end);

    CLanguage language;
    const LanguageTexts texts(language);
    PrintedMessages messages;
    CMeasurementDB db(texts, messages);
    if (!db.SetPath(QFileInfo(out).absoluteFilePath()) || db.Open(true) != db::kOk ||
        db.OpenTable(true) != db::kOk) {
        return 1;
    }
    const DemoHistoryResult result = writeDemoHistory(db, options);
    db.Close();
    if (!result.ok) {
        std::fprintf(stderr, "kv840-dbgen: %s\n", qPrintable(result.error));
        QFile::remove(out);
        return 1;
    }
    std::printf("kv840-dbgen: %lld rows in %s\n", static_cast<long long>(result.rows),
                qPrintable(out));
    return 0;
}
