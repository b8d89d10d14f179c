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
    // Each database message goes to stderr on one line behind the program's name; CRLF pairs in
    // the text become spaces.
    void showDatabaseMessage(const DBMessage& message) override {
        std::fprintf(
            stderr, "kv840-dbgen: %s\n",
            qPrintable(QString(message.text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    }
};

constexpr char kUsage[] =
    "Usage: kv840-dbgen --out PATH [--hours N] [--end now|\"YYYY-MM-DD HH:MM:SS\"] "
    "[--step SECONDS] [--force]\n"
    "Writes a measurement database holding simulated history of the simulator's plant.\n"
    "\n"
    "  --out PATH      the database file to write\n"
    "  --hours N       hours of history (default 24)\n"
    "  --end WHEN      the last row's time: now (default) or \"YYYY-MM-DD HH:MM:SS\"\n"
    "  --step SECONDS  seconds between rows (default 1)\n"
    "  --force         replace an existing file\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n";

// A bad command line: what is wrong, then the usage, exit code 2.
int usage(const QString& problem) {
    std::fprintf(stderr, "kv840-dbgen: %s\n%s", qPrintable(problem), kUsage);
    return 2;
}

// Builds the OLE date from the local calendar fields to whole seconds, so the milliseconds of
// currentDateTime() are dropped from the last row's time.
double oleDate(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return toOleDate(LocalDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

} // namespace

// Exit codes: 0 after writing the file or after --help or --version, 1 when the file exists
// without --force or the database fails, 2 for a bad command line.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString out;
    DemoHistoryOptions options;
    // Defaults to the local time at start-up; only a valid --end value replaces it.
    QDateTime end = QDateTime::currentDateTime();
    bool force = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("kv840-dbgen %s\n", KV840_VERSION);
            return 0;
        }
        if (arg == QLatin1String("--force")) {
            force = true;
            continue;
        }
        // Any other word, whether or not it starts with '-', is rejected, so a misspelt option
        // never passes as a value.
        const bool takesValue = arg == QLatin1String("--out") || arg == QLatin1String("--hours") ||
                                arg == QLatin1String("--step") || arg == QLatin1String("--end");
        if (!takesValue) {
            return usage(arg.startsWith(u'-') ? QStringLiteral("unknown option %1").arg(arg)
                                              : QStringLiteral("unexpected argument %1").arg(arg));
        }
        if (i + 1 >= args.size()) {
            return usage(QStringLiteral("%1 needs a value").arg(arg));
        }
        // The value is consumed here, so the loop skips it. A value that looks like an option
        // (--out --force) is still taken as the value. A repeated option keeps its last value.
        const QString value = args[++i];
        const QString bad = QStringLiteral("bad value for %1: %2").arg(arg, value);
        if (arg == QLatin1String("--out")) {
            out = value;
        } else if (arg == QLatin1String("--hours")) {
            bool ok = false;
            options.hours = value.toDouble(&ok);
            // The upper bound is ten years of 366 days, 87840 hours; at the default one-second
            // step that is about 316 million rows.
            if (!ok || options.hours <= 0.0 || options.hours > 24.0 * 366 * 10) {
                return usage(bad);
            }
        } else if (arg == QLatin1String("--step")) {
            bool ok = false;
            options.stepSeconds = value.toUInt(&ok);
            if (!ok || options.stepSeconds == 0) {
                return usage(bad);
            }
        } else if (value != QLatin1String("now")) {
            end = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!end.isValid()) {
                return usage(bad);
            }
        }
    }
    if (out.isEmpty()) {
        return usage(QStringLiteral("--out is missing"));
    }
    // With --force the database and its -wal, -shm and -journal side files are removed first, so
    // nothing from the old file lies beside the new one.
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
    // The path is made absolute before it is set. Any failure here exits with 1 without a line of
    // its own.
    if (!db.SetPath(QFileInfo(out).absoluteFilePath()) || db.Open(true) != db::kOk ||
        db.OpenTable(true) != db::kOk) {
        return 1;
    }
    const DemoHistoryResult result = writeDemoHistory(db, options);
    db.Close();
    // The writer's error is printed and the partly written file is removed, so a failed run leaves
    // no database at `out`.
    if (!result.ok) {
        std::fprintf(stderr, "kv840-dbgen: %s\n", qPrintable(result.error));
        QFile::remove(out);
        return 1;
    }
    // Rows from the simulated pause between 40% and 45% of the history are not written. The count
    // is therefore below hours × 3600 / step: 24 hours at one second gives about 82080, not 86400.
    std::printf("kv840-dbgen: %lld rows in %s\n", static_cast<long long>(result.rows),
                qPrintable(out));
    return 0;
}
