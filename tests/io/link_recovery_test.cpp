// A link that comes back by itself: a TCP peer restarted on its port, a
// serial device that vanishes and reappears at its path, and a request queue
// that keeps working when the link is closed and opened under a waiting
// request.
#include "io_state.h"
#include "lum_io.h"
#include "serial.h"
#include "sim_fixture.h"
#include "sockets.h"

#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using iotest::SimulatorTest;
using iotest::Transport;

// Longest wait for a link to come back; it is expected within a few seconds.
constexpr auto kRecoveryLimit = 15s;

class LinkRecovery : public SimulatorTest {
protected:
    // Repeats `read` until it returns 2 or the limit passes; the last result.
    static int UntilAnswered(const std::function<int()>& read) {
        const auto end = std::chrono::steady_clock::now() + kRecoveryLimit;
        int result = read();
        while (result != 2 && std::chrono::steady_clock::now() < end) {
            result = read();
        }
        return result;
    }
};

TEST_F(LinkRecovery, TcpPeerRestartedOnItsPortIsReachedAgainWithoutReopening) {
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Tcp));
    const std::uint16_t port = sim.tcpPort();
    DLL_SetIOTimeout(300);
    std::int16_t value = 0;
    ASSERT_EQ(ReadOne(1, value), 2);

    sim.stop(); // the converter goes away: connection dropped, port closed
    EXPECT_EQ(ReadOne(1, value), LUM_ERR_TIMEOUT);
    EXPECT_EQ(ReadOne(1, value), LUM_ERR_TIMEOUT);
    EXPECT_EQ(TCP_IsOpen(), 1);

    ASSERT_TRUE(sim.startTcp("127.0.0.1", port)) << sim.lastError();
    sim.setReg(40, 4321);
    EXPECT_EQ(UntilAnswered([&] { return ReadOne(40, value); }), 2);
    EXPECT_EQ(value, 4321);
    EXPECT_EQ(ReadOne(1, value), 2);
    EXPECT_EQ(value, 55);
}

TEST_F(LinkRecovery, TcpPeerThatClosesIsReconnectedWithoutSpinning) {
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Tcp));
    std::int16_t value = 0;
    ASSERT_EQ(ReadOne(0, value), 2);
    sim.closeTcpConnection();
    // A receive thread spinning on recv() == 0 would burn a whole core
    // (std::clock() is the CPU time of all the process's threads).
    const std::clock_t before = std::clock();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC, 0.25);
    // The peer still listens: the next request connects anew.
    EXPECT_EQ(ReadOne(1, value), 2);
    EXPECT_EQ(value, 55);
}

TEST_F(LinkRecovery, SerialDeviceThatVanishesIsReopenedByItsPathWithItsLineSettings) {
    linkPath = iotest::UniqueLinkPath();
    ASSERT_TRUE(sim.startPty(linkPath)) << sim.lastError();
    // A private link state, so that the reopened port's settings can be read.
    lumio::IoState state;
    state.ioTimeoutMs = 300;
    ASSERT_EQ(lumio::ComOpen(state, iotest::Wide(linkPath).c_str()), 0);
    ASSERT_EQ(lumio::ComSetup(state, 7, 3, 0, 0), 0); // 19200 baud, one stop bit
    std::uint8_t answer[2] = {};
    ASSERT_EQ(lumio::Read03(state, 1, 1, 1, answer, sizeof answer), 2);

    sim.stop(); // the adapter is unplugged: the device and its path are gone
    EXPECT_EQ(lumio::Read03(state, 1, 1, 1, answer, sizeof answer), LUM_ERR_IO);
    EXPECT_EQ(lumio::Read03(state, 1, 1, 1, answer, sizeof answer), LUM_ERR_IO);
    EXPECT_TRUE(lumio::ComIsOpen(state));

    ASSERT_TRUE(sim.startPty(linkPath)) << sim.lastError(); // plugged back
    sim.setReg(40, 4321);
    const int result =
        UntilAnswered([&] { return lumio::Read03(state, 1, 40, 1, answer, sizeof answer); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ((answer[0] << 8) | answer[1], 4321);

    const int fd = state.serialFd.load();
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0U);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0U);
    lumio::ComClose(state);
}

TEST_F(LinkRecovery, CloseAndOpenUnderAWaitingRequestLeaveTheQueueWorking) {
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Tcp));
    DLL_SetIOTimeout(1500);
    sim.setSilent(true);
    int inFlight = 0;
    int queued = 0;
    std::thread a([&] {
        LUM_BYTE buffer[2];
        inFlight = MODBUS_Read03(1, 0, 1, buffer, sizeof buffer);
    });
    ASSERT_TRUE(iotest::WaitFor([&] { return sim.framesReceived() == 1; }));
    std::thread b([&] {
        LUM_BYTE buffer[2];
        queued = MODBUS_Read03(1, 0, 1, buffer, sizeof buffer);
    });
    std::this_thread::sleep_for(100ms); // b is waiting for its turn by now

    EXPECT_EQ(TCP_Close(), 0);
    ASSERT_EQ(TCP_Open(L"127.0.0.1", sim.tcpPort()), 0);
    sim.setSilent(false);
    a.join();
    b.join();
    // Neither ran on the new link: their link was closed under them.
    EXPECT_EQ(inFlight, LUM_ERR_CLOSED);
    EXPECT_EQ(queued, LUM_ERR_CLOSED);

    // Requests on the new link are served, one after the other.
    auto later = std::async(std::launch::async, [] {
        std::vector<int> values;
        for (LUM_DWORD reg : {0U, 1U, 0U}) {
            LUM_BYTE buffer[2] = {};
            values.push_back(MODBUS_Read03(1, reg, 1, buffer, sizeof buffer) == 2
                                 ? (buffer[0] << 8) | buffer[1]
                                 : -1);
        }
        return values;
    });
    if (later.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "a request on the reopened link never got its turn";
        TCP_Close(); // releases the stuck request
    }
    EXPECT_EQ(later.get(), (std::vector<int>{2, 55, 2}));
}

TEST_F(LinkRecovery, UdpDatagramsFromAnotherPeerAreIgnored) {
    ASSERT_TRUE(sim.startUdp()) << sim.lastError();
    lumio::IoState state;
    state.ioTimeoutMs = 400;
    ASSERT_EQ(lumio::SocketOpen(state, lumio::SocketKind::Udp, L"127.0.0.1", sim.udpPort()), 0);
    std::uint8_t answer[2] = {};
    ASSERT_EQ(lumio::Read03(state, 1, 1, 1, answer, sizeof answer), 2);

    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(state.socketFd.load(), reinterpret_cast<sockaddr*>(&local), &length),
              0);
    sim.setSilent(true);
    const std::uint64_t before = sim.framesReceived();
    int result = 0;
    std::thread request([&] { result = lumio::Read03(state, 1, 2, 1, answer, sizeof answer); });
    ASSERT_TRUE(iotest::WaitFor([&] { return sim.framesReceived() > before; }));
    // A well-formed answer to that request, from a stranger.
    const int stranger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const std::uint8_t forged[] = {0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
    ::sendto(stranger, forged, sizeof forged, 0, reinterpret_cast<const sockaddr*>(&local),
             sizeof local);
    request.join();
    ::close(stranger);
    EXPECT_EQ(result, LUM_ERR_TIMEOUT);
    lumio::SocketClose(state);
}

} // namespace
