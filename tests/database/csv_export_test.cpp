// The CSV export over files of hand-made rows: read back by the sqlite3
// tool's own CSV import, chosen ranges and columns, quoting, progress, cancel
// and failures that must leave no file behind.
#include "csv_export.h"
#include "viewer_data.h"
#include "viewer_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

namespace kv840::test {
namespace {

// A second connection that only reads, as the viewer and kv840ctl open a log.
struct ReadingLog {
    // Opens a log for reading only. The checks use EXPECT rather than ASSERT, so a failure is
    // recorded but construction still finishes. `messages` is declared before `db`, so it already
    // exists when `db` is handed a reference to it; swapping the two members would pass `db` an
    // object that is not yet constructed.
    ReadingLog(const QString& path, const TextSource& texts) : db(texts, messages) {
        EXPECT_TRUE(db.SetPath(path, DBAccess::Reading));
        EXPECT_EQ(db.Open(false), db::kOk);
        EXPECT_EQ(db.OpenTable(false), db::kOk);
    }
    RecordingMessages messages;
    CMeasurementDB db;
};

// Writes into an in-memory QBuffer, so no file is made. Any status other than Done is recorded as
// a failure, but whatever was written up to that point is still returned, so the caller's text
// comparison also shows how far the export got.
std::string exportText(CMeasurementDB& db, const CsvExportRequest& request) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const CsvExportResult result = writeCsv(db, request, buffer);
    EXPECT_EQ(result.status, CsvExportStatus::Done) << result.detail.toStdString();
    return buffer.data().toStdString();
}

// Lists hidden entries as well, sorted by name and without . and .., so a before/after comparison
// also catches a temporary file left behind by an export.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the sqlite3 tool on the database `path` with `script` on its input;
// what it says on either output, empty when all went well.
QString runSqliteTool(const QString& path, const QByteArray& script) {
    // An empty result means the tool is not on PATH. The note returned is not empty, so the
    // caller's comparison with an empty string fails and shows the reason.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty()) {
        return QStringLiteral("no sqlite3 tool (scripts/deps.sh installs it)");
    }
    QProcess process;
    // With -bail the tool stops at the first failing command. The script goes in on standard
    // input, and closing the write channel gives the tool its end of input so that it exits.
    process.start(tool, {QStringLiteral("-bail"), path});
    process.write(script);
    process.closeWriteChannel();
    // After 60 s the tool is killed and reaped, so no process outlives this call.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("sqlite3 did not finish");
    }
    // Both outputs are joined, because the caller treats any text at all as a failure.
    QString said =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // The exit code is appended so that a failure without output still gives non-empty text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        said += QStringLiteral(" (exit %1)").arg(process.exitCode());
    }
    return said;
}

// The rows of the log's table, written by the logger's own insert: two runs,
// a broken sensor, a lost link, text where a number belongs and an event text
// that needs quoting, as a file from elsewhere may hold.
TEST(CsvExport, SqliteToolsImportReadsBackTheRows) {
    ViewerFile file;
    const QStringList all = {
        "Time",          "Event",        "temp1",        "temp2",     "temp3",
        "temp4",         "sp1",          "sp2",          "sp3",       "sp4",
        "device_status", "device_error", "lumora_error", "device_id", "device_firmware"};
    // A default-constructed DBValue stands for an SQL NULL in these rows.
    const DBValue null;
    const std::vector<std::vector<DBValue>> rows = {
        {ole(2024, 12, 16, 9, 40, 5), QString("EVENT_START"), 21.5, 45.0, -18.25, 0.1, 150.0, 45.0,
         -18.0, 0.0, int64_t{3}, int64_t{0}, int64_t{0}, int64_t{2}, int64_t{55}},
        {ole(2024, 12, 16, 9, 40, 6), QString(), 21.7, null, -18.3, 1.0 / 3.0, 150.0, 45.0, -18.0,
         0.0, int64_t{1}, int64_t{2}, int64_t{4}, int64_t{2}, int64_t{55}},
        // The link lost: the device's values null, the mask kept.
        {ole(2024, 12, 16, 9, 40, 7), QString(), null, null, null, null, null, null, null, null,
         null, null, int64_t{8192}, int64_t{2}, int64_t{55}},
        {ole(2024, 12, 16, 23, 59, 59), QString("say \"hi\", then\nstop"), QString("n/a"), 1e21,
         -0.5, 123456.789, 1.0, 2.0, 3.0, 4.0, int64_t{-1}, int64_t{65535}, int64_t{4294967295},
         int64_t{2}, int64_t{59}},
        {ole(2024, 12, 17, 0, 0, 0), QString("EVENT_START"), 20.0, 20.0, 20.0, 20.0, 0.0, 0.0, 0.0,
         0.0, int64_t{0}, int64_t{0}, int64_t{0}, int64_t{2}, int64_t{50}},
    };
    for (const std::vector<DBValue>& row : rows) {
        file.add(all, row);
    }
    // Written out of time order: the export follows the times, not the rowids.
    file.add(all, {ole(2024, 12, 16, 9, 40, 4), QString(), 19.0, null, null, null, null, null, null,
                   null, null, null, int64_t{0}, null, null});
    file.db().Close();

    ReadingLog log(file.path(), file.texts());
    const QString csvPath = file.dir() + "/rows.csv";
    // Both ends of the range are left open and every column is chosen, so every row that has a
    // time is exported.
    const CsvExportResult result =
        exportCsvFile(log.db, {csvSecondsRange({}, {}), csvAllColumns()}, csvPath);
    ASSERT_EQ(result.status, CsvExportStatus::Done) << result.detail.toStdString();
    // Six rows: the five listed plus the one added afterwards, out of time order.
    EXPECT_EQ(result.rows, 6);

    // RFC 4180 line ends and quoting, seen in the bytes.
    const QByteArray bytes = fileBytes(csvPath);
    // The export puts Time_display straight after Time; the other columns follow in table order.
    EXPECT_TRUE(bytes.startsWith("Time,Time_display,Event,temp1,temp2,temp3,temp4,sp1,sp2,sp3,sp4,"
                                 "device_status,device_error,lumora_error,device_id,"
                                 "device_firmware\r\n"));
    // Seven CRLF line ends: one for the header and one for each of the 6 rows.
    EXPECT_EQ(bytes.count("\r\n"), 7);
    EXPECT_EQ(bytes.count('\n'), 8); // the one inside the quoted event text
    // The event text is quoted and its inner quotes are doubled. "n/a" in a number column goes out
    // as text without quotes, and 1e21 is written as 1e+21.
    EXPECT_TRUE(bytes.contains(",\"say \"\"hi\"\", then\nstop\",n/a,1e+21,"));

    // Typed columns, so that the tool's import gives numbers as numbers; an
    // empty field comes in as '' and stands for NULL.
    const QString imported = file.dir() + "/imported.db";
    // The header line is skipped with --skip 1. The path is passed through QFile::encodeName so
    // the tool gets it in the file system's encoding.
    const QByteArray script = "CREATE TABLE csv(Time TEXT, Time_display TEXT, Event TEXT, "
                              "temp1 REAL, temp2 REAL, temp3 REAL, temp4 REAL, sp1 REAL, sp2 REAL, "
                              "sp3 REAL, sp4 REAL, device_status INTEGER, device_error INTEGER, "
                              "lumora_error INTEGER, device_id INTEGER, device_firmware INTEGER);\n"
                              ".import --csv --skip 1 \"" +
                              QFile::encodeName(csvPath) + "\" csv\n";
    // An empty answer means the import ran without a word.
    ASSERT_EQ(runSqliteTool(imported, script), QString());

    RawDb db(imported);
    // Attaching the log puts both tables on one connection, so one query style can read each of
    // them.
    db.exec("ATTACH '" + file.path().toStdString() + "' AS log");
    // quote() gives every digit a double needs and tells integers from reals
    // and numbers from text; the times come from SQLite's own date functions.
    std::string values;
    // all.mid(2) skips Time and Event, which are handled separately. NULLIF runs on both sides, so
    // a NULL in the log and an empty CSV field compare alike.
    for (const QString& name : all.mid(2)) {
        values += ", quote(NULLIF(" + name.toStdString() + ", ''))";
    }
    const auto back = db.rows("SELECT Time, Time_display, quote(NULLIF(Event, ''))" + values +
                              " FROM csv ORDER BY rowid");
    // Adding 2415018.5 turns the OLE day number into a Julian day for strftime. For example,
    // 45642.0 + 2415018.5 = 2460660.5, which is 16 Dec 2024 at 00:00. The rows are sorted by Time
    // and then rowid, as the export orders them.
    const auto original =
        db.rows("SELECT strftime('%Y-%m-%dT%H:%M:%S', Time + 2415018.5), "
                "strftime('%d.%m.%Y / %H:%M:%S', Time + 2415018.5), quote(NULLIF(Event, ''))" +
                values + " FROM log.KV840_table ORDER BY Time, rowid");
    ASSERT_EQ(original.size(), 6u);
    EXPECT_EQ(back, original);
}

// A log read as it lay (no logger when it was opened) sees the rows of a
// logger that starts on it afterwards.
TEST(CsvExport, ALoggerStartingAfterTheOpeningIsFollowed) {
    // The reader opens while no writer has the file; the writer then reopens it and appends a row
    // that the reader must still see.
    ViewerFile file;
    file.add(ole(2024, 12, 16, 10, 0, 0), 1.0);
    file.db().Close();
    ReadingLog log(file.path(), file.texts());
    ASSERT_TRUE(file.db().SetPath(file.path()));
    ASSERT_EQ(file.db().Open(true), db::kOk);
    ASSERT_EQ(file.db().OpenTable(true), db::kOk);
    file.add(ole(2024, 12, 16, 10, 0, 1), 2.0);
    // Only temp1 is chosen, and whole values are written without a decimal point.
    EXPECT_EQ(exportText(log.db, {csvSecondsRange({}, {}), {column::kTemperature}}),
              "Time,Time_display,temp1\r\n"
              "2024-12-16T10:00:00,16.12.2024 / 10:00:00,1\r\n"
              "2024-12-16T10:00:01,16.12.2024 / 10:00:01,2\r\n");
}

// Rows around 10:00:00 of 16 December 2024, some a fraction of a second off
// the whole second, two at the same time, and rows without a usable time.
class CsvRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One tenth of a second as a fraction of a day: 0.1 / 86400.
        const double tenth = 0.1 / 86400.0;
        // The third value ends up in the lumora_error column. std::nullopt, used for the fifth
        // row, leaves that field empty.
        file.add(ole(2024, 12, 16, 9, 59, 59), 1.0, 1);
        file.add(ole(2024, 12, 16, 10, 0, 0), 2.0, 2);
        file.add(ole(2024, 12, 16, 10, 0, 0) + 4 * tenth, 3.0, 3); // shown as 10:00:00
        file.add(ole(2024, 12, 16, 10, 0, 0) + 6 * tenth, 4.0, 4); // shown as 10:00:01
        file.add(ole(2024, 12, 16, 10, 0, 1), 5.0, std::nullopt);
        file.add(ole(2024, 12, 16, 10, 0, 1), 6.0, 6);
        file.add(ole(2024, 12, 17, 0, 0, 0), 7.0, 7);
        // Neither of these two rows appears in any expected output below.
        file.add({"temp1"}, {8.0});                               // no time
        file.add({"Time", "temp1"}, {QString("yesterday"), 9.0}); // text for a time
    }
    ViewerFile file;
};

TEST_F(CsvRangeTest, RangesAndColumnsPickTheirRowsInTimeOrder) {
    // An empty optional leaves that end of the range open.
    const std::optional<LocalDateTime> open;
    const LocalDateTime ten{2024, 12, 16, 10, 0, 0};
    const LocalDateTime tenAndOne{2024, 12, 16, 10, 0, 1};
    const std::string head = "Time,Time_display,temp1,lumora_error\r\n";
    // The prefixes are the ISO time and the display time of a row. r4 serves both the row at
    // 10:00:00.6 and the rows at 10:00:01.
    const std::string r1 = "2024-12-16T09:59:59,16.12.2024 / 09:59:59,";
    const std::string r2 = "2024-12-16T10:00:00,16.12.2024 / 10:00:00,";
    const std::string r4 = "2024-12-16T10:00:01,16.12.2024 / 10:00:01,";
    const std::string r7 = "2024-12-17T00:00:00,17.12.2024 / 00:00:00,";
    const std::vector<int> temp1AndMask{column::kTemperature, column::kProgramEvents};
    const struct {
        const char* what;
        std::optional<LocalDateTime> first;
        std::optional<LocalDateTime> last;
        std::vector<int> columns;
        std::string expected;
    } cases[] = {
        {"everything with a time", open, open, temp1AndMask,
         head + r1 + "1,1\r\n" + r2 + "2,2\r\n" + r2 + "3,3\r\n" + r4 + "4,4\r\n" + r4 + "5,\r\n" +
             r4 + "6,6\r\n" + r7 + "7,7\r\n"},
        {"one second: the rows shown at it", ten, ten, temp1AndMask,
         head + r2 + "2,2\r\n" + r2 + "3,3\r\n"},
        {"from a second on", tenAndOne, open, temp1AndMask,
         head + r4 + "4,4\r\n" + r4 + "5,\r\n" + r4 + "6,6\r\n" + r7 + "7,7\r\n"},
        {"up to a second", open, LocalDateTime{2024, 12, 16, 9, 59, 59}, temp1AndMask,
         head + r1 + "1,1\r\n"},
        {"columns in the order asked",
         ten,
         ten,
         {column::kProgramEvents, column::kTemperature},
         std::string("Time,Time_display,lumora_error,temp1\r\n") + r2 + "2,2\r\n" + r2 + "3,3\r\n"},
        {"the times alone",
         LocalDateTime{2024, 12, 17, 0, 0, 0},
         open,
         {},
         "Time,Time_display\r\n" + r7.substr(0, r7.size() - 1) + "\r\n"},
        {"a day without rows", LocalDateTime{2024, 12, 18, 0, 0, 0},
         LocalDateTime{2024, 12, 18, 23, 59, 59}, temp1AndMask, head},
        {"first after last", tenAndOne, ten, temp1AndMask, head},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportText(file.db(), {csvSecondsRange(c.first, c.last), c.columns}), c.expected)
            << c.what;
    }
}

// Each field is appended after "x,", which checks that appendCsvField adds no separator of its
// own. Quoting happens only for a comma, a quote, LF or CR; leading and trailing spaces and an
// empty text are left as they are.
TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        std::string_view text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"EVENT_START", "EVENT_START"},
        {" spaced ", " spaced "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
    };
    for (const auto& c : cases) {
        std::string line = "x,";
        appendCsvField(line, c.text);
        EXPECT_EQ(line, "x," + c.expected) << c.text;
    }
}

// Lookup ignores case ("LUMORA_ERROR") but not a trailing space. Time and Time_display are not
// choosable columns and give -1.
TEST(CsvExport, ColumnsAreNamedAsTheTableNamesThem) {
    EnglishTexts english;
    RecordingMessages messages;
    const CMeasurementDB db(english.texts, messages);
    EXPECT_EQ(csvColumnByName(db, "temp1"), column::kTemperature);
    EXPECT_EQ(csvColumnByName(db, "LUMORA_ERROR"), column::kProgramEvents);
    EXPECT_EQ(csvColumnByName(db, "Event"), column::kEvent);
    EXPECT_EQ(csvColumnByName(db, "device_firmware"), column::kDeviceFirmware);
    for (const char* name : {"Time", "Time_display", "temp5", "", "temp1 "}) {
        EXPECT_EQ(csvColumnByName(db, name), -1) << name;
    }
}

// Enough rows for a few progress reports, written in one transaction.
class CsvBulkTest : public ::testing::Test {
protected:
    // Five full progress blocks plus 100 rows, which gives five reports at the block boundaries
    // and a sixth one at the end.
    static constexpr int kRows = 5 * kCsvProgressRows + 100;

    void SetUp() override {
        RawDb raw(file.path());
        // The recursive CTE counts i from 0 to kRows-1 in a single statement. Time 45642.0 +
        // i/86400 places the rows one second apart from 16 Dec 2024 at 00:00, temp1 is i*0.5 and
        // lumora_error is i%16.
        raw.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kRows - 1) +
                 ") INSERT INTO KV840_table (Time, temp1, lumora_error) "
                 "SELECT 45642.0 + i / 86400.0, i * 0.5, i % 16 FROM n");
        target = file.dir() + "/rows.csv";
    }
    ViewerFile file;
    QString target;
};

TEST_F(CsvBulkTest, ProgressReachesTheEndInTimeOrder) {
    std::vector<CsvExportProgress> reports;
    CsvExportControl control;
    control.progress = [&reports](const CsvExportProgress& p) { reports.push_back(p); };
    const CsvExportResult result = exportCsvFile(
        file.db(), {csvSecondsRange({}, {}), {column::kTemperature}}, target, control);
    ASSERT_EQ(result.status, CsvExportStatus::Done) << result.detail.toStdString();
    EXPECT_EQ(result.rows, kRows);
    ASSERT_EQ(reports.size(), 6u);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        // The fraction is the time of the last row written, measured over the whole span. At the
        // first report, row kCsvProgressRows-1 lies that many seconds into kRows-1 seconds.
        EXPECT_EQ(reports[i].rows, static_cast<int64_t>(i + 1) * kCsvProgressRows);
        // Rows a second apart: the share of the time span is the share of the rows.
        EXPECT_NEAR(reports[i].fraction, static_cast<double>(reports[i].rows - 1) / (kRows - 1),
                    1e-6);
    }
    EXPECT_EQ(reports.back().rows, kRows);
    EXPECT_EQ(reports.back().fraction, 1.0);
    // The header plus one line per row; temp1 is the only column, so no field holds a line break.
    EXPECT_EQ(fileBytes(target).count("\r\n"), kRows + 1);
}

TEST_F(CsvBulkTest, CancelLeavesNoFileAndAnEarlierOneAsItWas) {
    // The first pass runs with no target file; the second runs with an earlier export already at
    // the target.
    for (const bool earlier : {false, true}) {
        if (earlier) {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // The QFile closes when it leaves scope, so the earlier text is on disk before the
            // export starts.
            old.write("an earlier export\r\n");
        }
        const QStringList before = entries(file.dir());
        std::atomic<bool> cancel{false};
        int64_t reported = 0;
        CsvExportControl control;
        control.cancel = &cancel;
        // The flag is set during the report at 2×kCsvProgressRows, but the export stops only after
        // the next block. The result therefore counts 3×kCsvProgressRows rows, while the last
        // report stays at 2×.
        control.progress = [&](const CsvExportProgress& p) {
            reported = p.rows;
            cancel = p.rows >= 2 * kCsvProgressRows;
        };
        const CsvExportResult result =
            exportCsvFile(file.db(), {csvSecondsRange({}, {}), csvAllColumns()}, target, control);
        EXPECT_EQ(result.status, CsvExportStatus::Cancelled);
        EXPECT_EQ(result.rows, 3 * kCsvProgressRows);
        EXPECT_EQ(reported, 2 * kCsvProgressRows);
        // An unchanged listing shows that no temporary file was left behind.
        EXPECT_EQ(entries(file.dir()), before);
        EXPECT_EQ(fileBytes(target), earlier ? QByteArray("an earlier export\r\n") : QByteArray());
        EXPECT_EQ(QFile::exists(target), earlier);
        EXPECT_EQ(csvExportMessage(file.texts(), result, target),
                  "The export was cancelled; no file was written.\r\n('" + target + "')");
    }
}

TEST_F(CsvBulkTest, FailuresSayWhyAndLeaveNoFile) {
    const QByteArray logBefore = fileBytes(file.path());
    const QStringList before = entries(file.dir());
    const CsvExportRequest request{csvSecondsRange({}, {}), csvAllColumns()};

    // Naming the log itself as the target is refused, and the log's bytes stay unchanged.
    CsvExportResult result = exportCsvFile(file.db(), request, file.path());
    EXPECT_EQ(result.status, CsvExportStatus::WouldReplaceLog);
    EXPECT_TRUE(csvExportMessage(file.texts(), result, file.path())
                    .endsWith("The CSV file cannot take the place of the measurement log itself."));
    EXPECT_EQ(fileBytes(file.path()), logBefore);

    // A folder that does not exist makes opening fail, and the result carries a detail text.
    const QString nowhere = file.dir() + "/missing/rows.csv";
    result = exportCsvFile(file.db(), request, nowhere);
    EXPECT_EQ(result.status, CsvExportStatus::WriteFailed);
    EXPECT_TRUE(csvExportMessage(file.texts(), result, nowhere)
                    .startsWith("The CSV file could not be written.\r\n('" + nowhere + "')"));
    EXPECT_FALSE(result.detail.isEmpty());

    // Opening /dev/full succeeds, but every write to it fails with ENOSPC, which tests the write
    // path itself.
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    result = writeCsv(file.db(), request, full);
    EXPECT_EQ(result.status, CsvExportStatus::WriteFailed);
    EXPECT_FALSE(result.detail.isEmpty());

    // kTime is not accepted as a chosen column, and the refusal leaves the folder listing
    // unchanged.
    result = exportCsvFile(file.db(), {request.range, {column::kTime}}, target);
    EXPECT_EQ(result.status, CsvExportStatus::BadColumn);
    EXPECT_EQ(entries(file.dir()), before);

    // After Close the export reports NotOpen, and none of the earlier failed attempts has created
    // the target.
    file.db().Close();
    result = exportCsvFile(file.db(), request, target);
    EXPECT_EQ(result.status, CsvExportStatus::NotOpen);
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
} // namespace kv840::test
