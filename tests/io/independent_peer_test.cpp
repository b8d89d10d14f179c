// lum_io against a Modbus slave that shares no code with it or with the
// simulator: pymodbus serving RTU frames over TCP.
#include "lum_io.h"
#include "sim_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the peer inherits the test's environment.
extern char** environ;

namespace {

// The interpreter must be executable, and a shell run of it importing pymodbus, with stderr
// discarded, must exit with status zero.
bool PymodbusAvailable() {
    if (::access(KV840_PYTHON, X_OK) != 0) {
        return false;
    }
    const std::string check = std::string(KV840_PYTHON) + " -c 'import pymodbus' 2>/dev/null";
    return std::system(check.c_str()) == 0;
}

// The peer process. It exits when its standard input closes, and is killed
// and reaped here in any case.
class PeerProcess {
public:
    // The pipes are close-on-exec, and dup2 places the read end of toChild on the child's stdin
    // and the write end of fromChild on its stdout. The parent closes the child's ends, so that
    // closing stdin_ later gives the peer end-of-file. If a pipe fails, pid_ stays -1 and
    // WaitForPort returns 0.
    PeerProcess() {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // posix_spawn takes non-const char pointers, so the macro strings are copied into local
        // arrays.
        char python[] = KV840_PYTHON;
        char script[] = KV840_RTU_PEER_SCRIPT;
        char* argv[] = {python, script, nullptr};
        if (::posix_spawn(&pid_, python, &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        stdin_ = toChild[1];
        stdout_ = fromChild[0];
    }
    // Closing stdin_ comes first, then SIGTERM. waitpid is retried while a signal interrupts it,
    // so the child is always reaped.
    ~PeerProcess() {
        if (stdin_ >= 0) {
            ::close(stdin_);
        }
        if (stdout_ >= 0) {
            ::close(stdout_);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The port from the peer's "PORT <n>" line; 0 if it did not come in time.
    unsigned WaitForPort() {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Reads one byte at a time before a 30-second deadline. The 100 ms poll lets the deadline
        // be checked again, and a failed or empty read gives 0 at once.
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            pollfd pfd{stdout_, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) {
                continue;
            }
            char c = 0;
            if (::read(stdout_, &c, 1) != 1) {
                return 0;
            }
            if (c == '\n') {
                unsigned port = 0;
                // Only the first complete line counts, and it must begin "PORT " followed by a
                // number.
                return std::sscanf(line.c_str(), "PORT %u", &port) == 1 ? port : 0;
            }
            line += c;
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

class IndependentPeer : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so the link is closed and the timeout is back at 100 ms
    // for the next test.
    void TearDown() override {
        TCP_Close();
        EXPECT_EQ(TCP_IsOpen(), 0);
        DLL_SetIOTimeout(100);
    }
};

TEST_F(IndependentPeer, ReadsAndWritesRegistersOfAPymodbusSlave) {
    if (!PymodbusAvailable()) {
        GTEST_SKIP() << KV840_PYTHON << " with pymodbus is not installed";
    }
    PeerProcess peer;
    const unsigned port = peer.WaitForPort();
    ASSERT_NE(port, 0U);
    DLL_SetIOTimeout(iotest::kGenerousTimeoutMs);
    ASSERT_EQ(TCP_Open(L"127.0.0.1", port), 0);

    LUM_BYTE buffer[8] = {};
    // Three registers give six data bytes, high byte first; the values the test expects are 1000
    // plus the register number.
    ASSERT_EQ(MODBUS_Read03(7, 10, 3, buffer, sizeof buffer), 6);
    EXPECT_EQ((buffer[0] << 8) | buffer[1], 1010);
    EXPECT_EQ((buffer[2] << 8) | buffer[3], 1011);
    EXPECT_EQ((buffer[4] << 8) | buffer[5], 1012);

    const int minusOne = -1;
    const int value = 12345;
    // The value is passed by pointer; -1 is read back at 307 as FF FF.
    EXPECT_EQ(MODBUS_Write06(7, 20, &minusOne), 1);
    EXPECT_EQ(MODBUS_Write06(7, 21, &value), 1);
    ASSERT_EQ(MODBUS_Read03(7, 20, 2, buffer, sizeof buffer), 4);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ((buffer[2] << 8) | buffer[3], 12345);

    // Outside the slave's registers: an exception answer from an independent
    // framer.
    EXPECT_EQ(MODBUS_Read03(7, 150, 1, buffer, sizeof buffer), LUM_ERR_EXCEPTION);
    // The exception code 2 is kept after the request fails, and the successful read at 315 resets
    // it to 0.
    EXPECT_EQ(MODBUS_GetDeviceError(), 2U);
    ASSERT_EQ(MODBUS_Read03(7, 99, 1, buffer, sizeof buffer), 2);
    EXPECT_EQ((buffer[0] << 8) | buffer[1], 1099);
    EXPECT_EQ(MODBUS_GetDeviceError(), 0U);
}

} // namespace
