// The serial transport on pseudo-terminals: line settings as termios sees
// them, exclusive use, reopening, and the serial-only results.
#include "lum_io.h"
#include "sim_fixture.h"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using iotest::SimulatorTest;
using iotest::Transport;
using iotest::Wide;

// A pseudo-terminal pair owned by the test. termios read on the master
// describes the slave side, which is what the library configures.
class OwnPty {
public:
    OwnPty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            path_ = name;
        }
    }
    ~OwnPty() {
        if (slave_ >= 0) {
            ::close(slave_);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    OwnPty(const OwnPty&) = delete;
    OwnPty& operator=(const OwnPty&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::wstring widePath() const { return Wide(path_); }
    termios settings() const {
        termios tio{};
        ::tcgetattr(master_, &tio);
        return tio;
    }
    // Whether another opener could lock the device now.
    bool lockable() const {
        const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return locked;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

class SerialLink : public ::testing::Test {
protected:
    void TearDown() override {
        COM_Close();
        EXPECT_EQ(COM_IsOpen(), 0);
    }
};

// What a pseudo-terminal keeps of the line settings: the kernel forces CS8
// and clears PARENB on ptys, so data bits and parity are covered by the
// table test of ApplyLineSettings; speed, stop bits and raw mode show here.
TEST_F(SerialLink, SetupReachesTheTerminal) {
    struct Case {
        std::array<LUM_DWORD, 4> indexes; // speed, data bits, parity, stop bits
        speed_t baud;
        bool twoStopBits;
    };
    const Case cases[] = {
        {{2, 3, 0, 2}, B9600, true},  {{7, 3, 0, 0}, B19200, false},
        {{0, 9, 9, 9}, B9600, true},  // out of range: defaults
        {{7, 3, 0, 1}, B19200, true}, // 1.5 stop bits: 2 on Linux
        {{1, 3, 0, 0}, B9600, false},
    };
    OwnPty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(COM_Open(pty.widePath().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.indexes[0] << "," << c.indexes[1] << ","
                                          << c.indexes[2] << "," << c.indexes[3]);
        ASSERT_EQ(COM_Setup(c.indexes[0], c.indexes[1], c.indexes[2], c.indexes[3]), 0);
        const termios tio = pty.settings();
        EXPECT_EQ(cfgetospeed(&tio), c.baud);
        EXPECT_EQ(cfgetispeed(&tio), c.baud);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & PARENB, 0U);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INPCK | ISTRIP), 0U);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0U);
        EXPECT_EQ(tio.c_oflag & OPOST, 0U);
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST_F(SerialLink, PortInUseIsRefusedAndReopeningClosesTheOldPort) {
    OwnPty first;
    OwnPty second;
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());

    ASSERT_EQ(COM_Open(first.widePath().c_str()), 0);
    EXPECT_FALSE(first.lockable());
    // Opening the second port releases the first.
    ASSERT_EQ(COM_Open(second.widePath().c_str()), 0);
    EXPECT_TRUE(first.lockable());
    EXPECT_FALSE(second.lockable());
    EXPECT_EQ(COM_Setup(2, 3, 0, 2), 0);
    EXPECT_EQ(COM_Close(), 0);
    EXPECT_TRUE(second.lockable());

    // Another program holds the port.
    const int holder = ::open(first.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(COM_Open(first.widePath().c_str()), LUM_ERR_COM_OPEN);
    EXPECT_EQ(COM_IsOpen(), 0);
    ::close(holder);
    EXPECT_EQ(COM_Open(first.widePath().c_str()), 0);
}

class SerialSimulator : public SimulatorTest {};

TEST_F(SerialSimulator, AnswerThatWouldOverflowTheBufferFailsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Pty));
    sim.setSilent(true);
    const std::uint64_t before = sim.framesReceived();
    int result = 0;
    std::thread request([&] {
        LUM_BYTE buffer[256];
        result = MODBUS_Read03(1, 0, 1, buffer, sizeof buffer);
    });
    ASSERT_TRUE(iotest::WaitFor([&] { return sim.framesReceived() > before; }));
    // The start of the longest read answer there is (255 data bytes) and more
    // bytes after it than the 512-byte buffer can hold.
    std::vector<std::uint8_t> flood(600, 0x55);
    flood[0] = 0x01;
    flood[1] = 0x03;
    flood[2] = 0xFF;
    const auto start = std::chrono::steady_clock::now();
    sim.sendRaw(flood);
    request.join();
    EXPECT_EQ(result, LUM_ERR_OVERFLOW);
    // Well before the 3 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(SerialSimulator, WriteToAVanishedDeviceFails) {
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Pty));
    std::int16_t value = 0;
    ASSERT_EQ(ReadOne(0, value), 2);
    sim.stop(); // the pseudo-terminal's master side goes away
    DLL_SetIOTimeout(100);
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_IO);
    EXPECT_EQ(COM_IsOpen(), 1);
}

TEST_F(SerialSimulator, ComPortNamesReachTheDevice) {
    // "/..." paths are used as they are; the simulator's link is one.
    ASSERT_NO_FATAL_FAILURE(Open(Transport::Pty));
    const std::string slave = sim.ptySlavePath();
    ASSERT_EQ(slave.rfind("/dev/", 0), 0U) << slave;
    // A bare name is looked up under /dev.
    ASSERT_EQ(COM_Open(Wide(slave.substr(5)).c_str()), 0);
    ASSERT_EQ(COM_Setup(7, 3, 0, 0), 0);
    std::int16_t value = 0;
    EXPECT_EQ(ReadOne(1, value), 2);
    EXPECT_EQ(value, 55);
}

} // namespace
