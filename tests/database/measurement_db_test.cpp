// CMeasurementDB on real files in temporary directories.
#include "db_test_support.h"
#include "measurement_db.h"
#include "settings_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv840 {
namespace {

using test::RawDb;

// The fifteen column names in table order, used to check both the column list and the schema on
// disk.
const QStringList kAllNames = {
    "Time",          "Event",        "temp1",        "temp2",     "temp3",
    "temp4",         "sp1",          "sp2",          "sp3",       "sp4",
    "device_status", "device_error", "lumora_error", "device_id", "device_firmware"};

// Each test gets its own temporary directory, English texts and a recorder of shown messages; db
// is declared after both, so they already exist when its constructor receives them.
class MeasurementDbTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::EnglishTexts english;
    test::RecordingMessages messages;
    CMeasurementDB db{english.texts, messages};

    QString path(const QString& name) const { return dir.filePath(name); }
    // A database with the table, open.
    void openNew(const QString& name = QStringLiteral("KV840_db.mdb")) {
        ASSERT_TRUE(db.SetPath(path(name)));
        ASSERT_EQ(db.Open(true), db::kOk);
        ASSERT_EQ(db.OpenTable(true), db::kOk);
        ASSERT_TRUE(messages.take().empty());
    }
    // Adds a row that sets only Time; every other column is left null.
    int addTime(double time) { return db.AddRow({"Time"}, {DBValue(time)}); }
};

TEST_F(MeasurementDbTest, ColumnsInOrderWithTypesAndCaptions) {
    const auto& columns = db.columns();
    ASSERT_EQ(columns.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(columns[i].name, kAllNames[i]) << i;
        // Only the temperature and setpoint columns have captions, taken from text row 185 plus
        // the column index: temp1 at index 2 uses row 187, sp4 at index 9 uses row 194.
        const bool measured = i >= column::kTemperature && i < column::kDeviceStatus;
        EXPECT_EQ(columns[i].captionRow, measured ? 185 + i : -1) << i;
        EXPECT_EQ(columns[i].caption, measured ? english.texts.text(185 + i) : QString()) << i;
    }
    EXPECT_EQ(columns[2].caption, "Temperature sensor 1, *C");
    EXPECT_EQ(columns[9].caption, "Setpoint temperature sensor 4, *C");
    // Date, Text of size 50, Single and Integer are the declared types; on disk they become REAL,
    // TEXT, REAL and INTEGER, as the schema test shows.
    EXPECT_EQ(columns[0].type, DBColumnType::Date);
    EXPECT_EQ(columns[1].type, DBColumnType::Text);
    EXPECT_EQ(columns[1].size, 50);
    EXPECT_EQ(columns[5].type, DBColumnType::Single);
    EXPECT_EQ(columns[14].type, DBColumnType::Integer);
}

TEST_F(MeasurementDbTest, ResultCodesFollowTheFlagsInTheirOrder) {
    int32_t count = 7;
    DBDateTime time;
    // Nothing set: the open check comes before the path check.
    EXPECT_EQ(db.Open(true), db::kNoPath);
    EXPECT_EQ(db.Create(), db::kNoPath);
    // Table and row calls report kNotOpen first, and a read that fails leaves its output alone:
    // count stays 7.
    EXPECT_EQ(db.OpenTable(true), db::kNotOpen);
    EXPECT_EQ(db.CreateTable(), db::kNotOpen);
    EXPECT_EQ(db.AddRow({"Time"}, {DBValue(1.0)}), db::kNotOpen);
    EXPECT_EQ(db.GetRecordCount(count), db::kNotOpen);
    EXPECT_EQ(db.GetFirstTime(time), db::kNotOpen);
    EXPECT_EQ(db.GetLastTime(time), db::kNotOpen);
    EXPECT_EQ(db.ClearTable(), db::kNotOpen);
    EXPECT_EQ(count, 7);

    // A directory without a name or without an extension.
    const std::pair<QString, int> paths[] = {
        {path("noext"), db::kPathEmpty}, {path("sub/"), db::kPathEmpty}, {path("a.mdb"), 0}};
    // "noext" and "sub/" pass SetPath, yet Open and Create refuse them with kPathEmpty and touch
    // no file; "a.mdb" opens, and Create then answers kAlreadyOpen.
    for (const auto& [candidate, result] : paths) {
        ASSERT_TRUE(db.SetPath(candidate)) << candidate.toStdString();
        EXPECT_EQ(db.Open(true), result) << candidate.toStdString();
        EXPECT_EQ(db.Create(), result == 0 ? db::kAlreadyOpen : result);
    }
    EXPECT_TRUE(messages.take().empty());
    EXPECT_FALSE(QFileInfo::exists(path("noext")));
}

TEST_F(MeasurementDbTest, SetPathSplitsTheNameAndMakesOneDirectoryLevel) {
    // Only one missing directory level is made, and a name with several dots is kept whole.
    ASSERT_TRUE(db.SetPath(path("new/name.v2.mdb")));
    EXPECT_TRUE(QFileInfo(path("new")).isDir());
    EXPECT_EQ(db.GetFullPath(), path("new/name.v2.mdb"));
    EXPECT_TRUE(db.isPathValid());

    // Two missing levels: row 149 with the directory, the path is gone.
    const QString deep = path("missing/deeper/");
    EXPECT_FALSE(db.SetPath(deep + "x.mdb"));
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_FALSE(db.isPathValid());
    // A failed SetPath clears the stored path, so Open falls back to kNoPath.
    EXPECT_EQ(db.GetFullPath(), QString());
    EXPECT_EQ(db.Open(true), db::kNoPath);
    const auto shown = messages.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].textRow, 149);
    EXPECT_EQ(shown[0].caption, "Database KV-840");
    // The message names the directory that could not be made, in parentheses on its own line.
    EXPECT_EQ(shown[0].text, "Not possible to create folder for database.\r\n('" + deep + "')");
}

TEST_F(MeasurementDbTest, EmptyPathIsTheDefaultFileAndMakesItsDirectory) {
    const QString expected = GetDefaultPath();
    EXPECT_EQ(expected, defaultDatabasePath());
    EXPECT_TRUE(expected.endsWith("/Database/KV840_db.mdb"));
    const QString databaseDir = QFileInfo(expected).absolutePath();
    const bool existed = QFileInfo::exists(databaseDir);
    // An empty path resolves to the default file and creates its directory but not the file; the
    // test removes the directory afterwards only if it did not exist before.
    ASSERT_TRUE(db.SetPath(QString()));
    EXPECT_EQ(db.GetFullPath(), expected);
    EXPECT_TRUE(QFileInfo(databaseDir).isDir());
    EXPECT_FALSE(QFileInfo::exists(expected)); // SetPath makes no file
    if (!existed) {
        QDir().rmdir(databaseDir);
    }
}

TEST_F(MeasurementDbTest, RelativePathStartsFromTheDataDirectory) {
    // The process id keeps parallel runs from sharing the directory; rmdir both cleans up and
    // proves that SetPath left the directory empty.
    const QString name = QStringLiteral("kv840_db_test_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(db.SetPath(name + "/rel.mdb"));
    const QString made = QDir(defaultDataDirectory()).filePath(name);
    EXPECT_EQ(db.GetFullPath(), made + "/rel.mdb");
    EXPECT_TRUE(QDir().rmdir(made));
}

TEST_F(MeasurementDbTest, OpenCreatesOnlyWhenAskedAndReportsTheEngine) {
    ASSERT_TRUE(db.SetPath(path("db.mdb")));
    // Without create, a missing file is not made; the message ends with the engine's own text
    // after "SQLite:".
    EXPECT_EQ(db.Open(false), db::kOpenFailed);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFileInfo::exists(path("db.mdb")));
    auto shown = messages.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].textRow, 150);
    EXPECT_EQ(shown[0].text, "Cannot open database file.\r\n('" + path("db.mdb") +
                                 "')\r\n\r\nSQLite:\r\nunable to open database file");

    EXPECT_EQ(db.Open(true), db::kOk);
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(QFileInfo::exists(path("db.mdb")));
    // A second Open keeps the first connection.
    EXPECT_EQ(db.Open(true), db::kAlreadyOpen);
    EXPECT_EQ(db.Open(false), db::kAlreadyOpen);
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.OpenTable(true), db::kOk);
    EXPECT_EQ(addTime(45000.5), db::kOk);
    EXPECT_TRUE(messages.take().empty());

    // SetPath closes; the file opens again without creation.
    ASSERT_TRUE(db.SetPath(path("db.mdb")));
    EXPECT_FALSE(db.isOpen());
    // Reopening without create finds the row added earlier, so the first connection had already
    // committed it.
    EXPECT_EQ(db.Open(false), db::kOk);
    EXPECT_EQ(db.OpenTable(false), db::kOk);
    int32_t count = 0;
    EXPECT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 1);
}

TEST_F(MeasurementDbTest, CreateNeverTakesOverAnExistingFile) {
    const QByteArray content("precious bytes");
    {
        QFile file(path("db.mdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ASSERT_TRUE(db.SetPath(path("db.mdb")));
    // Create refuses a file that already exists, reports text row 151 and leaves its bytes
    // untouched.
    EXPECT_EQ(db.Create(), db::kCreateFailed);
    const auto shown = messages.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].textRow, 151);
    EXPECT_TRUE(shown[0].text.startsWith("Cannot create database file.\r\n('" + path("db.mdb") +
                                         "')\r\n\r\nSQLite:\r\n"));
    EXPECT_EQ(test::fileBytes(path("db.mdb")), content);
    EXPECT_FALSE(db.isOpen());
}

TEST_F(MeasurementDbTest, FileThatIsNotADatabaseIsLeftByteForByte) {
    QByteArray content;
    // Fills 8192 generated bytes that do not form a database file.
    for (int i = 0; i < 8192; ++i) {
        content.append(static_cast<char>((i * 7919) % 251));
    }
    {
        QFile file(path("other.mdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ASSERT_TRUE(db.SetPath(path("other.mdb")));
    // Both create flags fail the same way with text row 150, and table and row calls then still
    // see no open connection.
    for (const bool create : {false, true}) {
        EXPECT_EQ(db.Open(create), db::kOpenFailed);
        EXPECT_FALSE(db.isOpen());
        const auto shown = messages.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].textRow, 150);
        EXPECT_TRUE(shown[0].text.endsWith("SQLite:\r\nfile is not a database"))
            << shown[0].text.toStdString();
        EXPECT_EQ(db.OpenTable(true), db::kNotOpen);
        EXPECT_EQ(db.AddRow({"Time"}, {DBValue(1.0)}), db::kNotOpen);
    }
    EXPECT_EQ(test::fileBytes(path("other.mdb")), content);
    // Only the original file remains, so no companion file was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"other.mdb"});
}

TEST_F(MeasurementDbTest, OpensInWalWithFullSyncAndAReaderNeverBlocksTheWriter) {
    openNew();
    RawDb viewer(path("KV840_db.mdb"));
    EXPECT_EQ(viewer.value("PRAGMA journal_mode"), "wal");
    // A read transaction held open, as a viewer loading a long period does.
    viewer.exec("BEGIN");
    EXPECT_EQ(viewer.value("SELECT count(*) FROM KV840_table"), "0");
    EXPECT_EQ(addTime(45000.0), db::kOk);
    EXPECT_EQ(addTime(45000.1), db::kOk);
    EXPECT_EQ(viewer.value("SELECT count(*) FROM KV840_table"), "0"); // its snapshot
    viewer.exec("COMMIT");
    EXPECT_EQ(viewer.value("SELECT count(*) FROM KV840_table"), "2");
    EXPECT_TRUE(messages.take().empty());

    DBConnection connection;
    ASSERT_TRUE(connection.open(path("KV840_db.mdb")));
    DBStatement synchronous(connection, "PRAGMA synchronous");
    ASSERT_EQ(synchronous.step(), DBStatement::Step::Row);
    EXPECT_EQ(synchronous.columnInt(0), 2); // FULL
}

TEST_F(MeasurementDbTest, SchemaHasTheNamedColumnsNullableAndAnIndexOnTime) {
    openNew();
    RawDb raw(path("KV840_db.mdb"));
    const auto info =
        raw.rows("SELECT name, type, \"notnull\" FROM pragma_table_info('KV840_table')");
    ASSERT_EQ(info.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(info[i][0], kAllNames[i].toStdString());
        const std::string type = i == 1 ? "TEXT" : (i < 10 ? "REAL" : "INTEGER");
        EXPECT_EQ(info[i][1], type) << i;
        // A notnull value of "0" for each column means every column accepts null.
        EXPECT_EQ(info[i][2], "0") << i;
    }
    // The index KV840_table_Time covers the Time column.
    EXPECT_EQ(raw.value("SELECT name FROM pragma_index_info('KV840_table_Time')"), "Time");
}

TEST_F(MeasurementDbTest, FileWithoutTheTableGainsItAndKeepsWhatItHad) {
    {
        RawDb raw(path("KV840_db.mdb"));
        raw.exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me')");
    }
    ASSERT_TRUE(db.SetPath(path("KV840_db.mdb")));
    ASSERT_EQ(db.Open(false), db::kOk);
    // Without create, a file lacking the table fails quietly with kTableFailed; OpenTable(true)
    // then adds the table beside the notes table and keeps its row.
    EXPECT_EQ(db.OpenTable(false), db::kTableFailed);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(db.OpenTable(true), db::kOk);
    EXPECT_EQ(db.OpenTable(false), db::kOk);
    EXPECT_TRUE(messages.take().empty());
    RawDb raw(path("KV840_db.mdb"));
    EXPECT_EQ(raw.value("SELECT text FROM notes"), "keep me");
    EXPECT_EQ(raw.value("SELECT count(*) FROM pragma_table_info('KV840_table')"), "15");
}

TEST_F(MeasurementDbTest, MissingColumnIsAddedNullableAndOthersAreLeftAlone) {
    {
        RawDb raw(path("KV840_db.mdb"));
        std::string columns;
        for (int i = 0; i < 14; ++i) { // without "device_firmware"
            const char* type = i == 1 ? "TEXT" : (i < 10 ? "REAL" : "INTEGER");
            columns += '"' + kAllNames[i].toStdString() + "\" " + type + ", ";
        }
        raw.exec("CREATE TABLE KV840_table (" + columns + "extra TEXT)");
        raw.exec("INSERT INTO KV840_table (Time, temp1, extra) VALUES (45000.25, 21, 'x')");
    }
    ASSERT_TRUE(db.SetPath(path("KV840_db.mdb")));
    ASSERT_EQ(db.Open(false), db::kOk);
    // The table lacks device_firmware and has an extra column; OpenTable(false) refuses it, while
    // OpenTable(true) adds only the missing column, nullable, and keeps extra and the existing
    // row.
    EXPECT_EQ(db.OpenTable(false), db::kTableFailed);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(db.OpenTable(true), db::kOk);
    EXPECT_TRUE(messages.take().empty());

    RawDb raw(path("KV840_db.mdb"));
    EXPECT_EQ(raw.rows("SELECT type, \"notnull\" FROM pragma_table_info('KV840_table') "
                       "WHERE name = 'device_firmware'"),
              (std::vector<std::vector<std::string>>{{"INTEGER", "0"}}));
    // The 21 stored in REAL temp1 reads back as 21.0, and the old row's new column reads NULL.
    EXPECT_EQ(raw.rows("SELECT temp1, extra, device_firmware FROM KV840_table"),
              (std::vector<std::vector<std::string>>{{"21.0", "x", "NULL"}}));
    // mid(14) is just device_firmware; the added column accepts values at once.
    EXPECT_EQ(db.AddRow(kAllNames.mid(14), {DBValue(int64_t{55})}), db::kOk);
    EXPECT_EQ(raw.value("SELECT device_firmware FROM KV840_table WHERE rowid = 2"), "55");
}

TEST_F(MeasurementDbTest, TableNameDiffersOnlyInLetterCase) {
    {
        RawDb raw(path("KV840_db.mdb"));
        raw.exec("CREATE TABLE kv840_TABLE (a INTEGER); INSERT INTO kv840_TABLE VALUES (1)");
    }
    ASSERT_TRUE(db.SetPath(path("KV840_db.mdb")));
    ASSERT_EQ(db.Open(false), db::kOk);
    // The existing kv840_TABLE does not count as KV840_table.
    EXPECT_EQ(db.OpenTable(false), db::kTableFailed);
    EXPECT_TRUE(messages.take().empty());
    // The engine will not hold two tables whose names differ in case only.
    EXPECT_EQ(db.OpenTable(true), db::kCreateTableFailed);
    const auto shown = messages.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].textRow, 153);
    EXPECT_TRUE(shown[0].text.startsWith("Cannot create table ('KV840_table')\r\n\r\nSQLite:\r\n"));
    // A failed table creation keeps the connection open and the other table's row as it was.
    EXPECT_TRUE(db.isOpen());
    RawDb raw(path("KV840_db.mdb"));
    EXPECT_EQ(raw.rows("SELECT * FROM kv840_TABLE"),
              (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(MeasurementDbTest, EmptyTableReadsFailAndLeaveTheValuesAlone) {
    openNew();
    // On an empty table the count is 0, but the first and last time fail with kEngineFailure and
    // keep both their value and status; clearing an empty table fails too, all without a message.
    int32_t count = -5;
    EXPECT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 0);
    DBDateTime first{123.0, DBDateTime::Status::Valid};
    DBDateTime last{456.0, DBDateTime::Status::Invalid};
    EXPECT_EQ(db.GetFirstTime(first), db::kEngineFailure);
    EXPECT_EQ(db.GetLastTime(last), db::kEngineFailure);
    EXPECT_EQ(first.value, 123.0);
    EXPECT_EQ(first.status, DBDateTime::Status::Valid);
    EXPECT_EQ(last.value, 456.0);
    EXPECT_EQ(last.status, DBDateTime::Status::Invalid);
    EXPECT_EQ(db.ClearTable(), db::kEngineFailure);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_TRUE(db.isOpen());
}

TEST_F(MeasurementDbTest, RowsAreReadBackOrderedByTimeAndClearRemovesThemAll) {
    openNew();
    // Rows are inserted out of time order; first and last are the smallest and largest Time, and
    // lastRowId is 3 after three inserts.
    for (const double time : {45001.5, 45000.25, 45003.75}) {
        ASSERT_EQ(addTime(time), db::kOk);
    }
    int32_t count = 0;
    DBDateTime first;
    DBDateTime last;
    EXPECT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(db.GetFirstTime(first), db::kOk);
    EXPECT_EQ(db.GetLastTime(last), db::kOk);
    EXPECT_EQ(first.value, 45000.25);
    EXPECT_EQ(first.status, DBDateTime::Status::Valid);
    EXPECT_EQ(last.value, 45003.75);
    EXPECT_EQ(db.lastRowId(), 3);

    EXPECT_EQ(db.ClearTable(), db::kOk);
    EXPECT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 0);
    // A second ClearTable on the now empty table fails just as on a fresh one.
    EXPECT_EQ(db.ClearTable(), db::kEngineFailure);
    EXPECT_TRUE(messages.take().empty());
}

TEST_F(MeasurementDbTest, TimeThatIsNullOrNotADateIsMarked) {
    openNew();
    struct Case {
        std::string value;
        DBDateTime::Status status;
    };
    // A null Time gives Null status, while text or the large number gives Invalid; the call itself
    // returns kOk every time.
    const Case cases[] = {{"NULL", DBDateTime::Status::Null},
                          {"'not a date'", DBDateTime::Status::Invalid},
                          {"99999999.0", DBDateTime::Status::Invalid},
                          {"45000", DBDateTime::Status::Valid}};
    RawDb raw(path("KV840_db.mdb"));
    for (const Case& c : cases) {
        raw.exec("DELETE FROM KV840_table; INSERT INTO KV840_table (Time) VALUES (" + c.value +
                 ")");
        DBDateTime time{-1.0, DBDateTime::Status::Valid};
        ASSERT_EQ(db.GetFirstTime(time), db::kOk) << c.value;
        EXPECT_EQ(time.status, c.status) << c.value;
    }
}

TEST_F(MeasurementDbTest, AddRowStoresValuesAsGivenAndRefusesUnknownNames) {
    openNew();
    // Quotes and SQL words in a value read back unchanged as text in sp1, a REAL column, and the
    // table still exists.
    const QString hostile = "x'); DROP TABLE KV840_table; --";
    const std::vector<DBValue> values = {DBValue(45000.5), DBValue(QString("EVENT_START")),
                                         DBValue(int64_t{25}), DBValue(std::monostate{}),
                                         DBValue(hostile)};
    EXPECT_EQ(db.AddRow({"Time", "Event", "temp1", "temp2", "sp1"}, values), db::kOk);
    RawDb raw(path("KV840_db.mdb"));
    // Integer 25 in REAL temp1 reads back as 25.0, monostate is stored as NULL, and columns not
    // named, such as device_id, stay NULL.
    EXPECT_EQ(raw.rows("SELECT Time, Event, temp1, temp2, typeof(sp1), sp1, device_id "
                       "FROM KV840_table"),
              (std::vector<std::vector<std::string>>{{"45000.5", "EVENT_START", "25.0", "NULL",
                                                      "text", hostile.toStdString(), "NULL"}}));

    struct Case {
        QStringList names;
        std::vector<DBValue> values;
        std::string description;
    };
    // Each case fails with kAddRowFailed, text row 154 and the engine's text: an unknown name,
    // "time" in the wrong case, SQL inside a name, a repeated name, and more names than values.
    const Case failures[] = {
        {{"Time", "nope"},
         {DBValue(1.0), DBValue(2.0)},
         "table KV840_table has no column named nope"},
        {{"time"}, {DBValue(1.0)}, "table KV840_table has no column named time"},
        {{"Time\" FROM x; --"}, {DBValue(1.0)}, "has no column named"},
        {{"Time", "Time"}, {DBValue(1.0), DBValue(2.0)}, "duplicate column name: Time"},
        {{"Time", "temp1"}, {DBValue(1.0)}, "2 field names for 1 values"},
    };
    for (const Case& c : failures) {
        EXPECT_EQ(db.AddRow(c.names, c.values), db::kAddRowFailed);
        const auto shown = messages.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].textRow, 154);
        EXPECT_TRUE(shown[0].text.startsWith("Cannot add data to database.\r\n\r\nSQLite:\r\n"));
        EXPECT_TRUE(shown[0].text.contains(QString::fromStdString(c.description)))
            << shown[0].text.toStdString();
    }
    // Still the single row from before: none of the five failures added anything.
    EXPECT_EQ(raw.value("SELECT count(*) FROM KV840_table"), "1");
    EXPECT_TRUE(db.isOpen());
}

TEST_F(MeasurementDbTest, EngineFailuresAfterOpenLeaveTheConnectionOpen) {
    openNew();
    {
        RawDb raw(path("KV840_db.mdb"));
        raw.exec("DROP TABLE KV840_table");
    }
    // The table was dropped behind the connection; AddRow shows a message, but count and clear
    // fail silently, the count keeps 9, and the connection stays open.
    EXPECT_EQ(addTime(45000.0), db::kAddRowFailed);
    const auto shown = messages.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.endsWith("no such table: KV840_table"));
    int32_t count = 9;
    EXPECT_EQ(db.GetRecordCount(count), db::kEngineFailure);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(db.ClearTable(), db::kEngineFailure);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_TRUE(db.isOpen());
    // The same connection repairs the file and goes on.
    EXPECT_EQ(db.OpenTable(true), db::kOk);
    EXPECT_EQ(addTime(45000.0), db::kOk);
}

} // namespace
} // namespace kv840
