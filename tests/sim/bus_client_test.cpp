// A bus of simulated devices polled by the panel's own I/O library, as the
// plant-wide poller will: one master, one line, a silent device among others.
#include "kv840sim/bus.h"
#include "lum_io.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using kv840sim::Bus;

enum class Link { Pty, TcpConverter };

// Long enough for a loaded machine; a silent device costs it once, plus the
// library's quiet wait afterwards.
constexpr LUM_DWORD kTimeoutMs = 1000;
constexpr uint8_t kSilent = 4;

class BusClientTest : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        for (uint8_t address = 1; address <= 8; ++address) {
            kv840sim::SimulatedDevice* device = bus.addDevice(address);
            ASSERT_NE(device, nullptr);
            device->setThermalModelRunning(false);
            device->setDeviceId(static_cast<uint16_t>(300 + address));
        }
        bus.device(kSilent)->setSilent(true);
        bus.setWireTime(9600, 8, kv840sim::Parity::None, 2);
        DLL_SetIOTimeout(kTimeoutMs);
        if (GetParam() == Link::Pty) {
            link = ::testing::TempDir() + "kv840-sim-bus-client-" + std::to_string(::getpid());
            ASSERT_TRUE(bus.startPty(link)) << bus.lastError();
            ASSERT_EQ(COM_Open(std::wstring(link.begin(), link.end()).c_str()), 0);
        } else {
            bus.setConverterMode(true);
            ASSERT_TRUE(bus.startTcp()) << bus.lastError();
            ASSERT_EQ(TCP_Open(L"127.0.0.1", bus.tcpPort()), 0);
        }
    }
    void TearDown() override {
        COM_Close();
        TCP_Close();
    }
    // The device id read at `address`, or the library's error code.
    int idAt(uint8_t address) {
        LUM_BYTE buffer[2] = {};
        const int result = MODBUS_Read03(address, 0, 1, buffer, sizeof buffer);
        return result == 2 ? (buffer[0] << 8 | buffer[1]) : result;
    }

    Bus bus;
    std::string link;
};

TEST_P(BusClientTest, EightDevicesOneSilentThenBack) {
    for (uint8_t address = 1; address <= 8; ++address) {
        EXPECT_EQ(idAt(address), address == kSilent ? LUM_ERR_TIMEOUT : 300 + address)
            << "device " << int{address};
    }
    bus.device(kSilent)->setSilent(false);
    for (uint8_t address = 1; address <= 8; ++address) {
        EXPECT_EQ(idAt(address), 300 + address) << "device " << int{address};
    }
    EXPECT_EQ(bus.device(kSilent)->faultCounts().silenced, 1U);
}

INSTANTIATE_TEST_SUITE_P(Links, BusClientTest, ::testing::Values(Link::Pty, Link::TcpConverter),
                         [](const auto& info) {
                             return info.param == Link::Pty ? "Pty" : "TcpConverter";
                         });

} // namespace
