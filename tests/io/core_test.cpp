// The library's logic below the C interface, on private link states: ticket
// order across the counter wrap, request dispatch by mode and table, the
// deadline arithmetic, the socket receive buffer and the port name mapping.
#include "io_state.h"
#include "lum_io.h"
#include "serial.h"
#include "sockets.h"
#include "tick_count.h"
#include "tickets.h"
#include "wide_text.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lumio::IoState;
using lumio::TicketQueue;

// Preset sets both the next ticket and the one being served. Numbers run from 0 to kLastTicket and
// then wrap to 0, so three takes from 29999 give 29999, kLastTicket and 0, and leave the next
// ticket at 1.
TEST(TicketQueue, TicketAfterTheWrapWaitsForTheOneBeforeIt) {
    TicketQueue queue;
    queue.Preset(29999, 29999);
    const TicketQueue::Ticket first = queue.Take();
    const TicketQueue::Ticket last = queue.Take();
    const TicketQueue::Ticket wrapped = queue.Take();
    EXPECT_EQ(first.number, 29999);
    EXPECT_EQ(last.number, TicketQueue::kLastTicket);
    EXPECT_EQ(wrapped.number, 0);
    EXPECT_EQ(queue.NextTicket(), 1);

    std::mutex orderLock;
    std::vector<std::int32_t> order;
    // Each worker waits for its own ticket, records the number it served, then passes the turn on.
    const auto serve = [&](TicketQueue::Ticket ticket) {
        ASSERT_TRUE(queue.WaitTurn(ticket));
        {
            std::lock_guard lock(orderLock);
            order.push_back(ticket.number);
        }
        queue.Advance(ticket);
    };
    // The main thread holds the first ticket's turn, so neither worker can run until it calls
    // Advance.
    ASSERT_TRUE(queue.WaitTurn(first));
    // Started in reverse order: only the tickets may decide who goes first.
    std::thread afterWrap(serve, wrapped);
    std::thread beforeWrap(serve, last);
    // Give a wrongly ordered queue (one comparing "serving >= ticket") the
    // chance to let ticket 0 through while 29999 is still being served.
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard lock(orderLock);
        EXPECT_TRUE(order.empty());
    }
    // Releasing ticket 29999 must let kLastTicket run before 0. After both finish, the serving
    // counter has wrapped to 1.
    queue.Advance(first);
    afterWrap.join();
    beforeWrap.join();
    EXPECT_EQ(order, (std::vector<std::int32_t>{TicketQueue::kLastTicket, 0}));
    EXPECT_EQ(queue.NowServing(), 1);
}

TEST(TicketQueue, ResetReleasesOldTicketsAndIgnoresTheirAdvance) {
    TicketQueue queue;
    queue.Preset(17, 17);
    const TicketQueue::Ticket running = queue.Take(); // 17
    ASSERT_TRUE(queue.WaitTurn(running));
    const TicketQueue::Ticket waiting = queue.Take(); // 18
    // Starts as true, so only an explicit false from WaitTurn can pass the check after the join.
    bool waiterServed = true;
    std::thread waiter([&] { waiterServed = queue.WaitTurn(waiting); });

    queue.Reset(); // the link closes while 17 runs and 18 waits
    waiter.join();
    EXPECT_FALSE(waiterServed) << "a ticket of the old generation is never served";
    EXPECT_EQ(queue.NextTicket(), 0);
    EXPECT_EQ(queue.NowServing(), 0);

    // The new generation starts at 0; the old turn ending meanwhile must not
    // move its counter, or ticket 1 would be skipped and 0 run twice.
    const TicketQueue::Ticket fresh = queue.Take();
    EXPECT_EQ(fresh.number, 0);
    ASSERT_TRUE(queue.WaitTurn(fresh));
    // Advance with a ticket from before the Reset is ignored, so the counter stays at 0 and the
    // new ticket 0 keeps its turn.
    queue.Advance(running);
    EXPECT_EQ(queue.NowServing(), 0);
    const TicketQueue::Ticket next = queue.Take();
    queue.Advance(fresh);
    EXPECT_TRUE(queue.WaitTurn(next));
    EXPECT_EQ(queue.NowServing(), 1);
}

// Start tick, time-out in ms, current tick, and the expected DeadlineReached and RemainingMs
// results.
struct DeadlineCase {
    std::uint32_t start;
    std::uint32_t timeout;
    std::uint32_t now;
    bool reached;
    std::uint32_t remaining;
};

// The results follow from the unsigned difference now − start compared with the time-out. From
// 0xFFFFFFF0, at 0x10 the elapsed time is 0x20 = 32, leaving 68; at 0x54 it is 0x64 = 100, so the
// deadline is reached. A time-out of 0 is reached at once.
TEST(Deadline, ComparesElapsedTimeAcrossTheCounterWrap) {
    const DeadlineCase cases[] = {
        {1000, 100, 1000, false, 100},
        {1000, 100, 1099, false, 1},
        {1000, 100, 1100, true, 0},
        {1000, 100, 5000, true, 0},
        {1000, 0, 1000, true, 0},
        // The deadline lies past the wrap of the 32-bit counter.
        {0xFFFFFFF0U, 100, 0xFFFFFFFFU, false, 85},
        {0xFFFFFFF0U, 100, 0x00000010U, false, 68},
        {0xFFFFFFF0U, 100, 0x00000054U, true, 0},
        // Time-outs beyond half the counter range still work.
        {5, 0xF0000000U, 0x80000000U, false, 0xF0000000U - (0x80000000U - 5)},
    };
    for (const DeadlineCase& c : cases) {
        EXPECT_EQ(lumio::DeadlineReached(c.start, c.timeout, c.now), c.reached)
            << c.start << " + " << c.timeout << " at " << c.now;
        EXPECT_EQ(lumio::RemainingMs(c.start, c.timeout, c.now), c.remaining)
            << c.start << " + " << c.timeout << " at " << c.now;
    }
}

// Fill may rise to 511 but not to 512. For example, 411 + 100 gives 511 and stays in place, while
// 412 + 100 would give 512, so the chunk is written again from index 0 and fill becomes 100.
// Likewise 511 + 1 starts over, with fill 1.
TEST(ReceiveBuffer, StartsOverWhenAnArrivalWouldReachTheEnd) {
    struct Case {
        std::uint32_t fill;
        std::size_t size;
        std::uint32_t fillAfter;
        std::uint32_t landedAt;
    };
    const Case cases[] = {
        {0, 100, 100, 0},    {400, 100, 500, 400}, {411, 100, 511, 411}, {412, 100, 100, 0},
        {449, 62, 511, 449}, {450, 62, 62, 0},     {511, 1, 1, 0},       {510, 1, 511, 510},
    };
    for (const Case& c : cases) {
        IoState state;
        state.receiveFill = c.fill;
        std::vector<std::uint8_t> chunk(c.size);
        // The chunk holds 1..size, so its first and last bytes show exactly where it landed. Every
        // size here is at most 100, so the values fit a byte.
        std::iota(chunk.begin(), chunk.end(), std::uint8_t{1});
        lumio::AppendReceived(state, chunk.data(), chunk.size());
        EXPECT_EQ(state.receiveFill, c.fillAfter) << c.fill << " + " << c.size;
        EXPECT_EQ(state.receiveBuffer[c.landedAt], 1) << c.fill << " + " << c.size;
        EXPECT_EQ(state.receiveBuffer[c.landedAt + c.size - 1], static_cast<std::uint8_t>(c.size))
            << c.fill << " + " << c.size;
        // Every append sets the notified flag, whether the buffer started over or not.
        EXPECT_TRUE(state.notified);
    }
}

// "COM" followed by digits, in either case, becomes /dev/ttyS with the number minus one. COM0, a
// bare COM, trailing letters and this long digit run are all kept as the name under /dev/. Other
// names get /dev/ in front, and names that already begin with a slash stay as they are.
TEST(SerialDevicePath, MapsPortNamesToDevices) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM10", "/dev/ttyS9"},
        {"com3", "/dev/ttyS2"},
        {"COM0", "/dev/COM0"},
        {"COM", "/dev/COM"},
        {"COM1a", "/dev/COM1a"},
        {"COM1234567890", "/dev/COM1234567890"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"/tmp/kv840-link", "/tmp/kv840-link"},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(lumio::SerialDevicePath(name), path) << name;
    }
}

// Expected mappings from the cases: speed index 7 gives 19200, every other speed here gives 9600.
// Data bits 0..3 give CS5..CS8, and 9 gives CS8. Parity 1 is odd, 2 is even, and anything else is
// none. Stop bits 0 gives one, every other value gives two.
TEST(LineSettings, IndexesMapToTermiosFlags) {
    struct Case {
        std::uint32_t speed, dataBits, parity, stopBits;
        speed_t baud;
        tcflag_t size;
        tcflag_t parityFlags;
        bool twoStopBits;
    };
    const Case cases[] = {
        {2, 3, 0, 2, B9600, CS8, 0, true},
        {0, 9, 9, 9, B9600, CS8, 0, true}, // out of range: defaults
        {7, 0, 1, 0, B19200, CS5, PARENB | PARODD, false},
        {1, 1, 2, 1, B9600, CS6, PARENB, true}, // 1.5 stop bits: 2 on Linux
        {6, 2, 0, 0, B9600, CS7, 0, false},
        {8, 3, 3, 3, B9600, CS8, 0, true},
    };
    for (const Case& c : cases) {
        termios tio{};
        // Start from a cooked, flow-controlled 7E1 line, as a port may be found.
        tio.c_cflag = CS7 | PARENB | CRTSCTS | HUPCL;
        tio.c_iflag = ICRNL | IXON | INPCK;
        tio.c_lflag = ICANON | ECHO | ISIG;
        tio.c_oflag = OPOST;
        tio.c_cc[VMIN] = 1;
        lumio::ApplyLineSettings(tio, c.speed, c.dataBits, c.parity, c.stopBits);
        SCOPED_TRACE(::testing::Message()
                     << c.speed << "," << c.dataBits << "," << c.parity << "," << c.stopBits);
        EXPECT_EQ(cfgetospeed(&tio), c.baud);
        EXPECT_EQ(cfgetispeed(&tio), c.baud);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parityFlags);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0U);
        EXPECT_EQ(tio.c_iflag & (IXON | ICRNL | INPCK), 0U);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0U);
        EXPECT_EQ(tio.c_oflag & OPOST, 0U);
        // With VMIN and VTIME both 0, a termios read returns at once with whatever bytes are
        // waiting, even none.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST(WideText, ConvertsToUtf8AndRejectsNonAsciiAddresses) {
    EXPECT_EQ(lumio::ToUtf8(L"COM3"), "COM3");
    EXPECT_EQ(lumio::ToUtf8(L"/tmp/\u043f\u043e\u0440\u0442"),
              "/tmp/\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82");
    EXPECT_EQ(lumio::ToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone high surrogate has no UTF-8 form, so ToUtf8 rejects it. ToAscii rejects the final
    // non-ASCII digit even though it is a digit.
    const wchar_t surrogate[] = {0xD800, 0};
    EXPECT_EQ(lumio::ToUtf8(surrogate), std::nullopt);
    EXPECT_EQ(lumio::ToAscii(L"127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(lumio::ToAscii(L"127.0.0.\u0661"), std::nullopt);
}

// A transport whose open state and answer the test controls.
std::atomic<bool> g_fakeOpen{false};
// Counts how often FakeRequest got past its closed check; g_running and g_maxRunning record how
// many calls ran at once.
std::atomic<int> g_fakeCalls{0};
std::atomic<int> g_running{0};
std::atomic<int> g_maxRunning{0};

// A closed transport answers LUM_ERR_CLOSED without counting anything. Otherwise the call records
// the overlap, yields to widen the window for another thread to enter, and answers a read
// (function 0x03) with the register number so each caller can check that the answer is its own.
// Other functions answer 1.
int FakeRequest(IoState& state, const lumio::Request& request) {
    if (!g_fakeOpen.load()) {
        return LUM_ERR_CLOSED;
    }
    const int running = ++g_running;
    int seen = g_maxRunning.load();
    // On failure, compare_exchange_weak reloads seen. The loop ends once the stored maximum is at
    // least this call's running count.
    while (running > seen && !g_maxRunning.compare_exchange_weak(seen, running)) {
    }
    lumio::PrepareRequest(state, request);
    ++g_fakeCalls;
    std::this_thread::yield();
    --g_running;
    return request.function == 0x03 ? static_cast<int>(request.reg) : 1;
}

bool FakeIsOpen(const IoState&) {
    return g_fakeOpen.load();
}

std::atomic<int> g_fakeResyncs{0};

// Resync must reach the transport while it holds a current turn, so the request must not be stale.
void FakeResync(IoState& state, const lumio::Request& request) {
    EXPECT_FALSE(lumio::IsStale(state, request));
    ++g_fakeResyncs;
}

const lumio::TransportOps kFake{&FakeRequest, &FakeRequest, &FakeIsOpen, &FakeResync};

class Dispatch : public ::testing::Test {
protected:
    // The fake's counters are globals shared by every test, so each test starts from zero.
    void SetUp() override {
        g_fakeOpen = true;
        g_fakeCalls = 0;
        g_running = 0;
        g_maxRunning = 0;
        g_fakeResyncs = 0;
    }
    IoState state;
};

TEST_F(Dispatch, ResyncTakesATurnAndReachesTheOpenTransportOnly) {
    // Without a filled table Resync fails with LUM_ERR_IO and takes no ticket. Once filled, it
    // takes ticket 0 and returns it, leaving serving at 1. With the transport closed it fails
    // again without calling the fake.
    EXPECT_EQ(lumio::Resync(state), LUM_ERR_IO);
    EXPECT_EQ(state.tickets.NextTicket(), 0) << "no ticket without a transport";
    lumio::FillRequestTable(state, kFake);
    EXPECT_EQ(lumio::Resync(state), 0);
    EXPECT_EQ(g_fakeResyncs.load(), 1);
    EXPECT_EQ(state.tickets.NowServing(), 1);
    g_fakeOpen = false;
    EXPECT_EQ(lumio::Resync(state), LUM_ERR_IO);
    EXPECT_EQ(g_fakeResyncs.load(), 1);
}

TEST_F(Dispatch, EmptyTableFailsWithoutTakingATicketOrTouchingTheDeviceError) {
    std::uint8_t buffer[4];
    state.deviceError = 5;
    EXPECT_EQ(lumio::Read03(state, 1, 2, 1, buffer, 4), LUM_ERR_IO);
    EXPECT_EQ(lumio::Write06(state, 1, 2, 3), LUM_ERR_IO);
    EXPECT_EQ(state.deviceError.load(), 5U);
    EXPECT_EQ(state.tickets.NextTicket(), 0);
    EXPECT_EQ(g_fakeCalls.load(), 0);
}

// In mode 0 the call reaches the fake. Mode 1 answers a time-out without reaching it but still
// clears deviceError, though a closed transport answers LUM_ERR_CLOSED first. Mode 2 answers
// LUM_ERR_ECHO. Six requests in all take and return tickets 0..5.
TEST_F(Dispatch, ModeSelectsTheRoutine) {
    lumio::FillRequestTable(state, kFake);
    std::uint8_t buffer[4];
    EXPECT_EQ(lumio::Read03(state, 1, 42, 1, buffer, 4), 42);
    EXPECT_EQ(lumio::Write06(state, 1, 42, 7), 1);
    EXPECT_EQ(g_fakeCalls.load(), 2);

    state.ioMode = 1; // sends nothing, answers a time-out
    state.deviceError = 4;
    EXPECT_EQ(lumio::Read03(state, 1, 42, 1, buffer, 4), LUM_ERR_TIMEOUT);
    EXPECT_EQ(state.deviceError.load(), 0U) << "cleared like by every request";
    EXPECT_EQ(lumio::Write06(state, 1, 42, 7), LUM_ERR_TIMEOUT);
    g_fakeOpen = false;
    state.deviceError = 4;
    EXPECT_EQ(lumio::Read03(state, 1, 42, 1, buffer, 4), LUM_ERR_CLOSED);
    EXPECT_EQ(state.deviceError.load(), 4U) << "a closed transport leaves it alone";

    g_fakeOpen = true;
    state.ioMode = 2; // not settable from outside, but the dispatcher copes
    EXPECT_EQ(lumio::Read03(state, 1, 42, 1, buffer, 4), LUM_ERR_ECHO);
    EXPECT_EQ(g_fakeCalls.load(), 2);
    // Every request took and returned its turn.
    EXPECT_EQ(state.tickets.NextTicket(), 6);
    EXPECT_EQ(state.tickets.NowServing(), 6);
}

TEST_F(Dispatch, RoutineOfAClosedTransportReportsItClosed) {
    lumio::FillRequestTable(state, kFake);
    g_fakeOpen = false;
    std::uint8_t buffer[4];
    state.deviceError = 9;
    EXPECT_EQ(lumio::Read03(state, 1, 2, 1, buffer, 4), LUM_ERR_CLOSED);
    EXPECT_EQ(state.deviceError.load(), 9U);
}

// Reset sets all four routine slots to null and both ticket counters to 0.
TEST_F(Dispatch, ResetEmptiesTheTableAndTheTicketCounters) {
    lumio::FillRequestTable(state, kFake);
    state.tickets.Preset(123, 123);
    lumio::ResetRequestTable(state);
    EXPECT_EQ(state.readMode0.load(), nullptr);
    EXPECT_EQ(state.readMode1.load(), nullptr);
    EXPECT_EQ(state.writeMode0.load(), nullptr);
    EXPECT_EQ(state.writeMode1.load(), nullptr);
    EXPECT_EQ(state.tickets.NextTicket(), 0);
    EXPECT_EQ(state.tickets.NowServing(), 0);
}

// 40 serialized reads use tickets 29990..30000 (11 of them), then wrap and use 0..28 (29 more). A
// maximum of 1 in g_maxRunning shows that no two calls overlapped.
TEST_F(Dispatch, ConcurrentRequestsAcrossTheTicketWrapNeverOverlap) {
    lumio::FillRequestTable(state, kFake);
    state.tickets.Preset(29990, 29990);
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::uint8_t buffer[2];
            for (int i = 0; i < kEach; ++i) {
                const int reg = t * 100 + i;
                if (lumio::Read03(state, 1, static_cast<std::uint32_t>(reg), 1, buffer, 2) != reg) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(g_maxRunning.load(), 1);
    // 29990 + 40 tickets, counting 0..30000 and round again.
    EXPECT_EQ(state.tickets.NextTicket(), 29);
    EXPECT_EQ(state.tickets.NowServing(), 29);
}

// The wait for a quiet link after an abandoned exchange, at tick `now`.
struct QuietCase {
    const char* what;
    lumio::QuietWindow window;
    std::uint32_t waitingSince;
    std::uint32_t now;
    std::uint32_t remaining;
};

class QuietWindowTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietWindowTest, LastsTheNeededTimeAndAFrameGapAfterTheLastByte) {
    const QuietCase& c = GetParam();
    EXPECT_EQ(lumio::QuietRemainingMs(c.window, c.waitingSince, c.now), c.remaining) << c.what;
}

// The remainder is start + needed − now, for example 1000 + 1250 − 1600 = 650. A late byte keeps
// it at least a frame gap past that byte: 2240 + 50 − 2250 = 40, which implies a gap of 50. The
// wait gives up at waitingSince + 2 × needed, here 1100 + 100 = 1200. Across the wrap, 1000 −
// 0x200 = 488.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuietWindowTest,
    ::testing::Values(QuietCase{"fresh", {1000, 1250, false, 0}, 1000, 1000, 1250},
                      QuietCase{"half way", {1000, 1250, false, 0}, 1400, 1600, 650},
                      QuietCase{"over", {1000, 1250, false, 0}, 1000, 2250, 0},
                      // A late answer caught inside the window does not stretch it...
                      QuietCase{"byte early", {1000, 1250, true, 1500}, 1000, 1510, 740},
                      // ...but a byte near its end keeps it open for a frame gap.
                      QuietCase{"byte late", {1000, 1250, true, 2240}, 1000, 2250, 40},
                      QuietCase{"byte long ago", {1000, 1250, true, 1500}, 1000, 2300, 0},
                      // Bytes all the time: given up twice the needed time after the wait began.
                      QuietCase{"never quiet", {1000, 50, true, 1199}, 1100, 1200, 0},
                      QuietCase{"still trying", {1000, 50, true, 1180}, 1100, 1190, 40},
                      QuietCase{
                          "tick wraps", {0xFFFFFF00u, 1000, false, 0}, 0xFFFFFF00u, 0x100, 488}));

// A time-out needs 2.5 times its length of quiet: 500 gives 1250. A tiny time-out is raised to the
// frame gap, and the largest one stays at the 32-bit maximum instead of wrapping. Garbled answers
// need only the frame gap, and the remaining results need none.
TEST(QuietWindow, AfterATimeOutTheLinkWaitsTwoAndAHalfTimeOuts) {
    EXPECT_EQ(lumio::QuietNeededAfter(LUM_ERR_TIMEOUT, 500), 1250U);
    EXPECT_EQ(lumio::QuietNeededAfter(LUM_ERR_TIMEOUT, 1), lumio::kFrameQuietMs);
    EXPECT_EQ(lumio::QuietNeededAfter(LUM_ERR_TIMEOUT, 0xFFFFFFFFu), 0xFFFFFFFFu);
    for (const int garbled : {+LUM_ERR_CRC, +LUM_ERR_ADDRESS, +LUM_ERR_OVERFLOW}) {
        EXPECT_EQ(lumio::QuietNeededAfter(garbled, 500), lumio::kFrameQuietMs) << garbled;
    }
    for (const int clean :
         {2, 1, +LUM_ERR_EXCEPTION, +LUM_ERR_ECHO, +LUM_ERR_IO, +LUM_ERR_CLOSED}) {
        EXPECT_EQ(lumio::QuietNeededAfter(clean, 500), 0U) << clean;
    }
}

// A second, shorter MarkOutOfStep keeps the earlier start and the 5000 ms need. MarkInStep clears
// the dirty flag and counts one resync.
TEST(QuietWindow, AShorterWaitDoesNotCutALongerOneShortAndTheEndCountsAResync) {
    IoState state;
    lumio::MarkOutOfStep(state, 5000);
    const std::uint32_t since = state.quiet.sinceTick;
    lumio::MarkOutOfStep(state, lumio::kFrameQuietMs);
    EXPECT_TRUE(state.linkDirty);
    EXPECT_EQ(state.quiet.sinceTick, since);
    EXPECT_EQ(state.quiet.neededMs, 5000U);
    lumio::MarkInStep(state);
    EXPECT_FALSE(state.linkDirty);
    EXPECT_EQ(state.resyncCount.load(), 1U);
}

// CheckAnswer accepts the seven-byte answer with 2 data bytes. The same answer then sits in the
// buffer followed by 0, 1 or 7 of its own bytes.
TEST(QuietWindow, BytesBeyondACompleteAnswerPutTheLinkOutOfStep) {
    // 01 03 02 00 37 + CRC: the answer to a read of register 1.
    const std::uint8_t answer[] = {0x01, 0x03, 0x02, 0x00, 0x37, 0xF9, 0x92};
    std::uint8_t request[8] = {};
    lumio::BuildRequest(0x03, 1, 1, 1, request);
    std::uint8_t data[2] = {};
    lumio::ExpectedAnswer expected{1, 0x03, request, data, sizeof data};
    std::uint32_t deviceError = 0;
    ASSERT_EQ(lumio::CheckAnswer(answer, expected, deviceError), 2);
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        IoState state;
        std::memcpy(state.receiveBuffer, answer, sizeof answer);
        std::memcpy(state.receiveBuffer + sizeof answer, answer, extra);
        state.receiveFill = static_cast<std::uint32_t>(sizeof answer + extra);
        // Either way the buffer is emptied, but any byte past the answer marks the link dirty.
        lumio::DropBytesAfterAnswer(state, expected, 2);
        EXPECT_EQ(state.linkDirty, extra > 0) << extra << " bytes after the answer";
        EXPECT_EQ(state.receiveFill, 0U);
    }
    // JudgedAnswerLength gives 5 for an exception answer and 0 after a CRC error. For a write
    // (0x06) it gives 8, even when the echo did not match.
    EXPECT_EQ(lumio::JudgedAnswerLength(expected, LUM_ERR_EXCEPTION), 5U);
    EXPECT_EQ(lumio::JudgedAnswerLength(expected, LUM_ERR_CRC), 0U);
    expected.function = 0x06;
    EXPECT_EQ(lumio::JudgedAnswerLength(expected, 1), 8U);
    EXPECT_EQ(lumio::JudgedAnswerLength(expected, LUM_ERR_ECHO), 8U);
}

} // namespace
