// The logging worker: its rows, its timing with a stepped clock, its failure
// states and its stop, and the values it takes from a device (the simulator,
// polled over lum_io).
#include "db_logger.h"
#include "db_test_support.h"
#include "device_link.h"
#include "event_list.h"
#include "kv840sim/simulator.h"
#include "lum_io.h"
#include "measurement_db.h"
#include "modbus_reader.h"
#include "poll_loop.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace kv840 {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Polls the condition every 2 ms until it holds or `limit` has passed on the steady clock, and
// returns whether it held. Callers wrap the result in ASSERT or EXPECT, so a timeout fails the
// test instead of hanging it.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    // One last check after the deadline, so a condition that became true during the final sleep
    // still counts as met.
    return condition();
}

// Keeps every notice, message and stored row the logger reports. The callbacks run on the logger's
// thread while the test thread reads, so each vector is touched under `mutex`; tests read the
// vectors directly only after the worker has ended.
class RecordingObserver final : public DBLoggerObserver {
public:
    void loggerStateChanged(const LoggerNotice& notice) override {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
    }
    // The message and its ack are recorded under the lock, and the ack is answered only after the
    // lock is released. With `acknowledge` false the acks stay open, which lets a test check that
    // logging never waits for one.
    void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) override {
        {
            std::lock_guard lock(mutex);
            messages.push_back(message);
            acks.push_back(ack);
        }
        if (acknowledge) {
            ack->acknowledge();
        }
    }
    // `onRow` is called after the lock is released. `stopAfter`'s callback calls `rowCount()`,
    // which locks the same non-recursive std::mutex, so calling it while still holding the lock
    // would deadlock.
    void loggerRowStored(int result, int64_t rowId) override {
        {
            std::lock_guard lock(mutex);
            results.push_back(result);
            rowIds.push_back(rowId);
        }
        if (onRow) {
            onRow(result);
        }
    }
    // Returns a copy of the notice states made under the lock, so the test thread can compare it
    // while the logger may still be adding notices.
    std::vector<LoggerState> states() {
        std::lock_guard lock(mutex);
        std::vector<LoggerState> result;
        for (const auto& notice : notices) {
            result.push_back(notice.state);
        }
        return result;
    }
    // Counts entries in `results`; a test that clears `results` between runs restarts this count,
    // and `stopAfter` relies on that.
    size_t rowCount() {
        std::lock_guard lock(mutex);
        return results.size();
    }
    size_t messageCount() {
        std::lock_guard lock(mutex);
        return messages.size();
    }

    // Atomic because the test thread sets it and the logger's thread reads it in `loggerMessage`.
    std::atomic<bool> acknowledge{true};
    // Runs on the logger's thread after each row.
    std::function<void(int result)> onRow;
    std::mutex mutex;
    std::vector<LoggerNotice> notices;
    std::vector<DBMessage> messages;
    std::vector<std::shared_ptr<MessageAck>> acks;
    std::vector<int> results;
    std::vector<int64_t> rowIds;
};

// Fixture for one logger over a file in a fresh temporary directory. The observer and the live
// state are members, so they outlive any worker that `TearDown` stops.
class LoggerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::EnglishTexts english;
    CAppSettings settings;
    LiveState live;
    RecordingObserver observer;
    // Declared before the slot's users end: TearDown stops the worker first.
    std::unique_ptr<test::SteppedClock> clock;
    std::unique_ptr<DBLoggerThread> logger;
    WorkerSlot slot;

    // Logging on, a period of 1 (the timing test shows 1 gives 1000 ms between rows and 3 gives
    // 3000 ms), and the file in the temporary directory. Channel n gets temperature 20+n and
    // setpoint 50+n, so the rows expect 21.0 and 24.0 for temp1 and temp4, and 51.0 and 54.0 for
    // sp1 and sp4.
    void SetUp() override {
        settings.setDefaults();
        settings.db_bEnable = 1;
        settings.db_dwTime = 1;
        settings.db_new_path = file();
        for (int channel = 1; channel <= 4; ++channel) {
            live.pollTable.entry(poll::temperature(channel)).value.store(20 + channel);
            live.pollTable.entry(poll::setpoint(channel)).value.store(50 + channel);
        }
        live.pollTable.entry(poll::kRelays).value.store(5);
        live.pollTable.entry(poll::kFaults).value.store(0);
        // This mask is what the first test expects back in the lumora_error column ("2048"), next
        // to device_id 2 and device_firmware 55 set below.
        live.eventMask.store(event::breakage(4));
        live.deviceId.store(2);
        live.firmware.store(55);
        live.pollStatus.tableRead.store(1); // as after the poller's first pass
    }
    // Stops the worker even when an ASSERT ended the test early, so no thread keeps running into
    // the fixture's destruction.
    void TearDown() override { stopWorker(slot); }

    QString file() const { return dir.filePath(QStringLiteral("KV840_db.mdb")); }
    // A logger on a stepped clock starting at `startTick`, or on the system clock.
    DBLoggerThread& makeLogger(bool stepped = true, uint32_t startTick = 0) {
        // A stepped clock is made even for a system-clock logger, so `clock` is never null after
        // this call. `clock` is declared before `logger`, so the logger, which is given a
        // reference to the clock, is destroyed first.
        clock = std::make_unique<test::SteppedClock>(startTick);
        logger = std::make_unique<DBLoggerThread>(settings, live, english.texts, observer,
                                                  stepped ? static_cast<Clock&>(*clock)
                                                          : SystemClock::instance());
        return *logger;
    }
    // Stops after `rows` rows (from the logger's own thread, so the count is exact).
    void stopAfter(size_t rows) {
        // The check runs on the logger's thread right after each row, so the stop is requested
        // before another row can be built. For example, `stopAfter(3)` stops once `results` holds
        // 3 entries.
        observer.onRow = [this, rows](int) {
            if (observer.rowCount() >= rows) {
                slot.requestStop();
            }
        };
    }
    // The connection manager's stop: the flag drops and the end is awaited.
    std::chrono::steady_clock::duration stopAndMeasure() {
        // Only the wait for the worker's handle to go away is timed. `stopWorker` comes afterwards
        // to finish the slot, and it lies outside the measured span.
        const auto begin = std::chrono::steady_clock::now();
        slot.requestStop();
        slot.setRunning(0);
        // EXPECT rather than ASSERT, so a worker that never ends is reported while the caller
        // still gets a duration back.
        EXPECT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
        const auto took = std::chrono::steady_clock::now() - begin;
        stopWorker(slot);
        return took;
    }
    Rows table(const std::string& columns) {
        // Each call opens its own connection, so it reads whatever the logger has committed so
        // far. Ordering by rowid gives the rows in the order they were inserted.
        test::RawDb raw(file());
        return raw.rows("SELECT " + columns + " FROM KV840_table ORDER BY rowid");
    }
};

TEST_F(LoggerTest, EveryRunStartsWithEventStartAndLogsTheLiveValues) {
    makeLogger();
    stopAfter(3);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    stopWorker(slot);
    // Only the first row of a run carries EVENT_START; the other rows of the run leave Event
    // empty.
    EXPECT_EQ(table("Event"), (Rows{{"EVENT_START"}, {""}, {""}}));
    EXPECT_EQ(table("temp1, temp4, sp1, sp4, device_status, device_error, lumora_error, "
                    "device_id, device_firmware"),
              (Rows(3, {"21.0", "24.0", "51.0", "54.0", "5", "0", "2048", "2", "55"})));
    EXPECT_EQ(observer.rowIds, (std::vector<int64_t>{1, 2, 3}));
    // Exactly two notices: Active when the run starts and Off when it stops, with no Error in
    // between.
    ASSERT_EQ(observer.notices.size(), 2u);
    EXPECT_EQ(observer.notices[0].state, LoggerState::Active);
    EXPECT_EQ(observer.notices[0].tip, "Database KV-840");
    EXPECT_EQ(observer.notices[0].balloonTitle, "Database KV-840");
    EXPECT_EQ(observer.notices[0].balloonText, "Write data");
    EXPECT_EQ(observer.notices[1].state, LoggerState::Off);
    EXPECT_TRUE(observer.messages.empty());

    // The next connection's run appends, with an EVENT_START of its own.
    live.pollTable.entry(poll::temperature(1)).value.store(-999);
    // Clearing `results` resets `rowCount()`, so `stopAfter(2)` counts only the second run's rows.
    // `notices` is left as it was.
    observer.rowIds.clear();
    observer.results.clear();
    stopAfter(2);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    // The same file now holds five rows. The second run appends to it and opens with its own
    // EVENT_START.
    EXPECT_EQ(table("Event, temp1, sp1"), (Rows{{"EVENT_START", "21.0", "51.0"},
                                                {"", "21.0", "51.0"},
                                                {"", "21.0", "51.0"},
                                                {"EVENT_START", "NULL", "51.0"},
                                                {"", "NULL", "51.0"}}));
}

TEST_F(LoggerTest, AsASinkItLogsTheSamplesItIsFedNotTheLiveState) {
    makeLogger(false);
    // With logging disabled, `startSink` reports success but no sink runs.
    settings.db_bEnable = 0;
    EXPECT_TRUE(logger->startSink()) << "logging off: nothing to start, nothing failed";
    EXPECT_FALSE(logger->sinkRunning());
    logger->stopSink();

    settings.db_bEnable = 1;
    ASSERT_TRUE(logger->startSink());
    EXPECT_TRUE(logger->sinkRunning());
    // No sample yet: the live state's table, although read, is not logged.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(observer.rowCount(), 0u);

    LiveSample sample;
    sample.deviceAddress = static_cast<uint32_t>(settings.modbus_adr);
    sample.deviceId = 2;
    sample.firmware = 57;
    sample.tableRead = true;
    sample.linkResult = kLinkOk;
    sample.values[poll::temperature(1)] = 77;
    sample.values[poll::setpoint(1)] = 80;
    sample.eventMask = event::setpointExceeded(2);
    // Same values at the next bus address, except that temperature 1 is 5. Row 0 must show 77.0,
    // the value from the sample whose address equals `settings.modbus_adr`.
    LiveSample other = sample; // another device on the bus
    other.deviceAddress = sample.deviceAddress + 1;
    other.values[poll::temperature(1)] = 5;
    logger->consumeSample(sample);
    logger->consumeSample(other);
    ASSERT_TRUE(waitFor([this] { return observer.rowCount() >= 1; }));
    logger->stopSink();
    EXPECT_FALSE(logger->sinkRunning());
    const Rows rows = table("Event, temp1, sp1, device_firmware, lumora_error");
    ASSERT_GE(rows.size(), 1u);
    // Firmware 57 and the event mask come from the sample, not from the live state's 55 and
    // breakage mask.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"EVENT_START", "77.0", "80.0", "57",
                                                 std::to_string(event::setpointExceeded(2))}));
}

TEST_F(LoggerTest, FileItWritesIsKnownWhileLoggingOnly) {
    makeLogger();
    EXPECT_TRUE(logger->currentPath().isEmpty());
    QString whileLogging;
    // The path is read on the logger's thread while a row is being stored. `whileLogging` is only
    // compared after the worker has ended.
    observer.onRow = [this, &whileLogging](int) {
        whileLogging = logger->currentPath();
        slot.requestStop();
    };
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    stopWorker(slot);
    EXPECT_EQ(whileLogging, file());
    EXPECT_TRUE(logger->currentPath().isEmpty());

    // A file it cannot use is not being written.
    settings.db_new_path = dir.filePath("missing/deeper/KV840_db.mdb");
    ASSERT_TRUE(startWorker(slot, logger->body()));
    // Four states means the first run's Active and Off, plus the second run's Active and Error.
    ASSERT_TRUE(waitFor([this] { return observer.states().size() >= 4; }));
    EXPECT_TRUE(logger->currentPath().isEmpty());
    // After the error the worker waits to be stopped, so it has to be stopped explicitly here.
    stopAndMeasure();
}

struct TimingCase {
    const char* name;
    uint32_t startTick;
};

class LoggerTimingTest : public LoggerTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(LoggerTimingTest, PeriodRunsFromRowStartToRowStartAndFollowsTheSetting) {
    makeLogger(true, GetParam().startTick);
    // Each `localNow` moves the tick 300 ms further after recording it. If the period were counted
    // from the end of a row, the gaps would be 1300 ms rather than the 1000 ms expected.
    clock->buildCostMs = 300; // building and storing a row is part of the period
    observer.onRow = [this](int) {
        const size_t rows = observer.rowCount();
        // Changed after row 2 is stored. The wait that began with row 2's build still lasts 1000
        // ms, and 3000 ms applies from row 3, which gives the periods {1000, 1000, 3000, 3000}.
        if (rows == 2) {
            settings.db_dwTime = 3; // read again at the start of the next period
        }
        if (rows == 5) {
            slot.requestStop();
        }
    };
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    const std::vector<uint32_t> builds = clock->builds();
    ASSERT_EQ(builds.size(), 5u);
    std::vector<uint32_t> periods;
    for (size_t i = 1; i < builds.size(); ++i) {
        // Unsigned subtraction keeps this right across the wrap. Starting at 0xFFFFFE00, the
        // second build is at 488 after the wrap, and 488 − 0xFFFFFE00 is still 1000 in uint32.
        periods.push_back(builds[i] - builds[i - 1]);
    }
    EXPECT_EQ(periods, (std::vector<uint32_t>{1000, 1000, 3000, 3000}));
    // Each row's time is the moment it was built, to the second.
    const Rows times = table("Time");
    ASSERT_EQ(times.size(), 5u);
    // The builds come 0, 1, 2, 5 and 8 s after the start, so with kStart's second at 5 the rows
    // should read 5, 6, 7, 10 and 13.
    const int offsets[] = {0, 1, 2, 5, 8};
    for (size_t i = 0; i < 5; ++i) {
        const auto when = fromOleDate(std::stod(times[i][0]));
        ASSERT_TRUE(when.has_value());
        EXPECT_EQ(when->second, (test::SteppedClock::kStart.second + offsets[i]) % 60) << i;
    }
}

// Each case is named by its `name` field in the test's name. AcrossTheWrap starts 512 ms before
// the uint32 tick count wraps.
INSTANTIATE_TEST_SUITE_P(Ticks, LoggerTimingTest,
                         ::testing::Values(TimingCase{"FromZero", 0},
                                           TimingCase{"AcrossTheWrap", 0xFFFFFE00u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerTest, DirectoryThatCannotBeMadeGivesTheErrorStateAndNoRows) {
    settings.db_new_path = dir.filePath("missing/deeper/KV840_db.mdb");
    makeLogger(false);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    // Two states means Active and then Error; by then the one message has been raised.
    ASSERT_TRUE(waitFor([this] { return observer.states().size() >= 2; }));
    // After the error the worker stays running until it is stopped.
    EXPECT_EQ(slot.running(), 1); // waits to be stopped
    stopAndMeasure();
    EXPECT_EQ(observer.states(), (std::vector<LoggerState>{LoggerState::Active, LoggerState::Error,
                                                           LoggerState::Off}));
    EXPECT_EQ(observer.notices[1].tip, "Error");
    EXPECT_EQ(observer.notices[1].balloonTitle, "Database KV-840");
    EXPECT_EQ(observer.notices[1].balloonText, "Error");
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].textRow, 149);
    EXPECT_EQ(observer.rowCount(), 0u);
    // Requires that no part of the missing path is left behind on disk.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

TEST_F(LoggerTest, FileThatIsNotADatabaseIsNotTouched) {
    {
        QFile other(file());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("plain text, not a database\n");
    }
    makeLogger(false);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return observer.states().size() >= 2; }));
    stopAndMeasure();
    EXPECT_EQ(observer.states(), (std::vector<LoggerState>{LoggerState::Active, LoggerState::Error,
                                                           LoggerState::Off}));
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].textRow, 150);
    // The file's bytes are unchanged, so the logger neither truncated it nor wrote to it.
    EXPECT_EQ(test::fileBytes(file()), QByteArray("plain text, not a database\n"));
}

TEST_F(LoggerTest, EmptyFileOfAnInterruptedStartIsTakenUp) {
    // What a crash between making the file and making its table leaves.
    {
        QFile empty(file());
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    makeLogger();
    stopAfter(1);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    EXPECT_TRUE(observer.messages.empty());
    // The empty file is used as a fresh database: there is no message, and one row with its
    // EVENT_START.
    EXPECT_EQ(table("Event, device_id"), (Rows{{"EVENT_START", "2"}}));
}

TEST_F(LoggerTest, LockHeldElsewhereIsReportedOnceRetriedEveryPeriodAndItsEndSaid) {
    // Nobody at the screen: the message is never closed, and logging must not wait for it.
    observer.acknowledge = false;
    makeLogger();
    std::unique_ptr<test::RawDb> other;
    observer.onRow = [this, &other](int) {
        const size_t rows = observer.rowCount();
        if (rows == 1) {
            // Another program takes the write lock and keeps it for two periods.
            other = std::make_unique<test::RawDb>(file());
            other->exec("BEGIN EXCLUSIVE");
        }
        if (rows == 3) {
            other->exec("COMMIT");
        }
        if (rows == 5) {
            slot.requestStop();
        }
    };
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }, 60s));
    // Five tries in all: the first succeeds, the two during the lock fail, and the last two
    // succeed after the commit.
    EXPECT_EQ(observer.results,
              (std::vector<int>{db::kOk, db::kAddRowFailed, db::kAddRowFailed, db::kOk, db::kOk}));
    // Only two messages: one for the first failure, none for the second, and one that names the
    // file.
    ASSERT_EQ(observer.messages.size(), 2u);
    EXPECT_EQ(observer.messages[0].textRow, 154);
    EXPECT_TRUE(observer.messages[0].text.endsWith("SQLite:\r\ndatabase is locked"))
        << observer.messages[0].text.toStdString();
    EXPECT_EQ(observer.messages[1].textRow, 420);
    EXPECT_TRUE(observer.messages[1].text.contains(file()));
    // Logging went on although the first message was never acknowledged.
    EXPECT_FALSE(observer.acks[0]->acknowledged());
    // The state shows the fault while it lasts.
    EXPECT_EQ(observer.states(), (std::vector<LoggerState>{LoggerState::Active, LoggerState::Error,
                                                           LoggerState::Active, LoggerState::Off}));
    // One try each period, none waiting for a click.
    const auto builds = clock->builds();
    ASSERT_EQ(builds.size(), 5u);
    for (size_t i = 1; i < builds.size(); ++i) {
        // Failed rows did not delay the schedule; each try starts one period after the previous
        // one.
        EXPECT_EQ(builds[i] - builds[i - 1], 1000u) << i;
    }
    // Only rows 1, 4 and 5 were stored. The failed rows are not in the file, and the run's single
    // EVENT_START is the first row.
    EXPECT_EQ(table("Event"), (Rows{{"EVENT_START"}, {""}, {""}}));
}

TEST_F(LoggerTest, FirstRowWaitsForThePollerAndALostLinkLogsNoValues) {
    live.pollStatus.tableRead.store(0);
    // `clear()` also zeroes the relays and fault entries, which is why the last row below expects
    // 0 for device_status and device_error.
    live.pollTable.clear(); // a fresh table: zeros, not readings
    makeLogger();
    // After two rows without a link, the link comes back and the poller reads the table.
    observer.onRow = [this](int) {
        if (observer.rowCount() == 2) {
            for (int channel = 1; channel <= 4; ++channel) {
                live.pollTable.entry(poll::temperature(channel)).value.store(30 + channel);
                live.pollTable.entry(poll::setpoint(channel)).value.store(60 + channel);
            }
            live.pollStatus.tableRead.store(1);
            live.eventMask.store(0);
        }
        if (observer.rowCount() == 3) {
            slot.requestStop();
        }
    };
    ASSERT_TRUE(startWorker(slot, logger->body()));
    // This is wall time; with `tableRead` at 0 the logger builds no row and does not even create
    // the file.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(observer.rowCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(file()));

    // The link is declared lost before the table was ever read: the run
    // starts with rows that hold no device values.
    live.eventMask.store(event::kNoCommunication);
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    // Rows 1 and 2 come from the lost link. Row 3 follows the callback after row 2, which filled
    // channel n with 30+n and setpoint 60+n and cleared the mask, so it shows 31.0, 34.0, 62.0 and
    // 0.
    EXPECT_EQ(table("Event, temp1, temp4, sp2, device_status, device_error, lumora_error"),
              (Rows{{"EVENT_START", "NULL", "NULL", "NULL", "NULL", "NULL", "8192"},
                    {"", "NULL", "NULL", "NULL", "NULL", "NULL", "8192"},
                    {"", "31.0", "34.0", "62.0", "0", "0", "0"}}));
}

TEST_F(LoggerTest, FullDiskFoldsTheWriteAheadFileBackAndLoggingGoesOn) {
    // A small disk of its own: a tmpfs in a mount namespace of this process.
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    const QByteArray mountPoint = QFile::encodeName(small);
    // Makes all mounts private in a new mount namespace, so the 512 KiB tmpfs stays out of sight
    // of the rest of the system. Any failure skips the test.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "a small file system needs a mount namespace of its own (root)";
    }
    // Detaches the tmpfs when the test body leaves, including after an ASSERT returns early. `raw`
    // is declared later, so its connection closes before the detach.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    // What someone frees once logging has failed.
    const QString filler = small + QStringLiteral("/other.bin");
    {
        // The 64 KiB filler holds space that is freed after the first failure, so the next row can
        // be stored.
        QFile other(filler);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        ASSERT_EQ(other.write(QByteArray(64 * 1024, 'x')), 64 * 1024);
    }
    settings.db_new_path = small + QStringLiteral("/KV840_db.mdb");
    const QString wal = settings.db_new_path + QStringLiteral("-wal");
    makeLogger();
    size_t failedAt = 0;
    qint64 walBeforeFailure = 0;
    qint64 walAfterRecovery = -1;
    // `failedAt` is the number of the first row whose result is not kOk. The next row records the
    // write-ahead file's size. The run stops three rows after the failure, or at 5000 rows if the
    // disk never fills.
    observer.onRow = [&](int result) {
        const size_t rows = observer.rowCount();
        if (result != db::kOk && failedAt == 0) {
            failedAt = rows;
            walBeforeFailure = QFileInfo(wal).size();
            QFile::remove(filler);
        }
        if (failedAt != 0 && rows == failedAt + 1) {
            walAfterRecovery = QFileInfo(wal).size();
        }
        if ((failedAt != 0 && rows == failedAt + 3) || rows == 5000) {
            slot.requestStop();
        }
    };
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }, 120s));
    ASSERT_NE(failedAt, 0u) << "the disk never filled";
    // For example, failedAt 40 gives 43 results, with only index 39 set to kAddRowFailed.
    std::vector<int> expected(failedAt + 3, db::kOk);
    expected[failedAt - 1] = db::kAddRowFailed;
    EXPECT_EQ(observer.results, expected);
    ASSERT_EQ(observer.messages.size(), 2u);
    EXPECT_TRUE(observer.messages[0].text.endsWith("database or disk is full"))
        << observer.messages[0].text.toStdString();
    EXPECT_EQ(observer.messages[1].textRow, 420);
    EXPECT_EQ(observer.states(), (std::vector<LoggerState>{LoggerState::Active, LoggerState::Error,
                                                           LoggerState::Active, LoggerState::Off}));
    // The write-ahead file held most of the disk; folded back, it starts again from nothing.
    EXPECT_GT(walBeforeFailure, 256 * 1024);
    EXPECT_GE(walAfterRecovery, 0);
    EXPECT_LT(walAfterRecovery, 64 * 1024);
    test::RawDb raw(settings.db_new_path);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    // failedAt + 3 rows were tried and exactly one failed, so failedAt + 2 rows are stored.
    EXPECT_EQ(raw.value("SELECT count(*) FROM KV840_table"), std::to_string(failedAt + 2));
}

struct VanishCase {
    const char* name;
    // What happens to the file (in its folder "logs" of the test directory) while it is written.
    std::function<void(const QString& file)> act;
};

// Makes gtest print the case's name; the struct holds a std::function, which gtest cannot print.
void PrintTo(const VanishCase& c, std::ostream* os) {
    *os << c.name;
}

class LoggerVanishTest : public LoggerTest, public ::testing::WithParamInterface<VanishCase> {};

TEST_P(LoggerVanishTest, GoesOnInANewFileAtThePathAndSaysSoOnce) {
    settings.db_new_path = dir.filePath("logs/KV840_db.mdb");
    const QString path = settings.db_new_path;
    makeLogger();
    observer.onRow = [this, &path](int) {
        const size_t rows = observer.rowCount();
        if (rows == 2) {
            // Runs on the logger's thread after row 2, between two rows, so row 3 is the first to
            // meet the changed path.
            GetParam().act(path);
        }
        if (rows == 5) {
            slot.requestStop();
        }
    };
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return !slot.hasHandle(); }));
    // No row fails: the logger notices the change before it writes and starts again at the same
    // path.
    EXPECT_EQ(observer.results, std::vector<int>(5, db::kOk));
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].textRow, 421);
    EXPECT_TRUE(observer.messages[0].text.contains(path));
    // No Error state: losing the file is reported by a message, not as a fault.
    EXPECT_EQ(observer.states(), (std::vector<LoggerState>{LoggerState::Active, LoggerState::Off}));
    // Opens whatever file is now at the path, which is the new one in every case.
    test::RawDb raw(path);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    // Rows 3..5 went into the new file, which starts a run of its own.
    EXPECT_EQ(raw.rows("SELECT Event, temp1 FROM KV840_table ORDER BY rowid"),
              (Rows{{"EVENT_START", "21.0"}, {"", "21.0"}, {"", "21.0"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerVanishTest,
    ::testing::Values(VanishCase{"FileDeleted",
                                 [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }},
                      VanishCase{"FolderDeleted",
                                 [](const QString& file) {
                                     // Removes the whole "logs" folder. The new file found at the
                                     // path afterwards shows that the folder was made again.
                                     ASSERT_TRUE(
                                         QDir(QFileInfo(file).absolutePath()).removeRecursively());
                                 }},
                      VanishCase{"AnotherFilePutInItsPlace",
                                 [](const QString& file) {
                                     // A rotation script: the log moved aside, an empty file in its
                                     // place.
                                     ASSERT_TRUE(QFile::rename(file, file + ".1"));
                                     // Left empty, as in the interrupted-start test, which the
                                     // logger takes up as a new database.
                                     QFile fresh(file);
                                     ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The logger behind a real poller: the values come from the simulator
// through lum_io, as in the program.
class LoggerDeviceTest : public LoggerTest {
protected:
    kv840sim::Simulator sim;
    WorkerSlot poller;
    LumIoLink lumIoLink;
    // Members are initialized after the base class, so `live` already exists. The loop fills the
    // same table and status the logger reads, through the lum_io link, on the system clock.
    PollLoop pollLoop{live.pollTable, live.pollStatus, lumIoLink, SystemClock::instance()};

    void SetUp() override {
        LoggerTest::SetUp();
        // Undoes the base class's filled table and its `tableRead`, so only what the poller reads
        // counts.
        live.pollTable.clear();
        live.pollStatus.tableRead.store(0);
        ASSERT_TRUE(sim.startTcp()) << sim.lastError();
        // Stopped, so the registers keep the values the tests set.
        sim.setThermalModelRunning(false);
        DLL_SetIOTimeout(500);
        const std::wstring address = L"127.0.0.1";
        // Opens the lum_io connection to the simulator's TCP port on loopback; PollLoop goes
        // through it.
        ASSERT_EQ(TCP_Open(address.c_str(), sim.tcpPort()), 0);
    }
    void TearDown() override {
        // The logger is stopped first, then the poller, and only then is the connection the poller
        // uses closed.
        LoggerTest::TearDown();
        stopWorker(poller);
        TCP_Close();
    }
};

TEST_F(LoggerDeviceTest, BrokenSensorIsLoggedAsNullAndStopIsPrompt) {
    sim.setSensorFault(1, kv840sim::SensorFault::Break); // channel 2 reads 999
    sim.setReg(4, 25);
    // The expected row reads these back as temp1 25.0 and temp4 -12.0; the cast carries the
    // negative value into a 16-bit register.
    sim.setReg(7, static_cast<uint16_t>(-12));
    ASSERT_TRUE(startWorker(poller, [this](WorkerSlot& self) { pollLoop.run(self, {1, 3}); }));
    // Waits until the poller's reads have reached both entries: channel 2's fault value and a
    // nonzero setpoint 4.
    ASSERT_TRUE(waitFor([this] {
        return live.pollTable.value(poll::temperature(2)) == 999 &&
               live.pollTable.value(poll::setpoint(4)) != 0;
    }));
    ASSERT_EQ(live.pollTable.value(poll::temperature(1)), 25);

    // A 60 s period on the system clock puts the next row a minute away, so the stop has to cut
    // that wait short.
    settings.db_dwTime = 60;
    makeLogger(false);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    ASSERT_TRUE(waitFor([this] { return observer.rowCount() == 1; }));
    // Waiting for the next period, a minute away: the stop comes within a
    // few of its 5 ms steps (the bound is generous for a loaded machine).
    EXPECT_LT(stopAndMeasure(), 1s);
    EXPECT_EQ(observer.rowCount(), 1u);

    const auto text = [](int value) { return std::to_string(value) + ".0"; };
    // Most values are taken from the simulator's registers instead of literals. temp2 is NULL
    // because of the 999 reading. lumora_error, device_id and device_firmware are what the base
    // SetUp stored, since the poller does not write them.
    const Rows expected = {{"EVENT_START", "25.0", "NULL", text(sim.reg(6)), "-12.0",
                            text(sim.reg(32)), text(sim.reg(46)), text(sim.reg(74)),
                            std::to_string(sim.reg(2)), std::to_string(sim.reg(3)), "2048", "2",
                            "55"}};
    EXPECT_EQ(table("Event, temp1, temp2, temp3, temp4, sp1, sp2, sp4, device_status, "
                    "device_error, lumora_error, device_id, device_firmware"),
              expected);
    EXPECT_NE(sim.reg(3), 0); // the fault word carries the breakage
}

TEST_F(LoggerDeviceTest, FirstRowHoldsWhatThePollerReadNotTheFreshTable) {
    // The logger starts with the connection, before the poller has read anything.
    sim.setSensorFault(2, kv840sim::SensorFault::Short); // channel 3 reads -999
    sim.setReg(4, 35);
    sim.setReg(32, 30);
    settings.db_dwTime = 60;
    makeLogger(false);
    ASSERT_TRUE(startWorker(slot, logger->body()));
    // Without a poller pass, no row appears.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(observer.rowCount(), 0u);
    ASSERT_TRUE(startWorker(poller, [this](WorkerSlot& self) { pollLoop.run(self, {1, 3}); }));
    ASSERT_TRUE(waitFor([this] { return observer.rowCount() == 1; }));
    stopAndMeasure();
    // The first row holds the poller's values (35.0, 30.0, and NULL for the shorted channel), not
    // the zeros of the cleared table.
    EXPECT_EQ(table("Event, temp1, temp3, sp1, sp4"),
              (Rows{{"EVENT_START", "35.0", "NULL", "30.0", std::to_string(sim.reg(74)) + ".0"}}));
}

} // namespace
} // namespace kv840
