// kv840ctl export: a log's rows as CSV from a shell, in-process through
// runCtl and as the built program, whose standard output carries the CSV.
#include "../database/viewer_test_support.h"
#include "ctl_commands.h"
#include "ctl_options.h"

#include <QProcess>

namespace kv840::ctl {
namespace {

using test::ole;

// Lists every entry of the folder, hidden ones included and the dot entries left out, sorted by
// name, so two listings compare equal only when the same files are there.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Three rows over two days, the writer closed as a log lies when no logger runs.
class CtlExportTest : public ::testing::Test {
protected:
    // The rows cross a midnight so that day ranges can split them; as the expected CSV shows, row
    // 2 has no temperature (an empty field) and mask 8192, and rows 1 and 3 carry EVENT_START.
    // Closing the database before taking its bytes and the folder listing means later checks
    // compare against the file as it lies on disk.
    void SetUp() override {
        log.add(ole(2024, 12, 16, 9, 40, 5), 21.5, 0, true);
        log.add(ole(2024, 12, 16, 23, 59, 59), std::nullopt, 8192);
        log.add(ole(2024, 12, 17, 0, 0, 0), -18.25, 2, true);
        log.db().Close();
        logBytes = test::fileBytes(log.path());
        files = entries(log.dir());
    }
    // Runs the command in-process with both streams written into out and err; flushing before
    // returning makes the strings hold all the text that was written.
    int run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out);
        QTextStream e(&err);
        const int code = runCtl(args, o, e);
        o.flush();
        e.flush();
        return code;
    }
    QString path(const char* name) const { return log.dir() + '/' + name; }
    // Reading a log changes nothing in it or beside it.
    void expectLogUntouched(const QStringList& plus = {}) {
        EXPECT_EQ(test::fileBytes(log.path()), logBytes);
        // `plus` names the files a case is meant to add, such as rows.csv, and is sorted together
        // with the first listing so that order plays no part.
        QStringList expected = files + plus;
        expected.sort();
        EXPECT_EQ(entries(log.dir()), expected);
    }

    test::ViewerFile log;
    QByteArray logBytes;
    QStringList files;
    QString out;
    QString err;
};

// Each row starts with its time in ISO form and in the display form day.month.year / time, and the
// asked-for columns follow the trailing comma.
const char kRow1[] = "2024-12-16T09:40:05,16.12.2024 / 09:40:05,";
const char kRow2[] = "2024-12-16T23:59:59,16.12.2024 / 23:59:59,";
const char kRow3[] = "2024-12-17T00:00:00,17.12.2024 / 00:00:00,";

// A --to with only a date reaches 23:59:59, so it keeps row 2. A --from at an exact second keeps
// the row at that second, and --to 2024-12-16T09:40 runs to 09:40:59, keeping row 1 only. A range
// after every row gives the header alone. Column names match regardless of case and surrounding
// spaces, print in the log's own spelling and keep the order given; with no --columns every column
// is printed.
TEST_F(CtlExportTest, RangesAndColumnsAsTheCommandLineNamesThem) {
    const QString head = "Time,Time_display,temp1,lumora_error\r\n";
    const QStringList temp1AndMask{"--columns", "temp1,lumora_error"};
    const struct {
        QStringList args;
        QString expected;
    } cases[] = {
        {temp1AndMask, head + kRow1 + "21.5,0\r\n" + kRow2 + ",8192\r\n" + kRow3 + "-18.25,2\r\n"},
        {temp1AndMask + QStringList{"--from", "2024-12-16", "--to", "2024-12-16"},
         head + kRow1 + "21.5,0\r\n" + kRow2 + ",8192\r\n"},
        {temp1AndMask + QStringList{"--from", "16.12.2024 / 23:59:59"},
         head + kRow2 + ",8192\r\n" + kRow3 + "-18.25,2\r\n"},
        {temp1AndMask + QStringList{"--to", "2024-12-16T09:40"}, head + kRow1 + "21.5,0\r\n"},
        {temp1AndMask + QStringList{"--from", "17.12.2024", "--to", "17.12.2024 00:00"},
         head + kRow3 + "-18.25,2\r\n"},
        {temp1AndMask + QStringList{"--from", "2025-01-01"}, head},
        {{"--columns", " LUMORA_ERROR , Event"},
         QString("Time,Time_display,lumora_error,Event\r\n") + kRow1 + "0,EVENT_START\r\n" + kRow2 +
             "8192,\r\n" + kRow3 + "2,EVENT_START\r\n"},
        {{},
         QString("Time,Time_display,Event,temp1,temp2,temp3,temp4,sp1,sp2,sp3,sp4,device_status,"
                 "device_error,lumora_error,device_id,device_firmware\r\n") +
             kRow1 + "EVENT_START,21.5,,,,,,,,,,0,,\r\n" + kRow2 + ",,,,,,,,,,,8192,,\r\n" + kRow3 +
             "EVENT_START,-18.25,,,,,,,,,,2,,\r\n"},
    };
    for (const auto& c : cases) {
        const QStringList args = QStringList{"export", log.path()} + c.args;
        EXPECT_EQ(run(args), kExitDone) << args.join(' ').toStdString();
        EXPECT_EQ(out.toStdString(), c.expected.toStdString()) << args.join(' ').toStdString();
        EXPECT_EQ(err.toStdString(), "");
    }
    expectLogUntouched();
}

TEST_F(CtlExportTest, OutputFileHoldsWhatTheStandardOutputGets) {
    ASSERT_EQ(run({"export", log.path(), "--from", "2024-12-16"}), kExitDone);
    const QString text = out;
    const QString csv = path("rows.csv");
    // --output comes before the command. The rows then go to the file and standard output gets
    // only the count, which is 3 here because --from 2024-12-16 with no --to keeps every row.
    ASSERT_EQ(run({"--output", csv, "export", log.path(), "--from", "2024-12-16"}), kExitDone)
        << err.toStdString();
    EXPECT_EQ(out, "exported 3 rows into " + csv + '\n');
    EXPECT_EQ(QString::fromUtf8(test::fileBytes(csv)), text);
    expectLogUntouched({"rows.csv"});
}

TEST_F(CtlExportTest, ProgramWritesTheCsvToItsStandardOutput) {
    QProcess program;
    program.start(KV840CTL_PROGRAM, {"export", log.path(), "--columns", "temp1"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), kExitDone);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
    EXPECT_EQ(program.readAllStandardOutput().toStdString(),
              std::string("Time,Time_display,temp1\r\n") + kRow1 + "21.5\r\n" + kRow2 + "\r\n" +
                  kRow3 + "-18.25\r\n");

    // A full disk shows when the output is emptied at the end.
    program.setStandardOutputFile("/dev/full");
    // /dev/full takes the output but fails every write, so the failure appears only when the
    // output is flushed; the program must report it as kExitDeviceFailure with the message on
    // standard error.
    program.start(KV840CTL_PROGRAM, {"export", log.path()});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), kExitDeviceFailure);
    EXPECT_TRUE(program.readAllStandardError().contains("The CSV file could not be written."));
    expectLogUntouched();
}

TEST_F(CtlExportTest, BadArgumentsAndFilesSayWhyAndWriteNothing) {
    const QString csv = path("rows.csv");
    const QString notALog = path("notes.txt");
    {
        QFile notes(notALog);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a database\n");
    }
    // notes.txt is added to the expected listing because it is meant to stay beside the log,
    // unchanged.
    files << "notes.txt";
    // Errors are matched by prefix, so cases whose message goes on, such as the column list or a
    // path, give only its start. Only a folder that cannot take the output file gives
    // kExitDeviceFailure; every other case here is kExitBadInput.
    const struct {
        QStringList args;
        int code;
        QString error;
    } cases[] = {
        {{"export"}, kExitBadInput, "kv840ctl: export takes 1 argument(s)"},
        {{"export", log.path(), csv}, kExitBadInput, "kv840ctl: export takes 1 argument(s)"},
        {{"export", log.path(), "--from", "2024-13-01"},
         kExitBadInput,
         "kv840ctl: --from takes a local date"},
        {{"export", log.path(), "--to", "16.12.2024 24:00"},
         kExitBadInput,
         "kv840ctl: --to takes a local date"},
        {{"export", log.path(), "--from", "2024-12-16T09:40:05+03:00"},
         kExitBadInput,
         "kv840ctl: --from takes a local date"},
        {{"export", log.path(), "--from"}, kExitBadInput, "kv840ctl: --from needs a value"},
        {{"export", log.path(), "--from", "2024-12-17", "--to", "2024-12-16"},
         kExitBadInput,
         "kv840ctl: --from is later than --to"},
        {{"export", log.path(), "--output", ""},
         kExitBadInput,
         "kv840ctl: --output takes a file name"},
        {{"info", "--from", "2024-12-16"},
         kExitBadInput,
         "kv840ctl: --from, --to, --columns and --output belong to export"},
        {{"watch", "--output", csv},
         kExitBadInput,
         "kv840ctl: --from, --to, --columns and --output belong to export"},
        {{"export", log.path(), "--columns", "temp1,temp5"},
         kExitBadInput,
         "kv840ctl: --columns: no column temp5 (the columns: Event,temp1,"},
        {{"export", log.path(), "--columns", "Time"},
         kExitBadInput,
         "kv840ctl: --columns: no column Time"},
        {{"export", log.path(), "--columns", ""}, kExitBadInput, "kv840ctl: --columns: no column"},
        {{"export", log.path(), "--columns", "temp1,TEMP1"},
         kExitBadInput,
         "kv840ctl: --columns: twice: TEMP1"},
        {{"export", path("missing.mdb")}, kExitBadInput, "kv840ctl: no log file "},
        {{"export", log.dir()}, kExitBadInput, "kv840ctl: no log file "},
        {{"export", notALog},
         kExitBadInput,
         "kv840ctl: The file is not a KV-840 measurement log; it was left as it is.\n"},
        {{"export", log.path(), "--output", log.path()},
         kExitBadInput,
         "kv840ctl: The CSV file could not be written.\n('" + log.path() +
             "')\n\nThe CSV file cannot take the place of the measurement log itself.\n"},
        {{"export", log.path(), "--output", path("missing/rows.csv")},
         kExitDeviceFailure,
         "kv840ctl: The CSV file could not be written.\n('" + path("missing/rows.csv") + "')"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith(c.error)) << err.toStdString();
        EXPECT_EQ(out.toStdString(), "") << c.args.join(' ').toStdString();
    }
    expectLogUntouched();
    EXPECT_EQ(test::fileBytes(notALog), QByteArray("not a database\n"));
}

// parseExportTime fills a missing time or seconds field to the start of its range for a start
// bound and to the end for an end bound: for example, 2024-12-16T09:40 as an end gives 09:40:59.
// One-digit day and month are accepted only in the dotted form, surrounding spaces are allowed,
// and dates are checked against the calendar, so 2023-02-29 and 31.04.2024 fail.
TEST(CtlExportTimes, EveryDocumentedFormAndNoOther) {
    using T = LocalDateTime;
    const struct {
        const char* text;
        bool end;
        std::optional<T> expected;
    } cases[] = {
        {"2024-12-16", false, T{2024, 12, 16, 0, 0, 0}},
        {"2024-12-16", true, T{2024, 12, 16, 23, 59, 59}},
        {"2024-12-16T09:40:05", false, T{2024, 12, 16, 9, 40, 5}},
        {"2024-12-16T09:40:05", true, T{2024, 12, 16, 9, 40, 5}},
        {"2024-12-16 09:40", false, T{2024, 12, 16, 9, 40, 0}},
        {"2024-12-16T09:40", true, T{2024, 12, 16, 9, 40, 59}},
        {"16.12.2024", false, T{2024, 12, 16, 0, 0, 0}},
        {"6.1.2024", true, T{2024, 1, 6, 23, 59, 59}},
        {"16.12.2024 9:40:05", false, T{2024, 12, 16, 9, 40, 5}},
        {"16.12.2024 / 09:40:05", true, T{2024, 12, 16, 9, 40, 5}},
        {" 16.12.2024 09:40 ", true, T{2024, 12, 16, 9, 40, 59}},
        {"2024-02-29", false, T{2024, 2, 29, 0, 0, 0}},
        {"2023-02-29", false, std::nullopt},
        {"31.04.2024", false, std::nullopt},
        {"2024-12-16T24:00:00", false, std::nullopt},
        {"2024-12-16T23:60", false, std::nullopt},
        {"2024-12-16T23:59:60", false, std::nullopt},
        {"2024-12-16T09:40:05Z", false, std::nullopt},
        {"2024-12-16T09", false, std::nullopt},
        {"2024-1-6", false, std::nullopt},
        {"16/12/2024", false, std::nullopt},
        {"0099-12-31", false, std::nullopt},
        {"", false, std::nullopt},
        {"now", false, std::nullopt},
    };
    // Comparing all six fields as one tuple makes a mismatch print every field at once.
    const auto tuple = [](const T& t) {
        return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
    };
    for (const auto& c : cases) {
        const std::optional<T> parsed = parseExportTime(c.text, c.end);
        // ASSERT stops at the first text whose acceptance is wrong, so *c.expected below is never
        // read when it is empty.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (parsed) {
            EXPECT_EQ(tuple(*parsed), tuple(*c.expected)) << '"' << c.text << '"';
        }
    }
}

} // namespace
} // namespace kv840::ctl
