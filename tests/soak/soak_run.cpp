/*
 * Runs the panel's core, model and database logger against a TCP simulator with distinct
 * registers, cycling through fault phases for the given duration. The main loop refreshes the
 * model every 20 ms and ticks its clock every second. Each refresh checks the shown values, the
 * event list and whether the link is lost or recovered. Phases switch on time, resources are
 * sampled after warm-up, and reports are printed periodically. At the end, faults are switched off
 * and the link is dropped. The rows in the file are counted and checked with SQL, then a final
 * report and a verdict give exit code 0 or 1, or 2 when setting up or connecting fails.
 */
#include "soak_run.h"

#include "event_list.h"
#include "fault_schedule.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "logger_row.h"
#include "lum_io.h"
#include "measurement_db.h"
#include "panel_core.h"
#include "panel_model.h"
#include "soak_checks.h"
#include "soak_probes.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <thread>

namespace kv840::soak {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The window's refresh period and its one-second clock.
constexpr milliseconds kRefreshPeriod{20};
// Two periods the loop keeps by itself: the model refresh every 20 ms and the one-second clock
// tick.
constexpr milliseconds kClockPeriod{1000};
// After a loss phase ends the link must be back within this time.
constexpr seconds kRecoveryLimit{15};
// Allowance for memory and descriptors between warm-up and the end.
constexpr long kRssSlackKb = 8 * 1024;
// Example: 50000 kB after warm-up may grow to 50000 + 8192 + 5000 = 63192 kB by the end.
constexpr int kRssSlackPercent = 10;
constexpr int kFdSlack = 2;
// The address sanitizer keeps freed blocks in quarantine (up to 256 MiB) so
// that a use after free is caught, so resident memory grows under it however
// the program behaves; its leak checker answers the question there instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRssBounded = false;
#else
// Under the address sanitizer only descriptors are judged.
constexpr bool kRssBounded = true;
#endif
// Every failed attempt is counted in connectFailures, which the verdict requires to be 0, so a
// retry that succeeds still fails the run.
constexpr int kConnectAttempts = 3;
// Caps printed event faults at 20; all of them are counted.
constexpr uint64_t kEventFaultsPrinted = 20;

// Database messages when counting the file's rows at the end.
class PrintedMessages final : public DBMessages {
public:
    // Only prints, without counting, so messages while the file is read at the end do not enter
    // the verdict.
    void showDatabaseMessage(const DBMessage& message) override {
        std::printf("database message %d: %s\n", message.textRow,
                    message.text.toUtf8().constData());
    }
};

struct Tally {
    uint64_t shownMixUps = 0; // snapshot entries neither 0 nor their register's value
    uint64_t refreshes = 0;
    uint64_t steadyChecks = 0; // refreshes with every value shown, events compared
    // Refreshes whose event mask disagreed with the link state or the shown values.
    uint64_t eventFaults = 0;
    uint64_t linkLosses = 0;
    uint64_t recoveries = 0;
    // Link-loss phases that ended without any refresh showing the link lost.
    uint64_t missedLosses = 0;
    // Recovery deadlines passed while the link was still lost.
    uint64_t missedRecoveries = 0;
    uint64_t unexpectedLosses = 0; // in phases not meant to lose the link (reported only)
    uint64_t connectFailures = 0;
    uint64_t reconnects = 0;
    // Indexed by the FaultKind value of each phase.
    std::array<uint64_t, 11> phases{};
    std::array<uint64_t, 11> lossesIn{}; // link losses by the phase they began in
};

// Owns everything a soak run uses. Members are destroyed in reverse order, so the logger goes
// before the watch and clock it was built with, and the core before the reader and simulator it
// uses.
class Soak {
public:
    explicit Soak(const SoakOptions& options) : m_options(options) {}
    int run();

private:
    bool setUp();
    bool connect();
    void refreshStep(Clock::time_point now);
    void eventFault(const char* what, uint32_t mask);
    void startPhase(Clock::time_point now);
    void endPhase(Clock::time_point now);
    void report(Clock::time_point now, bool final);
    int64_t rowsInFile();
    void checkLoggedValues();
    bool verdict();

    SoakOptions m_options;
    // Holds the database file when no path is given, and keeps it for the Soak's lifetime.
    QTemporaryDir m_tempDir;
    QString m_dbPath;
    kv840sim::Simulator m_sim;
    CLanguage m_language;
    CAppSettings m_settings;
    CheckingReader m_reader;
    std::unique_ptr<PanelCore> m_core;
    std::unique_ptr<PanelModel> m_model;
    SoakObserver m_observer;
    LoggerClock m_loggerClock;
    std::unique_ptr<LoggerWatch> m_loggerWatch;
    std::unique_ptr<DBLoggerThread> m_logger;

    // These three are read from the default settings in setUp.
    milliseconds m_answerTimeout{0};
    seconds m_lostLinkTime{0};
    milliseconds m_logPeriod{0};
    std::vector<Phase> m_cycle;
    // Index into m_cycle, which wraps back to the first phase after the last.
    std::size_t m_phase = 0;
    Clock::time_point m_start;
    Clock::time_point m_phaseEnd;
    // Whether the latest refresh reported the link lost, so each loss and each recovery is counted
    // once.
    bool m_lost = false;
    // Starts as m_lost, so a loss carried over from the previous phase counts as seen.
    bool m_lossSeenInPhase = false;
    // Set when a link-loss phase ends; cleared on recovery, at a reconnect, or once passed.
    std::optional<Clock::time_point> m_recoveryDue;
    Tally m_tally;
    ResourceSample m_atStart;
    // Empty until the warm-up sample, which is the baseline the verdict judges growth against.
    std::optional<ResourceSample> m_afterWarmUp;
    ResourceSample m_atEnd;
    // These three stay -1 when the file cannot be read, which fails each check that uses them.
    int64_t m_fileRows = -1;
    int64_t m_loggedMixUps = -1; // rows holding a value of the wrong register
    int64_t m_runStarts = -1;    // rows marked as the first of a logger run
};

// Defaults are read first so the timeouts and log period come from them. db_dwTime is clamped to
// at least 1 s, which keeps the ledger's period, a divisor, above zero.
bool Soak::setUp() {
    m_settings.setDefaults();
    m_answerTimeout = milliseconds(m_settings.modbus_timeout);
    m_lostLinkTime = seconds(m_settings.modbus_lost_connect);
    m_logPeriod = seconds(std::max(1, m_settings.db_dwTime));
    // As most devices are reached: behind a converter, which hands an answer
    // held back past a reconnect to the new connection.
    m_sim.setConverterMode(true);
    if (!m_sim.startTcp()) {
        std::printf("simulator: %s\n", m_sim.lastError().c_str());
        return false;
    }
    // Set after the simulator has started, before anything reads from it.
    m_sim.setDistinctRegisters();
    if (m_options.databasePath.isEmpty()) {
        if (!m_tempDir.isValid()) {
            std::printf("no temporary directory\n");
            return false;
        }
        m_dbPath = m_tempDir.filePath("kv840_soak.db");
    } else {
        m_dbPath = m_options.databasePath;
    }
    m_language.chooseLanguage(kLanguageEnglish);
    m_settings.com_name = "TCP/IP";
    m_settings.tcp_adr = "127.0.0.1";
    m_settings.tcp_port = m_sim.tcpPort();
    m_settings.db_bEnable = 1;
    m_settings.db_new_path = m_dbPath;

    // The core reads through m_reader, so every request the program makes is checked.
    m_core = std::make_unique<PanelCore>(m_settings, m_language, &m_reader);
    m_core->setObserver(m_observer);
    m_model =
        std::make_unique<PanelModel>(m_settings, m_core->texts(), m_core->live(), m_core->events(),
                                     m_core->clock(), &m_core->connection().mainSession());
    // The watch exists before the logger that reports to it. The logger is then added as a sink of
    // the connection, from which it takes its values.
    m_loggerWatch = std::make_unique<LoggerWatch>(m_logPeriod, m_loggerClock);
    m_logger = std::make_unique<DBLoggerThread>(m_settings, m_core->live(), m_core->texts(),
                                                *m_loggerWatch, m_loggerClock);
    m_core->connection().addSink(*m_logger);
    // Runs of 5 minutes or more get the long phase cycle; shorter runs get the short one.
    const bool longRun = m_options.duration >= std::chrono::minutes(5);
    m_cycle = longRun ? longCycle(m_lostLinkTime) : shortCycle(m_lostLinkTime);
    return true;
}

// Tries up to 3 times, counting each attempt that leaves the core unconnected.
bool Soak::connect() {
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        m_core->connection().OnConnect();
        if (m_core->connected()) {
            return true;
        }
        ++m_tally.connectFailures;
    }
    return false;
}

// Counts every fault, and prints the first 20 with the phase they happened in.
void Soak::eventFault(const char* what, uint32_t mask) {
    if (m_tally.eventFaults++ < kEventFaultsPrinted) {
        std::printf("EVENTS: %s (active mask 0x%X, phase %s)\n", what, mask,
                    faultName(m_cycle[m_phase].kind));
    }
}

void Soak::refreshStep(Clock::time_point now) {
    // As the window: the refresh runs once the poller has made its first pass.
    if (!m_core->connected() || m_core->connection().mainSession().latest().pass == 0) {
        return;
    }
    const PollTable& table = m_core->live().pollTable;
    // Snapshots are taken on both sides of the refresh and both are counted, so a wrong value seen
    // before and after counts twice.
    const PollValues before = table.snapshot();
    const RefreshResult result = m_model->refresh();
    const PollValues after = table.snapshot();
    const uint32_t active = m_core->events().activeMask();
    ++m_tally.refreshes;
    m_tally.shownMixUps += static_cast<uint64_t>(wrongShownValues(table, before));
    m_tally.shownMixUps += static_cast<uint64_t>(wrongShownValues(table, after));

    if (result.linkLost) {
        // Exact equality: while the link is lost, any channel event still active is a fault.
        if (active != event::kNoCommunication) {
            eventFault("link lost, but not only \"no communication\" is active", active);
        }
        // Only the change from up to lost counts as a loss, attributed to the phase running now.
        if (!m_lost) {
            m_lost = true;
            ++m_tally.linkLosses;
            ++m_tally.lossesIn[static_cast<std::size_t>(m_cycle[m_phase].kind)];
            if (!m_cycle[m_phase].linkLoss) {
                ++m_tally.unexpectedLosses;
            }
        }
        m_lossSeenInPhase = true;
        // Recovery and steady checks are skipped while the link is lost.
        return;
    }
    if ((active & event::kNoCommunication) != 0) {
        eventFault("link up, but \"no communication\" still active", active);
    }
    // The first refresh after a loss counts one recovery and clears the deadline.
    if (m_lost) {
        m_lost = false;
        ++m_tally.recoveries;
        m_recoveryDue.reset();
    }
    // Channel events are compared only when every value was shown both before and after, since
    // only then does expectedChannelEvents describe what is on screen.
    if (allValuesShown(table, before) && allValuesShown(table, after)) {
        ++m_tally.steadyChecks;
        if (active != expectedChannelEvents(table)) {
            eventFault("channel events differ from the values shown", active);
        }
    }
    // The link is up past its deadline, so there is nothing left to watch.
    if (m_recoveryDue && now > *m_recoveryDue) {
        m_recoveryDue.reset();
    }
}

// Phases are counted by kind, and the simulator is set for this phase before its length starts to
// run.
void Soak::startPhase(Clock::time_point now) {
    const Phase& phase = m_cycle[m_phase];
    ++m_tally.phases[static_cast<std::size_t>(phase.kind)];
    m_lossSeenInPhase = m_lost;
    applyPhase(m_sim, phase.kind, m_answerTimeout);
    // A reconnect phase drops and remakes the connection itself. The link-lost state and deadline
    // are cleared, and the phase's length counts from after the reconnect, however long that took.
    if (phase.kind == FaultKind::Reconnect) {
        ++m_tally.reconnects;
        m_core->connection().OnConnect(); // disconnect
        m_lost = false;
        m_recoveryDue.reset();
        if (!connect()) {
            std::printf("could not connect again\n");
        }
        now = Clock::now();
    }
    m_phaseEnd = now + phase.length;
}

// Only link-loss phases are judged here. The 15-second recovery deadline starts at the phase's
// end.
void Soak::endPhase(Clock::time_point now) {
    const Phase& phase = m_cycle[m_phase];
    if (phase.linkLoss) {
        if (!m_lossSeenInPhase) {
            ++m_tally.missedLosses;
            std::printf("LINK: %s for %llds, but the link was never shown lost\n",
                        faultName(phase.kind), static_cast<long long>(phase.length.count()));
        }
        m_recoveryDue = now + kRecoveryLimit;
    }
}

// The final report uses the end sample, taken before the disconnect and the file reads. Other
// reports sample now. Elapsed time prints as minutes:seconds, so 125 s shows as 02:05.
void Soak::report(Clock::time_point now, bool final) {
    const auto elapsed = duration_cast<seconds>(now - m_start).count();
    const kv840sim::FaultCounts faults = m_sim.faultCounts();
    const RowLedger::Figures rows = m_loggerWatch->figures(now);
    const ResourceSample current = final ? m_atEnd : sampleResources();
    std::printf("%s %02lld:%02lld phase \"%s\"\n", final ? "== final report at" : "-- at",
                static_cast<long long>(elapsed / 60), static_cast<long long>(elapsed % 60),
                faultName(m_cycle[m_phase].kind));
    std::printf("  requests %llu: answered %llu, failed %llu (simulator saw %llu frames)\n",
                static_cast<unsigned long long>(m_reader.requests.load()),
                static_cast<unsigned long long>(m_reader.answered.load()),
                static_cast<unsigned long long>(m_reader.failed.load()),
                static_cast<unsigned long long>(m_sim.framesReceived()));
    std::printf("  faults injected: dropped %llu, held back %llu, corrupted CRC %llu, "
                "exceptions %llu, wrong address %llu, unanswered in silence %llu, "
                "TCP drops %llu, reconnects %llu\n",
                static_cast<unsigned long long>(faults.dropped),
                static_cast<unsigned long long>(faults.heldBack),
                static_cast<unsigned long long>(faults.corrupted),
                static_cast<unsigned long long>(faults.exceptions),
                static_cast<unsigned long long>(faults.readdressed),
                static_cast<unsigned long long>(faults.silenced),
                static_cast<unsigned long long>(faults.hangUps),
                static_cast<unsigned long long>(m_tally.reconnects));
    std::printf("  mix-ups: answers %llu, shown values %llu (%llu refreshes)\n",
                static_cast<unsigned long long>(m_reader.mixUps.load()),
                static_cast<unsigned long long>(m_tally.shownMixUps),
                static_cast<unsigned long long>(m_tally.refreshes));
    std::printf("  link losses %llu, recoveries %llu, missed losses %llu, missed recoveries "
                "%llu, losses outside loss phases %llu\n",
                static_cast<unsigned long long>(m_tally.linkLosses),
                static_cast<unsigned long long>(m_tally.recoveries),
                static_cast<unsigned long long>(m_tally.missedLosses),
                static_cast<unsigned long long>(m_tally.missedRecoveries),
                static_cast<unsigned long long>(m_tally.unexpectedLosses));
    // Lists only phase kinds that have run at least once.
    std::printf("  phases run / link losses begun in them:");
    for (std::size_t kind = 0; kind < m_tally.phases.size(); ++kind) {
        if (m_tally.phases[kind] > 0) {
            std::printf(" %s %llu/%llu;", faultName(static_cast<FaultKind>(kind)),
                        static_cast<unsigned long long>(m_tally.phases[kind]),
                        static_cast<unsigned long long>(m_tally.lossesIn[kind]));
        }
    }
    std::printf("\n");
    std::printf("  event faults %llu (%llu steady refreshes compared), connect failures %llu\n",
                static_cast<unsigned long long>(m_tally.eventFaults),
                static_cast<unsigned long long>(m_tally.steadyChecks),
                static_cast<unsigned long long>(m_tally.connectFailures));
    std::printf("  rows written %lld, expected %lld over %d logger run(s), lost %lld, failed "
                "%lld, late %lld, mean gap %.1f ms, longest %lld ms",
                static_cast<long long>(rows.written), static_cast<long long>(rows.expected),
                rows.runs, static_cast<long long>(rows.lost), static_cast<long long>(rows.failed),
                static_cast<long long>(rows.late), rows.meanGapMs,
                static_cast<long long>(rows.longestGap.count()));
    if (final) {
        std::printf(", in the file %lld (%lld marked as a run's first, %lld with a value of "
                    "another register)",
                    static_cast<long long>(m_fileRows), static_cast<long long>(m_runStarts),
                    static_cast<long long>(m_loggedMixUps));
    }
    // Values not yet known print as -1, including the warm-up sample before warm-up.
    std::printf("\n  RSS %ld kB at start, %ld kB after warm-up, %ld kB %s; descriptors %d, %d, "
                "%d\n",
                m_atStart.rssKb, m_afterWarmUp ? m_afterWarmUp->rssKb : -1L, current.rssKb,
                final ? "at the end" : "now", m_atStart.fds,
                m_afterWarmUp ? m_afterWarmUp->fds : -1, current.fds);
    std::fflush(stdout);
}

// Counts rows through the program's own database class, apart from the logger. Any failed step
// gives -1.
int64_t Soak::rowsInFile() {
    PrintedMessages messages;
    CMeasurementDB db(m_core->texts(), messages);
    int32_t count = -1;
    if (!db.SetPath(m_dbPath) || db.Open(false) != db::kOk || db.OpenTable(false) != db::kOk ||
        db.GetRecordCount(count) != db::kOk) {
        return -1;
    }
    db.Close();
    return count;
}

// Every logged reading must be its register's own value, or 0 (or null for
// a temperature) where the panel showed no value at the time.
void Soak::checkLoggedValues() {
    sqlite3* db = nullptr;
    const QByteArray path = m_dbPath.toLocal8Bit();
    // A handle that failed to open is closed too; sqlite3_close on a null handle does nothing.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    const auto either = [](const char* column, uint32_t reg, bool nullable) {
        const std::string value = std::to_string(distinctRegister(reg));
        return std::string("(") + (nullable ? std::string(column) + " IS NULL OR " : "") + column +
               " IN (0, " + value + "))";
    };
    std::string good;
    const char* const temperatures[] = {"temp1", "temp2", "temp3", "temp4"};
    const char* const setpoints[] = {"sp1", "sp2", "sp3", "sp4"};
    const PollTable& table = m_core->live().pollTable;
    for (int n = 1; n <= 4; ++n) {
        good += either(temperatures[n - 1],
                       static_cast<uint32_t>(table.entry(poll::temperature(n)).reg), true) +
                " AND ";
        good += either(setpoints[n - 1], static_cast<uint32_t>(table.entry(poll::setpoint(n)).reg),
                       false) +
                " AND ";
    }
    good += either("device_status", static_cast<uint32_t>(table.entry(poll::kRelays).reg), false) +
            " AND " +
            either("device_error", static_cast<uint32_t>(table.entry(poll::kFaults).reg), false) +
            " AND device_id = 2 AND device_firmware = 55";
    // One row with two counts: rows breaking any condition, and rows whose Event marks the start
    // of a logger run.
    const std::string sql = "SELECT (SELECT COUNT(*) FROM KV840_table WHERE NOT (" + good +
                            ")), (SELECT COUNT(*) FROM KV840_table WHERE Event = '" + kEventStart +
                            "')";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        m_loggedMixUps = sqlite3_column_int64(statement, 0);
        m_runStarts = sqlite3_column_int64(statement, 1);
    } else {
        std::printf("reading the log: %s\n", sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Every check runs and prints, even after one fails. The figures are taken after the disconnect at
// the end of run().
bool Soak::verdict() {
    const RowLedger::Figures rows = m_loggerWatch->figures(Clock::now());
    bool ok = true;
    const auto check = [&ok](bool good, const char* what) {
        if (!good) {
            std::printf("FAILED: %s\n", what);
            ok = false;
        }
    };
    check(m_reader.mixUps.load() == 0, "an answer was taken for another request");
    check(m_tally.shownMixUps == 0, "a value was shown for the wrong register");
    check(m_tally.eventFaults == 0, "the event list did not follow the link and the values");
    check(m_tally.missedLosses == 0, "a long silence was not shown as link loss");
    check(m_tally.missedRecoveries == 0, "the link did not recover after a fault ended");
    // A run whose phases never lost the link fails here.
    check(m_tally.linkLosses > 0 && m_tally.recoveries > 0, "no link loss and recovery seen");
    check(m_tally.connectFailures == 0, "connecting failed");
    check(m_reader.answered.load() > 0, "no answer at all");
    check(rows.written > 0 && rows.lost == 0, "log rows were lost");
    // Compares the rows in the file with the rows written, and fails when the file could not be
    // read.
    check(m_fileRows == rows.written, "the file does not hold every row reported written");
    check(m_loggedMixUps == 0, "a logged value belongs to another register");
    // Each logger run must leave exactly one row marked as its start.
    check(m_runStarts == rows.runs, "the log does not mark the start of every logger run");
    check(m_loggerWatch->errors.load() == 0 && m_loggerWatch->messages.load() == 0 &&
              m_observer.messages.load() == 0,
          "a message was shown");
    // Growth is judged from the warm-up sample, not the start; a run that never reached warm-up
    // fails.
    if (kRssBounded) {
        check(m_afterWarmUp &&
                  withinBounds(*m_afterWarmUp, m_atEnd, kRssSlackKb, kRssSlackPercent, kFdSlack),
              "memory or descriptors grew after warm-up");
    } else {
        std::printf("memory growth not judged: the address sanitizer holds freed memory\n");
        check(m_afterWarmUp && m_afterWarmUp->fds >= 0 && m_atEnd.fds >= 0 &&
                  m_atEnd.fds <= m_afterWarmUp->fds + kFdSlack,
              "descriptors grew after warm-up");
    }
    std::printf("%s\n", ok ? "PASSED" : "FAILED");
    return ok;
}

// Returns 2 when setting up or connecting fails, 1 when the verdict fails, and 0 when it passes.
int Soak::run() {
    if (!setUp()) {
        return 2;
    }
    // Taken before connecting and only reported; the verdict uses the warm-up sample instead.
    m_atStart = sampleResources();
    if (!connect()) {
        std::printf("could not connect to the simulator\n");
        return 2;
    }
    m_start = Clock::now();
    const Clock::time_point end = m_start + m_options.duration;
    // Warm-up: one whole cycle (every code path has run once), or a third of a
    // short run.
    seconds cycleLength{0};
    for (const Phase& phase : m_cycle) {
        cycleLength += phase.length;
    }
    // The warm-up moment is one whole cycle or a third of the run, whichever is shorter. A 60 s
    // run, for example, warms up after at most 20 s.
    const Clock::time_point warmUpAt =
        m_start + std::min<Clock::duration>(cycleLength, m_options.duration / 3);
    Clock::time_point nextRefresh = m_start;
    Clock::time_point nextClock = m_start + kClockPeriod;
    Clock::time_point nextReport = m_start + m_options.reportEvery;
    startPhase(m_start);

    // A phase change is handled alone, and the loop then reads the time again before any other
    // step.
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        if (now >= m_phaseEnd) {
            endPhase(now);
            m_phase = (m_phase + 1) % m_cycle.size();
            startPhase(now);
            continue;
        }
        // A late recovery is counted only while the link is still lost and the current phase is
        // not itself a loss phase. The deadline is then cleared, so each one counts once.
        if (m_recoveryDue && m_lost && now > *m_recoveryDue && !m_cycle[m_phase].linkLoss) {
            ++m_tally.missedRecoveries;
            std::printf("LINK: still lost %llds after the fault ended\n",
                        static_cast<long long>(kRecoveryLimit.count()));
            m_recoveryDue.reset();
        }
        if (now >= nextRefresh) {
            refreshStep(now);
            // When behind, missed slots are not replayed. Example: a refresh due at 100 ms that
            // runs at 180 sets the next to 180, so one more runs at once, and the 20 ms grid
            // resumes at 200.
            nextRefresh = std::max(nextRefresh + kRefreshPeriod, now);
        }
        if (now >= nextClock) {
            m_model->clockTick();
            nextClock = std::max(nextClock + kClockPeriod, now);
        }
        if (!m_afterWarmUp && now >= warmUpAt) {
            m_afterWarmUp = sampleResources();
        }
        // Reports and the warm-up sample wake with whichever deadline comes first, so with a 20 ms
        // refresh they run at most one refresh period late.
        if (now >= nextReport) {
            report(now, false);
            nextReport += m_options.reportEvery;
        }
        std::this_thread::sleep_until(std::min({nextRefresh, nextClock, m_phaseEnd, end}));
    }
    // Faults are switched off before the end sample and the disconnect.
    applyPhase(m_sim, FaultKind::None, m_answerTimeout);
    // Sampled before the file is read, so reading the database does not count as growth.
    m_atEnd = sampleResources();
    if (m_core->connected()) {
        m_core->connection().OnConnect(); // disconnect: the logger ends its run
    }
    const Clock::time_point stopped = Clock::now();
    // The file is read only after the disconnect has ended the logger's run.
    m_fileRows = rowsInFile();
    checkLoggedValues();
    report(stopped, true);
    return verdict() ? 0 : 1;
}

} // namespace

// The exit code of the whole program: 0 when passed, 1 when failed, 2 when it could not start.
int runSoak(const SoakOptions& options) {
    Soak soak(options);
    return soak.run();
}

} // namespace kv840::soak
