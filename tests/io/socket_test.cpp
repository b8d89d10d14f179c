// The socket transports: one socket for both kinds, a peer that goes away,
// the receive buffer's wrap, and answers only a scripted peer gives.
#include "io_state.h"
#include "lum_io.h"
#include "sim_fixture.h"
#include "sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using iotest::SimulatorTest;
using iotest::Transport;

class SocketLink : public SimulatorTest {};

TEST_F(SocketLink, OneSocketForBothKinds) {
    kv840sim::Simulator other;
    other.setThermalModelRunning(false);
    ASSERT_TRUE(sim.startUdp());
    ASSERT_TRUE(other.startTcp());

    ASSERT_EQ(UDP_Open(L"127.0.0.1", sim.udpPort()), 0);
    EXPECT_EQ(TCP_IsOpen(), 1);
    EXPECT_EQ(UDP_IsOpen(), 1);
    std::int16_t value = 0;
    ASSERT_EQ(ReadOne(0, value), 2);
    EXPECT_EQ(sim.framesReceived(), 1U);

    // TCP_Open replaces the UDP socket.
    ASSERT_EQ(TCP_Open(L"127.0.0.1", other.tcpPort()), 0);
    ASSERT_EQ(ReadOne(0, value), 2);
    EXPECT_EQ(other.framesReceived(), 1U);
    EXPECT_EQ(sim.framesReceived(), 1U);

    // One close for both names.
    EXPECT_EQ(UDP_Close(), 0);
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_EQ(UDP_IsOpen(), 0);
}

TEST_F(SocketLink, ReceiveThreadEndsWhenThePeerCloses) {
    // A private link state, so the thread's flag can be watched.
    ASSERT_TRUE(sim.startTcp());
    lumio::IoState state;
    state.ioTimeoutMs = iotest::kGenerousTimeoutMs;
    ASSERT_EQ(lumio::SocketOpen(state, lumio::SocketKind::Tcp, L"127.0.0.1", sim.tcpPort()), 0);
    // One exchange, so that the simulator has surely accepted the connection.
    std::uint8_t answer[2];
    ASSERT_EQ(lumio::Read03(state, 1, 0, 1, answer, sizeof answer), 2);
    EXPECT_TRUE(state.receiveRunning.load());
    sim.closeTcpConnection();
    EXPECT_TRUE(iotest::WaitFor([&] { return !state.receiveRunning.load(); }));
    EXPECT_EQ(lumio::SocketClose(state), 0);
    EXPECT_FALSE(lumio::SocketIsOpen(state));
}

TEST_F(SocketLink, ReceiveBufferStartsOverPastItsEnd) {
    ASSERT_TRUE(sim.startTcp());
    lumio::IoState state;
    state.ioTimeoutMs = iotest::kGenerousTimeoutMs;
    ASSERT_EQ(lumio::SocketOpen(state, lumio::SocketKind::Tcp, L"127.0.0.1", sim.tcpPort()), 0);
    std::uint8_t answer[4];
    ASSERT_EQ(lumio::Read03(state, 1, 0, 2, answer, sizeof answer), 4);

    // 600 unsolicited bytes with no request to reset the buffer.
    std::vector<std::uint8_t> stream(600);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        stream[i] = static_cast<std::uint8_t>(i % 251);
    }
    sim.sendRaw(stream);
    const auto lastArrived = [&] {
        std::lock_guard lock(state.receiveLock);
        return state.receiveFill > 0 &&
               state.receiveBuffer[state.receiveFill - 1] == stream.back() &&
               state.receiveBuffer[0] != 0x01; // the 7-byte answer is gone
    };
    ASSERT_TRUE(iotest::WaitFor(lastArrived));
    {
        std::lock_guard lock(state.receiveLock);
        const std::uint32_t fill = state.receiveFill;
        // 7 + 600 bytes came in: at least 607 - 511 of them since the wrap.
        EXPECT_GE(fill, 96U);
        EXPECT_LT(fill, 512U);
        // The buffer holds the tail of the stream from offset 0.
        EXPECT_TRUE(
            std::equal(state.receiveBuffer, state.receiveBuffer + fill, stream.end() - fill));
    }
    // The next request starts from an empty buffer.
    ASSERT_EQ(lumio::Read03(state, 1, 1, 1, answer, sizeof answer), 2);
    EXPECT_EQ(answer[1], 55);
    lumio::SocketClose(state);
}

TEST_F(SocketLink, UdpPeerThatWasAwayIsHeardAgain) {
    // Find a free UDP port, then leave it closed: the first request draws an
    // ICMP "port unreachable", which must not end the receive thread.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(probe);

    ASSERT_EQ(UDP_Open(L"127.0.0.1", ntohs(addr.sin_port)), 0);
    DLL_SetIOTimeout(200);
    std::int16_t value = 0;
    EXPECT_EQ(ReadOne(2, value), LUM_ERR_TIMEOUT);

    // The peer comes up on that port and answers one request.
    const int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::thread answer([peer] {
        std::uint8_t request[16];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        if (::recvfrom(peer, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLen) == 8) {
            const std::uint8_t reply[] = {0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
            ::sendto(peer, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    });
    DLL_SetIOTimeout(iotest::kGenerousTimeoutMs);
    EXPECT_EQ(ReadOne(2, value), 2);
    EXPECT_EQ(value, 250);
    answer.join();
    ::close(peer);
}

TEST_F(SocketLink, RequestQueuedWhileTheLinkClosesFindsItClosed) {
    // Closing during requests breaks the calling rules, but must not crash:
    // the running request and the one waiting for its turn both find their
    // link closed, without waiting for the time-out.
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Tcp));
    DLL_SetIOTimeout(1500);
    sim.setSilent(true);
    int first = 0;
    int queued = 0;
    std::int16_t value = 0;
    std::thread a([&] {
        LUM_BYTE buffer[2];
        first = MODBUS_Read03(1, 0, 1, buffer, 2);
    });
    ASSERT_TRUE(iotest::WaitFor([&] { return sim.framesReceived() == 1; }));
    std::thread b([&] {
        LUM_BYTE buffer[2];
        queued = MODBUS_Read03(1, 0, 1, buffer, 2);
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(TCP_Close(), 0);
    a.join();
    b.join();
    EXPECT_EQ(first, LUM_ERR_CLOSED);
    EXPECT_EQ(queued, LUM_ERR_CLOSED);
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_IO);
}

// A TCP peer that answers every 8-byte request with the next scripted reply.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<std::vector<std::uint8_t>> replies)
        : replies_(std::move(replies)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        const int client = client_.exchange(-1);
        if (client >= 0) {
            ::shutdown(client, SHUT_RDWR);
        }
        thread_.join();
        if (client >= 0) {
            ::close(client);
        }
        ::close(listener_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::vector<std::uint8_t>> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        client_ = client;
        for (const std::vector<std::uint8_t>& reply : replies_) {
            std::vector<std::uint8_t> request(8);
            std::size_t got = 0;
            while (got < request.size()) {
                const ssize_t n = ::recv(client, request.data() + got, request.size() - got, 0);
                if (n <= 0) {
                    return;
                }
                got += static_cast<std::size_t>(n);
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) {
                return;
            }
        }
    }

    std::vector<std::vector<std::uint8_t>> replies_;
    int listener_ = -1;
    std::atomic<int> client_{-1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> requests_;
};

TEST_F(SocketLink, WriteEchoThatDiffersIsRejected) {
    // Echo of register 31 with 101 instead of 100, then a proper echo of -1.
    ScriptedPeer peer({{0x01, 0x06, 0x00, 0x1F, 0x00, 0x65, 0x78, 0x27},
                       {0x01, 0x06, 0x00, 0x05, 0xFF, 0xFF, 0x98, 0x7B}});
    ASSERT_NE(peer.port(), 0);
    ASSERT_EQ(TCP_Open(L"127.0.0.1", peer.port()), 0);
    EXPECT_EQ(Write(31, 100), LUM_ERR_ECHO);
    EXPECT_EQ(Write(5, -1), 1);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0],
              (std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x1F, 0x00, 0x64, 0xB9, 0xE7}));
    EXPECT_EQ(requests[1],
              (std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x05, 0xFF, 0xFF, 0x98, 0x7B}));
}

} // namespace
