// Fixtures for tests of the C interface against the in-process simulator.
#pragma once

#include "lum_io.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <kv840sim/simulator.h>
#include <ostream>
#include <string>
#include <vector>

namespace iotest {

enum class Transport { Tcp, Udp, Pty };

std::string TransportName(Transport transport);
// Test names and failure messages show the transport by name.
inline void PrintTo(Transport transport, std::ostream* out) {
    *out << TransportName(transport);
}
std::wstring Wide(const std::string& text);

// A fresh, unused path for the simulator's pseudo-terminal link.
std::string UniqueLinkPath();

// Waits until `done` holds or `limit` passes; returns done().
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(5));

// Answers generous enough for a loaded machine and sanitizer builds; tests
// that expect a time-out lower it.
constexpr LUM_DWORD kGenerousTimeoutMs = 3000;

// Starts a simulator with its model frozen and leaves the library's link
// closed and at its defaults after every test, so the tests can share one
// process.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the transport on the simulator and opens the library on it.
    void Open(Transport transport);

    // MODBUS_Read03 of `count` registers at address 1 as signed values.
    int Read(std::uint32_t first, std::uint32_t count, std::vector<std::int16_t>& values,
             std::uint32_t address = 1);
    int ReadOne(std::uint32_t reg, std::int16_t& value);
    int Write(std::uint32_t reg, int value, std::uint32_t address = 1);

    kv840sim::Simulator sim;
    std::string linkPath;
};

class TransportTest : public SimulatorTest, public ::testing::WithParamInterface<Transport> {};

} // namespace iotest
