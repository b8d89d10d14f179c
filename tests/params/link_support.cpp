/*
 * Before each test, starts the simulator on loopback TCP and opens lum_io's link to its port, then
 * closes that link afterwards.
 */
#include "link_support.h"

#include "lum_io.h"

namespace kv840::test {

void SimulatorLink::SetUp() {
    ASSERT_TRUE(sim.startTcp()) << sim.lastError();
    sim.setThermalModelRunning(false);
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(200);
    const std::wstring address = L"127.0.0.1";
    ASSERT_EQ(TCP_Open(address.c_str(), sim.tcpPort()), 0);
}

void SimulatorLink::TearDown() {
    TCP_Close();
}

} // namespace kv840::test
