// An answer that comes after its request has timed out must never be taken
// for the answer of a later request. RTU frames carry no transaction number,
// so the only defence is the link itself: the peer here answers strictly in
// order, holds one answer back beyond the time-out, and gives every register
// a value of its own, so that any answer paired with the wrong request shows.
#include "lum_io.h"
#include "sim_fixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using iotest::SimulatorTest;
using iotest::Transport;

struct HoldCase {
    Transport transport;
    int percentOfTimeout; // how long the held answer is late, in % of the time-out
};

std::string CaseText(const HoldCase& c) {
    return iotest::TransportName(c.transport) + "_Hold" + std::to_string(c.percentOfTimeout);
}

// Failure messages show the case by name.
[[maybe_unused]] void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << CaseText(c);
}

std::string CaseName(const ::testing::TestParamInfo<HoldCase>& info) {
    return CaseText(info.param);
}

class LateAnswer : public SimulatorTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(LateAnswer, IsNeverPairedWithALaterRequestAndTheLinkRecovers) {
    const HoldCase c = GetParam();
    // Long enough that ordinary answers never time out on a loaded machine.
    constexpr LUM_DWORD kTimeoutMs = 400;
    constexpr int kHeld = 3; // the third answer is held back
    constexpr int kRequests = 16;
    // Requests after the held one that may still fail while the link recovers.
    constexpr int kFewRequests = 6;

    sim.setDistinctRegisters();
    ASSERT_NO_FATAL_FAILURE(Open(c.transport));
    DLL_SetIOTimeout(kTimeoutMs);
    sim.setHoldBack(std::chrono::milliseconds(kTimeoutMs * c.percentOfTimeout / 100), kHeld);

    std::vector<int> results;
    int lastFailure = -1;
    for (int i = 0; i < kRequests; ++i) {
        // Each request reads a register of its own: 1021, 1022, ...
        const auto reg = static_cast<std::uint32_t>(21 + i);
        std::int16_t value = 0;
        const int result = ReadOne(reg, value);
        results.push_back(result);
        if (result == 2) {
            EXPECT_EQ(value, 1000 + static_cast<int>(reg))
                << "request " << i + 1 << " got the answer of register " << value - 1000;
        } else {
            EXPECT_EQ(result, LUM_ERR_TIMEOUT) << "request " << i + 1;
            lastFailure = i;
        }
    }
    const auto failed = std::count_if(results.begin(), results.end(), [](int r) { return r != 2; });
    RecordProperty("failed_requests", static_cast<int>(failed));
    EXPECT_EQ(results[kHeld - 1], LUM_ERR_TIMEOUT) << "the held answer came in time";
    EXPECT_LE(lastFailure, kHeld - 1 + kFewRequests) << "the link did not recover";
    EXPECT_EQ(results.back(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    AllTransports, LateAnswer,
    ::testing::Values(HoldCase{Transport::Tcp, 150}, HoldCase{Transport::Tcp, 250},
                      HoldCase{Transport::Udp, 150}, HoldCase{Transport::Udp, 250},
                      HoldCase{Transport::Pty, 150}, HoldCase{Transport::Pty, 250}),
    CaseName);

} // namespace
