// The core against the simulator over real lum_io links. lum_io keeps one
// link per process, so these tests never overlap (see CMakeLists.txt).
#include "connection_manager.h"
#include "kv840sim/simulator.h"
#include "lum_io.h"
#include "panel_model.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv840 {
namespace {

using namespace std::chrono_literals;
using kv840::test::waitFor;

// Passes reads on to lum_io and counts them per register.
class CountingReader final : public ModbusReader {
public:
    // Counts the read under the mutex before forwarding it, so a read that fails still counts. The
    // mutex matters because the poller may call this on a worker thread while the test thread
    // calls readsOf.
    int read03(uint32_t address, uint32_t reg, uint32_t count, uint8_t* buffer,
               uint32_t size) override {
        {
            std::lock_guard lock(mutex);
            ++reads[reg];
        }
        return MODBUS_Read03(address, reg, count, buffer, size);
    }
    int resync() override { return MODBUS_Resync(); }
    uint32_t resyncCount() override { return MODBUS_GetResyncCount(); }
    // operator[] inserts a zero count for a register that was never read, so this returns 0 for
    // it.
    int readsOf(uint32_t reg) {
        std::lock_guard lock(mutex);
        return reads[reg];
    }
    std::mutex mutex;
    std::map<uint32_t, int> reads;
};

// Shared base: a TCP simulator on a local port with its thermal model stopped, so registers keep
// the values the tests set. Settings point at it, with a 100 ms Modbus time-out.
class LinkTest : public ::testing::Test {
protected:
    kv840sim::Simulator sim;
    test::EnglishTexts english;
    CAppSettings settings;

    void SetUp() override {
        ASSERT_TRUE(sim.startTcp()) << sim.lastError();
        sim.setThermalModelRunning(false);
        settings.setDefaults();
        settings.com_name = "TCP/IP";
        settings.tcp_adr = "127.0.0.1";
        settings.tcp_port = sim.tcpPort();
        settings.modbus_timeout = 100;
    }
    // Closes the default TCP link and resets the I/O mode, so the next test starts with no link
    // open.
    void TearDown() override {
        TCP_Close();
        DLL_SetIOMode(0);
    }
    // For tests that drive the link themselves rather than through ConnectionManager. The time-out
    // is set before opening, so the first read already uses it.
    void openLink() {
        DLL_SetIOTimeout(static_cast<LUM_DWORD>(settings.modbus_timeout));
        const std::wstring address = L"127.0.0.1";
        ASSERT_EQ(TCP_Open(address.c_str(), sim.tcpPort()), 0);
    }
};

// A PollLoop reading through the counting reader on the real clock, so tests can count the reads
// of each register.
class PollerLinkTest : public LinkTest {
protected:
    CountingReader reader;
    PollTable table;
    PollStatus status;
    PollLoop loop{table, status, reader, SystemClock::instance()};
};

TEST_F(PollerLinkTest, FirstThreePassesReadEverythingLaterPassesSkipSlowRegisters) {
    openLink();
    // 0xFF9C is -100 as a signed 16-bit value, which the table must then show for temperature(1).
    sim.setReg(4, 0xFF9C);
    sim.setReg(31, 2);
    sim.setReg(32, 150);
    // Device address 1 and 3 retries; the next test passes settings.modbus_responce in the same
    // place.
    loop.reset({1, 3});
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(loop.runPass());
    }
    // The first three passes are full: every table register is read once in each.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(reader.readsOf(static_cast<uint32_t>(table.entry(i).reg)), 3) << i;
    }
    EXPECT_EQ(table.value(poll::temperature(1)), -100);
    EXPECT_EQ(table.value(poll::channelUse(1)), 2);
    EXPECT_EQ(table.value(poll::setpoint(1)), 150);
    EXPECT_EQ(status.linkResult.load(), kLinkOk);
    // Passes 4 to 6 read with masks 4, 6 and 7.
    for (int pass = 3; pass < 6; ++pass) {
        ASSERT_TRUE(loop.runPass());
    }
    // Registers 2 and 7 are read in all six passes. 31 and 74 miss pass 4 (mask 4) and reach 5.
    // The slow registers appear only in pass 6 (mask 7) and reach 4.
    EXPECT_EQ(reader.readsOf(2), 6);
    EXPECT_EQ(reader.readsOf(7), 6);
    EXPECT_EQ(reader.readsOf(31), 5);
    EXPECT_EQ(reader.readsOf(74), 5);
    for (uint32_t slow : {8u, 9u, 10u, 11u, 27u}) {
        EXPECT_EQ(reader.readsOf(slow), 4) << slow;
    }
    EXPECT_EQ(reader.readsOf(0), 6) << "one check of registers 0 and 1 per pass";
    // Expected requests: 19 table reads in each of the three full passes, then 6, 14 and 19 for
    // masks 4, 6 and 7, plus six per-pass checks of register 0. That gives 57 + 6 + 14 + 19 + 6 =
    // 102.
    EXPECT_EQ(sim.requestsAnswered(), 19u * 3 + 6 + 14 + 19 + 6);
}

TEST_F(PollerLinkTest, ValueSurvivesRetriesThenBecomesZero) {
    openLink();
    settings.modbus_responce = 3;
    // Register 5 is temperature(2); 0x03E7 is 999.
    sim.setReg(5, 0x03E7);
    loop.reset({1, settings.modbus_responce});
    loop.runPass();
    EXPECT_EQ(table.value(poll::temperature(2)), 999);
    // Every request now gets an exception answer: a failed read, at once.
    sim.setForcedException(4);
    // With 3 retries the stored value survives three failed passes, while the link is already
    // reported as failed; the fourth failure zeroes it.
    for (int failure = 1; failure <= 3; ++failure) {
        loop.runPass();
        EXPECT_EQ(table.value(poll::temperature(2)), 999) << failure;
    }
    EXPECT_EQ(status.linkResult.load(), kLinkFailed);
    loop.runPass();
    EXPECT_EQ(table.value(poll::temperature(2)), 0);
    // Once the device answers again, one good pass restores both the value and the link state.
    sim.setForcedException(0);
    loop.runPass();
    EXPECT_EQ(table.value(poll::temperature(2)), 999);
    EXPECT_EQ(status.linkResult.load(), kLinkOk);
}

TEST_F(PollerLinkTest, ThreadReportsRateDropsItWithoutAnswersAndStopsPromptly) {
    openLink();
    WorkerSlot slot;
    // The worker runs the loop with address 1 and 3 retries until it is stopped; a pollRate above
    // 0 shows that passes are completing.
    ASSERT_TRUE(startWorker(slot, [this](WorkerSlot& self) { loop.run(self, {1, 3}); }));
    EXPECT_TRUE(waitFor([this] { return status.pollRate.load() > 0.0f; }));
    EXPECT_EQ(slot.running(), 1);
    sim.setSilent(true);
    // A full second without a good read, then the next check reports 0.
    EXPECT_TRUE(waitFor([this] { return status.pollRate.load() == 0.0f; }, 8000ms));
    EXPECT_EQ(status.linkResult.load(), kLinkFailed);
    // Stopping waits for at most the read in progress (100 ms time-out).
    const auto begin = std::chrono::steady_clock::now();
    stopWorker(slot);
    // 2 s leaves ample room over the single 100 ms read that may be in progress.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2000ms);
    // Stopping also clears the slot's handle and running flag.
    EXPECT_FALSE(slot.hasHandle());
    EXPECT_EQ(slot.running(), 0);
}

// A ConnectionManager over the simulator. A recording observer captures its states, pauses,
// messages and questions, and the test checks the LiveState and worker slots it fills.
class ConnectionTest : public LinkTest {
protected:
    LiveState live;
    WorkerSlots workers;
    test::RecordingObserver observer;
    // Before the connection: it must go first.
    test::RecordingSink sink;
    std::unique_ptr<ConnectionManager> connection;

    // The base SetUp runs first, so the settings already hold the simulator's port when the
    // manager is built.
    void SetUp() override {
        LinkTest::SetUp();
        connection =
            std::make_unique<ConnectionManager>(settings, english.texts, live, workers, &observer);
        connection->subscribe([this](const ConnectionState& state) { observer.state(state); });
        observer.take(); // the state told at subscribing
    }
    void TearDown() override {
        // The manager is destroyed before the base TearDown closes the default links.
        connection.reset();
        LinkTest::TearDown();
    }
};

struct FirmwareCase {
    uint16_t firmware;
    int result;
};

class IdentifyFirmwareTest : public ConnectionTest,
                             public ::testing::WithParamInterface<FirmwareCase> {};

// Firmware from 50 to 59 is accepted, and device id 2 and the firmware reach LiveState only on
// success. A rejected answer still ends its attempt after one read, so a rejection costs five
// requests instead of one.
TEST_P(IdentifyFirmwareTest, AcceptsFiftyToFiftyNine) {
    openLink();
    sim.setFirmware(GetParam().firmware);
    EXPECT_EQ(connection->IdentifyDevice(), GetParam().result);
    EXPECT_EQ(live.deviceId.load(), GetParam().result == 0 ? 2 : 0);
    EXPECT_EQ(live.firmware.load(), GetParam().result == 0 ? GetParam().firmware : 0);
    // A wrong answer ends each attempt after its one read.
    EXPECT_EQ(sim.requestsAnswered(), GetParam().result == 0 ? 1u : 5u);
}

// The cases straddle both edges of the accepted range.
INSTANTIATE_TEST_SUITE_P(Versions, IdentifyFirmwareTest,
                         ::testing::Values(FirmwareCase{49, -1}, FirmwareCase{50, 0},
                                           FirmwareCase{59, 0}, FirmwareCase{60, -1}));

// Even with 3 retries the count stays at 5, so retries are not spent on answers that arrive but
// name the wrong device.
TEST_F(ConnectionTest, WrongDeviceIdFailsAfterFiveSingleReads) {
    openLink();
    sim.setDeviceId(3);
    settings.modbus_responce = 3;
    EXPECT_EQ(connection->IdentifyDevice(), -1);
    EXPECT_EQ(sim.requestsAnswered(), 5u);
    EXPECT_EQ(live.deviceId.load(), 0);
}

// With no answers, each of the five attempts spends its retries on reads. 0 and 1 retries both
// give 5 frames, one per attempt, 2 gives 10 and 3 gives 15. The 30 ms time-out keeps these 35
// timed-out reads short.
TEST_F(ConnectionTest, SilentDeviceCostsFiveAttemptsOfRetryReads) {
    openLink();
    sim.setSilent(true);
    settings.modbus_timeout = 30;
    DLL_SetIOTimeout(30);
    const std::pair<int32_t, uint64_t> cases[] = {{0, 5}, {1, 5}, {2, 10}, {3, 15}};
    uint64_t before = 0;
    for (const auto& [retries, reads] : cases) {
        settings.modbus_responce = retries;
        EXPECT_EQ(connection->IdentifyDevice(), -1);
        // Counted as frames the simulator received since the previous case, because a silent
        // device answers none.
        EXPECT_EQ(sim.framesReceived() - before, reads) << "retries " << retries;
        before = sim.framesReceived();
    }
    EXPECT_EQ(sim.requestsAnswered(), 0u);
}

TEST_F(ConnectionTest, ConnectAndDisconnectPublishTheirStatesInOrder) {
    // Register 31 switches channel 1 on and register 4 sets temperature(1) to 25, which the poller
    // must bring into the live table.
    sim.setReg(31, 1);
    sim.setReg(4, 25);
    connection->addSink(sink);
    // OnConnect toggles: this call connects, and the next one below disconnects.
    ASSERT_NO_FATAL_FAILURE(connection->OnConnect());
    EXPECT_EQ(observer.take(), (std::vector<std::string>{
                                   "state connecting Link / Open port...",
                                   "pause 500",
                                   "state connecting Link / Find device...",
                                   "pause 500",
                                   "state connected polling",
                               }));
    ASSERT_TRUE(connection->connected());
    EXPECT_EQ(connection->state().phase, ConnectionPhase::Connected);
    EXPECT_EQ(live.deviceId.load(), 2);
    EXPECT_EQ(live.firmware.load(), 55);
    EXPECT_EQ(workers.poller.running(), 1);
    EXPECT_EQ(sink.started.load(), 1);
    EXPECT_EQ(TCP_IsOpen(), 1);
    EXPECT_TRUE(waitFor([this] { return live.pollTable.value(poll::temperature(1)) == 25; }));
    EXPECT_EQ(live.pollStatus.linkResult.load(), kLinkOk);

    // A window that uses the link is open when disconnecting; it closes itself
    // a moment after it sees the disconnect, and the link waits for it.
    workers.loadManagement.setHandle(42);
    workers.loadManagement.setRunning(1);
    int pausesWhileOpen = 0;
    // The disconnecting state arms a count of two pauses. The second pause after it is the first
    // 100 ms wait for windows; there the window ends, and the link must still be open.
    observer.onState = [&](const ConnectionState& state) {
        if (state.phase == ConnectionPhase::Disconnecting) {
            pausesWhileOpen = 2;
        }
    };
    observer.onPause = [&] {
        if (pausesWhileOpen > 0 && --pausesWhileOpen == 0) {
            EXPECT_EQ(TCP_IsOpen(), 1) << "the link closed under an open window";
            workers.loadManagement.markEnded();
        }
    };
    connection->OnConnect();
    // After the 500 ms pause, one 100 ms step finds the window ended; then a 1000 ms pause comes
    // before idle.
    EXPECT_EQ(observer.take(), (std::vector<std::string>{
                                   "state disconnecting Link / Close port...",
                                   "pause 500",
                                   "pause 100",
                                   "pause 1000",
                                   "state idle",
                               }));
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(sink.stopped.load(), 1);
    EXPECT_EQ(TCP_IsOpen(), 0);
    // Every slot, including the fake window's, is cleared, and the link state, live table and
    // event mask are reset.
    for (WorkerSlot* slot : {&workers.poller, &workers.loadManagement}) {
        EXPECT_FALSE(slot->hasHandle());
        EXPECT_EQ(slot->running(), 0);
    }
    EXPECT_EQ(live.pollStatus.linkResult.load(), kLinkIdle);
    EXPECT_EQ(live.pollTable.value(poll::temperature(1)), 0);
    EXPECT_EQ(live.eventMask.load(), 0u);
}

TEST_F(ConnectionTest, WindowThatDoesNotCloseHoldsTheLinkForFiveSecondsAtMost) {
    // Here the window never ends. The disconnect makes all kWindowCloseSteps waits of 100 ms, then
    // clears the slot's handle and closes the link anyway.
    connection->OnConnect();
    ASSERT_TRUE(connection->connected());
    workers.deviceParameters.setHandle(7);
    workers.deviceParameters.setRunning(1);
    observer.take();
    connection->OnConnect();
    const auto calls = observer.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pause 100"),
              ConnectionManager::kWindowCloseSteps);
    EXPECT_EQ(calls.back(), "state idle");
    EXPECT_FALSE(workers.deviceParameters.hasHandle());
    EXPECT_EQ(TCP_IsOpen(), 0);
}

TEST_F(ConnectionTest, RefusedTcpPortShowsErrorAndEndsIdle) {
    // A port that was just free: nobody listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    settings.tcp_port = ntohs(address.sin_port);

    EXPECT_FALSE(connection->connect());
    // The failure is reported as a message, then the usual disconnect runs. With no window open
    // there is no 100 ms step.
    EXPECT_EQ(observer.take(), (std::vector<std::string>{
                                   "state connecting Link / Open port...",
                                   "pause 500",
                                   "message Error / Error connect IP. (error)",
                                   "state disconnecting Link / Close port...",
                                   "pause 500",
                                   "pause 1000",
                                   "state idle",
                               }));
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_FALSE(workers.poller.hasHandle());
    EXPECT_EQ(live.deviceId.load(), 0);
}

TEST_F(ConnectionTest, UnsupportedFirmwareShowsIdentificationErrorAndCloses) {
    sim.setFirmware(60);
    connection->addSink(sink);
    connection->OnConnect();
    const auto calls = observer.take();
    // Entries 0 to 3 are the open and find states with their pauses, so the identification error
    // comes fifth and the disconnect right after it.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[4], "message Error / " + english.texts.text(row::kErrorIdentify).toStdString() +
                            " (error)");
    EXPECT_EQ(calls[5], "state disconnecting Link / Close port...");
    EXPECT_EQ(calls.back(), "state idle");
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_FALSE(workers.poller.hasHandle());
    // The sink is not started for a device that failed identification.
    EXPECT_EQ(sink.started.load(), 0);
}

TEST_F(ConnectionTest, SinkIsStartedFedWithEachPassAndStoppedWithTheConnection) {
    // Temperature 35 over setpoint 30 on the enabled channel 1 must raise setpointExceeded(1), bit
    // 3 = 8.
    sim.setReg(31, 1);  // channel 1 on
    sim.setReg(32, 30); // its setpoint
    sim.setReg(4, 35);  // above it
    connection->addSink(sink);
    // What the sink can still see as it stops: the last row of a logger.
    std::atomic<int32_t> idAtStop{-1};
    std::atomic<uint32_t> maskAtStop{0};
    // Runs as the sink stops. It must still see device id 2 and the event bit, so the sink stops
    // before the live state is cleared.
    sink.onStop = [&] {
        idAtStop = live.deviceId.load();
        maskAtStop = live.eventMask.load();
    };
    ASSERT_TRUE(connection->connect());
    EXPECT_EQ(sink.started.load(), 1);
    // Nothing refreshes a display here: the event comes from the poller.
    ASSERT_TRUE(waitFor([this] {
        const auto samples = sink.taken();
        return !samples.empty() && samples.back().tableRead;
    }));
    const std::vector<LiveSample> samples = sink.taken();
    // Pass numbers run 1, 2, 3 and on with no gap.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].pass, i + 1) << "one sample per pass, none skipped";
    }
    const LiveSample& last = samples.back();
    EXPECT_EQ(last.deviceAddress, 1u);
    EXPECT_EQ(last.deviceId, 2);
    EXPECT_EQ(last.firmware, 55);
    EXPECT_EQ(last.linkResult, kLinkOk);
    EXPECT_EQ(last.values[poll::temperature(1)], 35);
    EXPECT_EQ(last.values[poll::setpoint(1)], 30);
    EXPECT_EQ(last.eventMask, event::setpointExceeded(1));
    EXPECT_EQ(live.eventMask.load(), event::setpointExceeded(1));

    connection->disconnect();
    EXPECT_EQ(sink.stopped.load(), 1);
    EXPECT_EQ(idAtStop.load(), 2);
    EXPECT_EQ(maskAtStop.load(), event::setpointExceeded(1));
    EXPECT_EQ(live.deviceId.load(), 0);
    const std::size_t after = sink.count();
    // A sample arriving within 50 ms of the stop would show the poller still feeding a stopped
    // sink.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.count(), after) << "a sample after the sink was stopped";

    // The next connection starts it again, from the first pass.
    ASSERT_TRUE(connection->connect());
    EXPECT_EQ(sink.started.load(), 2);
    ASSERT_TRUE(waitFor([this, after] { return sink.count() > after; }));
    // Pass numbering restarts at 1 with the new connection.
    EXPECT_EQ(sink.taken()[after].pass, 1u);
}

TEST_F(ConnectionTest, LinkWithoutPollerStartsNothingAndLeavesTheLinkToTheCaller) {
    connection->addSink(sink);
    // ConnectOptions{false} connects and identifies without starting the poller, so the state
    // lacks "polling" and no sink is started.
    ASSERT_TRUE(connection->connect(ConnectOptions{false}));
    EXPECT_EQ(observer.take().back(), "state connected");
    EXPECT_FALSE(connection->state().polling);
    EXPECT_FALSE(workers.poller.hasHandle());
    EXPECT_EQ(sink.started.load(), 0);
    EXPECT_EQ(live.deviceId.load(), 2);
    // Only the identification has asked the device anything.
    std::this_thread::sleep_for(100ms);
    // After 100 ms only the identification request has been answered. The link stays open for the
    // caller: a direct MODBUS_Read03 of one register returns its 2 bytes.
    EXPECT_EQ(sim.requestsAnswered(), 1u);
    std::array<uint8_t, 2> value{};
    EXPECT_EQ(MODBUS_Read03(1, 4, 1, value.data(), 2), 2);

    connection->disconnect();
    // The sink was never started, so disconnecting does not stop it.
    EXPECT_EQ(sink.stopped.load(), 0);
    EXPECT_EQ(observer.take().back(), "state idle");
    EXPECT_EQ(TCP_IsOpen(), 0);
}

TEST_F(ConnectionTest, SinkThatCannotStartFailsTheConnection) {
    // A local sink that refuses to start, shadowing the fixture's one.
    test::RecordingSink sink;
    sink.startOk = false;
    connection->addSink(sink);
    connection->OnConnect();
    const auto calls = observer.take();
    // The refusal shows as "Error thread run.", and the connection ends with no poller handle and
    // the link closed.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "message Error / Error thread run. (error)"),
              calls.end());
    EXPECT_FALSE(connection->connected());
    EXPECT_FALSE(workers.poller.hasHandle());
    EXPECT_EQ(TCP_IsOpen(), 0);
}

TEST_F(ConnectionTest, ClosingWhileConnectedAsksAndNoKeepsTheConnection) {
    connection->OnConnect();
    ASSERT_TRUE(connection->connected());
    observer.take();
    // Every Yes/No question gets No, so ConfirmClose returns false after asking exactly once and
    // keeps the connection.
    observer.standing[PromptButtons::YesNo] = PromptAnswer::No;
    EXPECT_FALSE(connection->ConfirmClose());
    EXPECT_TRUE(connection->connected());
    const auto asked = observer.take();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "ask Warning / " +
                            english.texts.text(row::kExitWhileConnected).toStdString() + " [No]");
    // With Yes, it disconnects and returns true.
    observer.standing[PromptButtons::YesNo] = PromptAnswer::Yes;
    EXPECT_TRUE(connection->ConfirmClose());
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(TCP_IsOpen(), 0);
}

TEST_F(ConnectionTest, UdpTransportConnectsToo) {
    // A UDP server is started beside the TCP one from SetUp. The port name "UDP/IP" selects it at
    // the UDP port, and the second OnConnect closes it.
    ASSERT_TRUE(sim.startUdp()) << sim.lastError();
    settings.com_name = "UDP/IP";
    settings.tcp_port = sim.udpPort();
    connection->OnConnect();
    ASSERT_TRUE(connection->connected());
    EXPECT_EQ(UDP_IsOpen(), 1);
    connection->OnConnect();
    EXPECT_EQ(UDP_IsOpen(), 0);
}

TEST_F(ConnectionTest, SerialPortThatCannotOpenShowsItsError) {
    // A serial device path that does not exist: the open fails with the COM-open text, and no
    // serial link stays open.
    settings.com_name = "/nonexistent/kv840-port";
    connection->OnConnect();
    const auto calls = observer.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "message Error / Error open COM port. (error)"),
              calls.end());
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(COM_IsOpen(), 0);
}

// The guarantee the panel gives: a value shown or logged is the value of its
// own register, even when the device holds an answer back past the time-out,
// directly or behind a converter that forwards the late answer to the new
// connection or port, and the poller is back to full passes soon after.
enum class LinkKind { Tcp, Udp, Serial };

struct PollHoldCase {
    LinkKind link;
    bool converter;
    // With the 300 ms time-out used below, 150 holds an answer for 450 ms and 400 holds it for
    // 1200 ms.
    int percentOfTimeout; // how late the held answer is
};

// Builds names such as TcpConverter_Hold250 or Serial_Hold400.
std::string pollHoldName(const ::testing::TestParamInfo<PollHoldCase>& info) {
    const PollHoldCase& c = info.param;
    const char* link = c.link == LinkKind::Tcp ? "Tcp" : c.link == LinkKind::Udp ? "Udp" : "Serial";
    return std::string(link) + (c.converter ? "Converter" : "") + "_Hold" +
           std::to_string(c.percentOfTimeout);
}

class PollerLateAnswerTest : public ::testing::TestWithParam<PollHoldCase> {
protected:
    // Closes the serial and TCP links, stops the simulator and removes the pty link path if one
    // was made.
    void TearDown() override {
        COM_Close();
        TCP_Close();
        sim.stop();
        if (!ptyLink.empty()) {
            ::unlink(ptyLink.c_str());
        }
    }
    void open(const PollHoldCase& c) {
        // Converter mode is set before the transport starts.
        sim.setConverterMode(c.converter);
        switch (c.link) {
        case LinkKind::Tcp:
            ASSERT_TRUE(sim.startTcp()) << sim.lastError();
            ASSERT_EQ(TCP_Open(L"127.0.0.1", sim.tcpPort()), 0);
            break;
        case LinkKind::Udp:
            ASSERT_TRUE(sim.startUdp()) << sim.lastError();
            ASSERT_EQ(UDP_Open(L"127.0.0.1", sim.udpPort()), 0);
            break;
        case LinkKind::Serial: {
            // The pty link lives in the test temp directory, with the process id in its name, so
            // parallel test processes do not collide.
            ptyLink = ::testing::TempDir() + "kv840-poll-late-" + std::to_string(::getpid());
            ASSERT_TRUE(sim.startPty(ptyLink)) << sim.lastError();
            const std::wstring name(ptyLink.begin(), ptyLink.end());
            ASSERT_EQ(COM_Open(name.c_str()), 0);
            ASSERT_EQ(COM_Setup(2, 3, 0, 2), 0);
            break;
        }
        }
    }
    // Entries whose value is not that of their register (0 = not read yet).
    std::vector<int32_t> wrongEntries() const {
        std::vector<int32_t> wrong;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const int32_t value = table.value(i);
            // The check expects each register to hold 1000 + its number after
            // setDistinctRegisters, so any other nonzero value came from another register's
            // answer.
            if (value != 0 && value != 1000 + table.entry(i).reg) {
                wrong.push_back(table.entry(i).reg);
            }
        }
        return wrong;
    }

    kv840sim::Simulator sim;
    std::string ptyLink;
    CountingReader reader;
    PollTable table;
    PollStatus status;
    PollLoop loop{table, status, reader, SystemClock::instance()};
};

TEST_P(PollerLateAnswerTest, NoValueOfAnotherRegisterIsEverStoredAndFullPassesReturn) {
    const PollHoldCase c = GetParam();
    constexpr LUM_DWORD kTimeoutMs = 300;
    constexpr int kPasses = 12;
    constexpr int kFewPasses = 4; // passes after the held answer that may come up short

    sim.setDistinctRegisters();
    ASSERT_NO_FATAL_FAILURE(open(c));
    DLL_SetIOTimeout(kTimeoutMs);
    // Counted in answers from here: a read in the middle of the second pass.
    sim.setHoldBack(std::chrono::milliseconds(kTimeoutMs * c.percentOfTimeout / 100), 30);
    loop.reset({1, 3, 2, 55});

    std::vector<bool> full; // every value of the pass stored
    std::string notStored;  // pass:register of each value a pass did not store
    for (int pass = 0; pass < kPasses; ++pass) {
        // Read before the pass runs, so it names the classes this pass should store.
        const int32_t mask = loop.mask();
        // Emptied, so that what the pass stores shows.
        table.clear();
        ASSERT_TRUE(loop.runPass());
        EXPECT_EQ(wrongEntries(), std::vector<int32_t>{}) << "after pass " << pass + 1;
        full.push_back(true);
        for (std::size_t i = 0; i < table.size(); ++i) {
            // An entry counts as missing only if its class is in this pass's mask and it is still
            // 0 after the pass.
            if ((table.entry(i).cls & mask) != 0 && table.value(i) == 0) {
                full.back() = false;
                notStored +=
                    " " + std::to_string(pass + 1) + ":" + std::to_string(table.entry(i).reg);
            }
        }
    }
    // Puts the out-of-step count into the test report.
    RecordProperty("out_of_step_passes", static_cast<int>(status.outOfStep.load()));
    // full[1] is pass 2, the pass that meets the held answer.
    EXPECT_FALSE(full[1]) << "the held answer did not disturb the poller";
    // Recovered: two full passes in a row, soon after the held one (a later
    // short pass may be the shared machine's doing).
    int recovered = 2;
    // Finds the first index from 2 where two passes in a row are full. For example, short passes 3
    // and 4 followed by full passes 5 and 6 stop it at 4. If no such pair exists, it ends at 11,
    // over the limit of 6.
    while (recovered + 1 < kPasses && !(full[recovered] && full[recovered + 1])) {
        ++recovered;
    }
    EXPECT_LE(recovered, 2 + kFewPasses)
        << "the poller did not recover; not stored:" << notStored << "; out of step "
        << status.outOfStep.load() << ", link resyncs " << MODBUS_GetResyncCount();
}

// Twelve cases over TCP, UDP and serial, with and without a converter, holding answers from 150 to
// 400 percent of the time-out.
INSTANTIATE_TEST_SUITE_P(
    Links, PollerLateAnswerTest,
    ::testing::Values(
        PollHoldCase{LinkKind::Tcp, false, 150}, PollHoldCase{LinkKind::Tcp, false, 400},
        PollHoldCase{LinkKind::Tcp, true, 150}, PollHoldCase{LinkKind::Tcp, true, 250},
        PollHoldCase{LinkKind::Tcp, true, 400}, PollHoldCase{LinkKind::Udp, false, 250},
        PollHoldCase{LinkKind::Udp, true, 150}, PollHoldCase{LinkKind::Udp, true, 250},
        PollHoldCase{LinkKind::Udp, true, 400}, PollHoldCase{LinkKind::Serial, false, 150},
        PollHoldCase{LinkKind::Serial, false, 250}, PollHoldCase{LinkKind::Serial, false, 400}),
    pollHoldName);

// Links with a lum_io context of their own: two at once, each from its own
// thread, beside the default link of the thread that made them.
TEST(OwnContextLinkTest, TwoLinksReadTheirOwnDevicesAndAbortCutsAWait) {
    kv840sim::Simulator sims[2];
    LumIoLink links[2] = {LumIoLink(LumIoLink::Context::Own), LumIoLink(LumIoLink::Context::Own)};
    for (int i = 0; i < 2; ++i) {
        sims[i].setThermalModelRunning(false);
        // Register 40 holds 500 on the first simulator and 501 on the second, so a read from the
        // wrong device shows.
        sims[i].setReg(40, static_cast<uint16_t>(500 + i));
        ASSERT_TRUE(sims[i].startTcp()) << sims[i].lastError();
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            LinkOptions options;
            options.portName = "TCP/IP";
            options.address = "127.0.0.1";
            options.port = sims[i].tcpPort();
            // A long time-out, so a quick end to a read later can only come from abort.
            options.timeoutMs = 3000;
            if (!links[i].open(options).ok()) {
                ++wrong;
                return;
            }
            for (int round = 0; round < 30; ++round) {
                uint8_t buffer[4] = {};
                if (links[i].read03(1, 40, 1, buffer, sizeof buffer) != 2 ||
                    device::signed16(buffer[0], buffer[1]) != 500 + i) {
                    ++wrong;
                }
            }
            // The thread is back on the default link after every call.
            if (LINK_Selected() != 0) {
                ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // The two links left the default link alone, and it stays closed.
    EXPECT_EQ(TCP_IsOpen(), 0) << "the default link was left alone";

    // A silent device and a long time-out: only abort() ends the read in time.
    sims[1].setSilent(true);
    std::atomic<int> result{0};
    std::thread reader([&] {
        uint8_t buffer[4] = {};
        result = links[1].read03(1, 40, 1, buffer, sizeof buffer);
    });
    // The 200 ms sleep lets the read start waiting before the abort.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    links[1].abort();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The aborted read returns LUM_ERR_CLOSED, and the link stays closed: later reads, writes and
    // even open fail on it.
    EXPECT_EQ(result.load(), LUM_ERR_CLOSED);
    uint8_t buffer[4] = {};
    EXPECT_EQ(links[1].read03(1, 40, 1, buffer, sizeof buffer), LUM_ERR_CLOSED);
    EXPECT_EQ(links[1].write06(1, 40, 7), LUM_ERR_CLOSED);
    EXPECT_FALSE(links[1].open(LinkOptions{}).ok());
    // The other link is untouched.
    EXPECT_EQ(links[0].read03(1, 40, 1, buffer, sizeof buffer), 2);
    EXPECT_EQ(device::signed16(buffer[0], buffer[1]), 500);
    links[0].close();
}

} // namespace
} // namespace kv840
