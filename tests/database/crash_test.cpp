// A logging process killed with SIGKILL at random moments: after every kill
// the file must pass SQLite's integrity check and hold every row the process
// had reported committed, and its per-minute summaries must be what the rows
// it holds give.
#include "db_test_support.h"
#include "measurement_db.h"
#include "summary_cache.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kv840 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One run of the logging process with its standard output on a pipe.
class LoggerProcess {
public:
    explicit LoggerProcess(const std::string& dbPath) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string program = KV840_CRASH_LOGGER;
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(dbPath.c_str()),
                              nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~LoggerProcess() {
        kill();
        if (m_out >= 0) {
            ::close(m_out);
        }
    }
    LoggerProcess(const LoggerProcess&) = delete;
    LoggerProcess& operator=(const LoggerProcess&) = delete;

    // Reads what the process printed until `until` or until it has reported
    // `rows` rows; false when the output ended.
    bool read(Clock::time_point until, std::size_t rows = SIZE_MAX) {
        while (Clock::now() < until && reported.size() < rows) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd entry{m_out, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count()) + 1) <= 0) {
                continue;
            }
            if (!take()) {
                return false;
            }
        }
        return true;
    }

    void kill() {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // What it printed before it died is still in the pipe.
        while (take()) {
        }
    }

    std::vector<int64_t> reported;

private:
    // One read from the pipe; false at its end.
    bool take() {
        char buffer[4096];
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            const std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (line.rfind("row ", 0) == 0) {
                reported.push_back(std::stoll(line.substr(4)));
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
};

// The summaries of the file at `path` against summaries made afresh from its rows.
void expectSummariesInStep(const QString& path) {
    test::RawDb db(path);
    EXPECT_EQ(db.value("SELECT rows FROM KV840_summary_info"),
              db.value("SELECT count(*) FROM KV840_table"));
    EXPECT_EQ(db.value("SELECT last_rowid FROM KV840_summary_info"),
              db.value("SELECT coalesce(max(rowid), 0) FROM KV840_table"));
    QTemporaryDir cacheDir;
    test::EnglishTexts english;
    test::RecordingMessages messages;
    CMeasurementDB reader(english.texts, messages);
    ASSERT_TRUE(reader.SetPath(path, DBAccess::Reading));
    ASSERT_EQ(reader.Open(false), db::kOk);
    QString error;
    ASSERT_EQ(buildSummaryCache(reader, cacheDir.path(), {}, error), SummaryBuild::Done)
        << error.toStdString();
    const std::optional<SummaryFileIdentity> id = summaryFileIdentity(path);
    ASSERT_TRUE(id.has_value());
    test::RawDb fresh(summaryCachePath(cacheDir.path(), *id));
    for (const char* table : {"SELECT * FROM KV840_summary_minute ORDER BY bucket",
                              "SELECT * FROM KV840_summary_hour ORDER BY bucket"}) {
        EXPECT_EQ(db.rows(table), fresh.rows(table)) << table;
    }
}

TEST(CrashSafety, KilledLoggerLosesNoCommittedRow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("KV840_db.mdb");
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    constexpr int kKills = 24;
    std::set<int64_t> committed;
    int runsWithRows = 0;
    for (int run = 0; run < kKills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        {
            LoggerProcess process(path.toStdString());
            if (run % 2 == 0) {
                // Some time into logging, when rows come every 10 ms.
                ASSERT_TRUE(process.read(Clock::now() + 10s, 1)) << "the process ended by itself";
                ASSERT_FALSE(process.reported.empty()) << "no row within 10 s";
                process.read(Clock::now() + std::chrono::milliseconds(random() % 80));
            } else {
                // Anywhere from start-up on: opening, creating, the first rows.
                process.read(Clock::now() + std::chrono::milliseconds(random() % 150));
            }
            process.kill();
            committed.insert(process.reported.begin(), process.reported.end());
            runsWithRows += process.reported.empty() ? 0 : 1;
        }
        if (!QFileInfo::exists(path)) {
            continue; // killed before the file was made
        }
        test::RawDb db(path);
        ASSERT_EQ(db.value("PRAGMA integrity_check"), "ok");
        if (db.value("SELECT count(*) FROM sqlite_master WHERE name = 'KV840_table'") == "0") {
            // Killed between making the file and its table: the next run
            // completes it. Nothing can have been committed yet.
            ASSERT_TRUE(committed.empty());
            continue;
        }
        sqlite3_stmt* find = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.handle(),
                                     "SELECT device_id FROM KV840_table WHERE rowid = ?1", -1,
                                     &find, nullptr),
                  SQLITE_OK);
        int missing = 0;
        for (const int64_t rowId : committed) {
            sqlite3_bind_int64(find, 1, rowId);
            if (sqlite3_step(find) != SQLITE_ROW || sqlite3_column_int(find, 0) != 2) {
                ++missing;
            }
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        ASSERT_EQ(missing, 0) << "of " << committed.size() << " reported rows";
        // A row and its minute's summary are committed together.
        if (db.value("SELECT count(*) FROM sqlite_master WHERE name = 'KV840_summary_info'") ==
            "1") {
            expectSummariesInStep(path);
        } else {
            ASSERT_TRUE(committed.empty()) << "rows without summaries";
        }
        // Every run that reported a row began with its own EVENT_START.
        const int starts =
            std::stoi(db.value("SELECT count(*) FROM KV840_table WHERE Event = 'EVENT_START'"));
        EXPECT_GE(starts, runsWithRows);
        EXPECT_LE(starts, run + 1);
    }
    EXPECT_GE(runsWithRows, kKills / 2);
    std::printf("%d kills, %d runs with rows, %zu committed rows checked\n", kKills, runsWithRows,
                committed.size());
}

} // namespace
} // namespace kv840
