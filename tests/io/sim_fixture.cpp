/*
 * Helpers shared by the I/O tests, plus the SimulatorTest fixture that runs one simulator against
 * the library's global link. SetUp stops the simulator's thermal model, sets I/O mode 0 and a
 * generous time-out. Open starts the simulator on one transport and opens the matching link. Read
 * and ReadOne decode big-endian register answers. TearDown closes the serial and TCP links,
 * restores a 100 ms time-out and then stops the simulator.
 */
#include "sim_fixture.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace iotest {

std::string TransportName(Transport transport) {
    switch (transport) {
    case Transport::Tcp:
        return "Tcp";
    case Transport::Udp:
        return "Udp";
    case Transport::Pty:
        return "Pty";
    }
    return "?";
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string UniqueLinkPath() {
    // Process id plus this counter keeps paths apart between tests in one run and between runs at
    // the same time.
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kv840-io-test-" +
           std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            // One last check after the limit, so a condition met during the final sleep still
            // counts as done.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void SimulatorTest::SetUp() {
    sim.setThermalModelRunning(false);
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(kGenerousTimeoutMs);
}

void SimulatorTest::TearDown() {
    COM_Close();
    TCP_Close();
    EXPECT_EQ(COM_IsOpen(), 0);
    EXPECT_EQ(TCP_IsOpen(), 0);
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(100);
    sim.stop();
}

void SimulatorTest::Open(Transport transport) {
    switch (transport) {
    case Transport::Tcp:
        ASSERT_TRUE(sim.startTcp()) << sim.lastError();
        ASSERT_EQ(TCP_Open(L"127.0.0.1", sim.tcpPort()), 0);
        break;
    case Transport::Udp:
        ASSERT_TRUE(sim.startUdp()) << sim.lastError();
        ASSERT_EQ(UDP_Open(L"127.0.0.1", sim.udpPort()), 0);
        break;
    case Transport::Pty:
        linkPath = UniqueLinkPath();
        ASSERT_TRUE(sim.startPty(linkPath)) << sim.lastError();
        ASSERT_EQ(COM_Open(Wide(linkPath).c_str()), 0);
        // Index 2,3,0,2 gives 9600 baud with two stop bits, as the serial setup table shows.
        ASSERT_EQ(COM_Setup(2, 3, 0, 2), 0);
        break;
    }
}

int SimulatorTest::Read(std::uint32_t first, std::uint32_t count, std::vector<std::int16_t>& values,
                        std::uint32_t address) {
    std::vector<LUM_BYTE> buffer(2 * count + 2);
    const int result =
        MODBUS_Read03(address, first, count, buffer.data(), static_cast<LUM_DWORD>(buffer.size()));
    values.clear();
    // A successful result is the byte count, so 4 gives two values; a negative error gives none,
    // and an odd last byte is dropped.
    for (int i = 0; i + 1 < result; i += 2) {
        values.push_back(static_cast<std::int16_t>((buffer[i] << 8) | buffer[i + 1]));
    }
    return result;
}

int SimulatorTest::ReadOne(std::uint32_t reg, std::int16_t& value) {
    std::vector<std::int16_t> values;
    const int result = Read(reg, 1, values);
    // A failed read yields -12345 rather than leaving the caller's earlier value in place.
    value = values.empty() ? std::int16_t{-12345} : values.front();
    return result;
}

int SimulatorTest::Write(std::uint32_t reg, int value, std::uint32_t address) {
    return MODBUS_Write06(address, reg, &value);
}

} // namespace iotest
