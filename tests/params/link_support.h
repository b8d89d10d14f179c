// The device side of the params tests: a simulator on loopback TCP reached
// through lum_io.
#pragma once

#include "kv840sim/simulator.h"
#include "recording_registers.h"

#include <gtest/gtest.h>

namespace kv840::test {

// A simulator (thermal model stopped) with lum_io's TCP link open to it.
class SimulatorLink : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kv840sim::Simulator sim;
};

} // namespace kv840::test
