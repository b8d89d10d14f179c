// The exported interface: settings of the link, the closed link, and every
// request result the simulator can provoke, on each of the three transports.
#include "lum_io.h"
#include "sim_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using iotest::SimulatorTest;
using iotest::Transport;
using iotest::TransportTest;

TEST(Interface, VersionModeAndUserFlag) {
    EXPECT_EQ(DLL_GetVersion(), 22);
    EXPECT_EQ(DLL_SetIOMode(2), 0);
    EXPECT_EQ(DLL_SetIOMode(0xFFFFFFFFU), 0);
    EXPECT_EQ(DLL_SetIOMode(1), 1);
    EXPECT_EQ(DLL_SetIOMode(0), 1);
    DLL_SetUserFlag(0xDEADBEEF);
    EXPECT_EQ(DLL_GetUserFlag(), 0xDEADBEEFU);
    DLL_SetUserFlag(0);
}

TEST(Interface, RequestsOnAClosedLinkFailAtOnce) {
    EXPECT_EQ(COM_IsOpen(), 0);
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_EQ(UDP_IsOpen(), 0);
    LUM_BYTE buffer[4];
    const int value = 1;
    EXPECT_EQ(MODBUS_Read03(1, 0, 1, buffer, sizeof buffer), LUM_ERR_IO);
    EXPECT_EQ(MODBUS_Write06(1, 0, &value), LUM_ERR_IO);
    EXPECT_EQ(MODBUS_GetDeviceError(), 0U);
    // Closing what is not open is harmless.
    EXPECT_EQ(COM_Close(), 0);
    EXPECT_EQ(TCP_Close(), 0);
    EXPECT_EQ(UDP_Close(), 0);
}

TEST(Interface, SocketOpenErrors) {
    EXPECT_EQ(TCP_Open(nullptr, 502), LUM_ERR_TCP_SOCKET);
    EXPECT_EQ(TCP_Open(L"", 502), LUM_ERR_TCP_SOCKET);
    EXPECT_EQ(UDP_Open(nullptr, 502), LUM_ERR_UDP_SOCKET);
    EXPECT_EQ(UDP_Open(L"", 502), LUM_ERR_UDP_SOCKET);
    // Only dotted IPv4 addresses: names are not resolved.
    for (const wchar_t* address : {L"localhost", L"127.0.0.1.5", L"::1", L"127.0.0.\u0661"}) {
        EXPECT_EQ(TCP_Open(address, 502), LUM_ERR_TCP_CONNECT);
        EXPECT_EQ(TCP_IsOpen(), 0);
        EXPECT_EQ(UDP_Open(address, 502), LUM_ERR_UDP_CONNECT);
        EXPECT_EQ(UDP_IsOpen(), 0);
    }
    // Nobody listens on port 1 of the loopback: the connection is refused.
    EXPECT_EQ(TCP_Open(L"127.0.0.1", 1), LUM_ERR_TCP_CONNECT);
    EXPECT_EQ(TCP_IsOpen(), 0);
    LUM_BYTE buffer[2];
    EXPECT_EQ(MODBUS_Read03(1, 0, 1, buffer, 2), LUM_ERR_IO);
}

TEST(Interface, SerialOpenErrors) {
    EXPECT_EQ(COM_Open(nullptr), LUM_ERR_COM_OPEN);
    EXPECT_EQ(COM_Open(L""), LUM_ERR_COM_OPEN);
    EXPECT_EQ(COM_Open(L"/nonexistent/kv840-port"), LUM_ERR_COM_OPEN);
    EXPECT_EQ(COM_Setup(2, 3, 0, 2), LUM_ERR_COM_OPEN);

    // 249 characters are still a name (that does not exist); 250 are too many.
    const std::wstring longest = L"/" + std::wstring(248, L'x');
    EXPECT_EQ(COM_Open(longest.c_str()), LUM_ERR_COM_OPEN);
    EXPECT_EQ(COM_Open((longest + L"x").c_str()), LUM_ERR_TOO_LONG);
    EXPECT_EQ(COM_IsOpen(), 0);

    // Opens, but is no terminal: the line settings cannot be applied.
    ASSERT_EQ(COM_Open(L"/dev/null"), 0);
    EXPECT_EQ(COM_IsOpen(), 1);
    EXPECT_EQ(COM_Setup(2, 3, 0, 2), LUM_ERR_COM_SETUP);
    EXPECT_EQ(COM_Close(), 0);
    EXPECT_EQ(COM_IsOpen(), 0);
}

TEST_P(TransportTest, ReadsTheIdentificationAndWritesARegister) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    std::vector<std::int16_t> values;
    ASSERT_EQ(Read(0, 2, values), 4);
    EXPECT_EQ(values, (std::vector<std::int16_t>{2, 55}));

    sim.setReg(27, 2); // remote load control on: load outputs are writable
    EXPECT_EQ(Write(9, 73), 1);
    EXPECT_EQ(sim.reg(9), 73);
    std::int16_t value = 0;
    ASSERT_EQ(ReadOne(9, value), 2);
    EXPECT_EQ(value, 73);

    sim.setReg(5, static_cast<std::uint16_t>(-999)); // a short-circuit marker
    ASSERT_EQ(ReadOne(5, value), 2);
    EXPECT_EQ(value, -999);
}

TEST_P(TransportTest, ExceptionIsReportedAndClearedByTheNextRequest) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    std::int16_t value = 0;
    // Register 15 is not part of the device's map.
    EXPECT_EQ(ReadOne(15, value), LUM_ERR_EXCEPTION);
    EXPECT_EQ(MODBUS_GetDeviceError(), 2U);
    // Register 0 is read-only.
    EXPECT_EQ(Write(0, 3), LUM_ERR_EXCEPTION);
    EXPECT_EQ(MODBUS_GetDeviceError(), 2U);
    sim.setForcedException(4);
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_EXCEPTION);
    EXPECT_EQ(MODBUS_GetDeviceError(), 4U);
    sim.setForcedException(0);
    EXPECT_EQ(ReadOne(0, value), 2);
    EXPECT_EQ(MODBUS_GetDeviceError(), 0U);

    // A closed link leaves the last exception code alone.
    sim.setForcedException(6);
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_EXCEPTION);
    COM_Close();
    TCP_Close();
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_IO);
    EXPECT_EQ(MODBUS_GetDeviceError(), 6U);
}

TEST_P(TransportTest, FaultyAnswersGiveTheirCodes) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    std::int16_t value = 0;

    sim.setCorruptCrcEvery(1);
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_CRC);
    EXPECT_EQ(MODBUS_GetDeviceError(), 0U);
    sim.setCorruptCrcEvery(0);

    sim.setAnswerAddress(9);
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_ADDRESS);
    sim.setAnswerAddress(std::nullopt);

    // Two data bytes do not fit a one-byte buffer; nothing is copied.
    LUM_BYTE small[1] = {0xEE};
    EXPECT_EQ(MODBUS_Read03(1, 0, 1, small, 1), LUM_ERR_TOO_LONG);
    EXPECT_EQ(small[0], 0xEE);

    // An address above 255 goes out as its low byte but can never match.
    LUM_BYTE buffer[2];
    EXPECT_EQ(MODBUS_Read03(0x101, 0, 1, buffer, 2), LUM_ERR_ADDRESS);

    // The link recovers after each fault.
    EXPECT_EQ(ReadOne(1, value), 2);
    EXPECT_EQ(value, 55);
}

TEST_P(TransportTest, SilentDeviceTimesOutAndTheLinkRecovers) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    DLL_SetIOTimeout(150);
    sim.setSilent(true);
    std::int16_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_TIMEOUT);
    EXPECT_EQ(Write(31, 1), LUM_ERR_TIMEOUT);
    // Never earlier than the time-out, give or take the millisecond of the tick
    // count (no upper bound: the machine may be busy).
    EXPECT_GE(std::chrono::steady_clock::now() - start, 298ms);

    sim.setSilent(false);
    DLL_SetIOTimeout(iotest::kGenerousTimeoutMs);
    EXPECT_EQ(ReadOne(0, value), 2);
    EXPECT_EQ(value, 2);
}

TEST_P(TransportTest, DroppedAnswerIsATimeoutAndTheNextRequestIsNotConfused) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    DLL_SetIOTimeout(200);
    sim.setDropEvery(2);
    sim.setAnswerDelay(0ms);
    std::int16_t value = 0;
    EXPECT_EQ(ReadOne(0, value), 2);
    EXPECT_EQ(ReadOne(1, value), LUM_ERR_TIMEOUT);
    EXPECT_EQ(ReadOne(1, value), 2);
    EXPECT_EQ(value, 55);
}

TEST_P(TransportTest, AnswersInPiecesAreAssembled) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    for (const kv840sim::SplitMode mode :
         {kv840sim::SplitMode::ByteByByte, kv840sim::SplitMode::Halves}) {
        sim.setSplitMode(mode);
        std::vector<std::int16_t> values;
        ASSERT_EQ(Read(0, 2, values), 4);
        EXPECT_EQ(values, (std::vector<std::int16_t>{2, 55}));
        sim.setReg(27, 2);
        EXPECT_EQ(Write(10, 41), 1);
        EXPECT_EQ(sim.reg(10), 41);
        std::int16_t value = 0;
        EXPECT_EQ(ReadOne(99, value), LUM_ERR_EXCEPTION);
        EXPECT_EQ(MODBUS_GetDeviceError(), 2U);
    }
}

TEST_P(TransportTest, BytesBetweenRequestsAreDiscarded) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    std::int16_t value = 0;
    // One exchange first, so that the simulator knows its UDP peer.
    ASSERT_EQ(ReadOne(1, value), 2);
    const std::uint64_t answered = sim.requestsAnswered();
    // A complete answer for another device and the start of one for ours: if
    // either were taken for the next answer, the read would fail or be wrong.
    sim.sendRaw({0x05, 0x03, 0x02, 0x00, 0x01, 0x00, 0x00, 0x01, 0x03, 0x02, 0x7F});
    // Loopback delivers within microseconds; the pause only makes sure the
    // bytes are on our side before the request starts.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ReadOne(0, value), 2);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(sim.requestsAnswered(), answered + 1);
}

TEST_P(TransportTest, ModeOneAnswersEveryRequestWithATimeoutAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    std::int16_t value = 0;
    ASSERT_EQ(ReadOne(15, value), LUM_ERR_EXCEPTION);
    ASSERT_EQ(MODBUS_GetDeviceError(), 2U);
    const std::uint64_t before = sim.framesReceived();
    ASSERT_EQ(DLL_SetIOMode(1), 1);
    EXPECT_EQ(DLL_SetIOMode(2), 0); // refused: the mode stays 1
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_TIMEOUT);
    // Like every request, a mode-1 request clears the last exception code.
    EXPECT_EQ(MODBUS_GetDeviceError(), 0U);
    EXPECT_EQ(Write(31, 1), LUM_ERR_TIMEOUT);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim.framesReceived(), before);

    ASSERT_EQ(DLL_SetIOMode(0), 1);
    EXPECT_EQ(ReadOne(0, value), 2);
}

TEST_P(TransportTest, CloseEmptiesTheRequestTable) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    // Closing the other kind of transport empties the table as well.
    if (GetParam() == Transport::Pty) {
        EXPECT_EQ(TCP_Close(), 0);
        EXPECT_EQ(COM_IsOpen(), 1);
    } else {
        EXPECT_EQ(COM_Close(), 0);
        EXPECT_EQ(TCP_IsOpen(), 1);
    }
    std::int16_t value = 0;
    EXPECT_EQ(ReadOne(0, value), LUM_ERR_IO);
    EXPECT_EQ(Write(9, 1), LUM_ERR_IO);
}

INSTANTIATE_TEST_SUITE_P(AllTransports, TransportTest,
                         ::testing::Values(Transport::Tcp, Transport::Udp, Transport::Pty),
                         [](const auto& info) { return iotest::TransportName(info.param); });

} // namespace
