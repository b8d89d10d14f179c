// An answer that comes after its request has timed out must never be taken
// for the answer of a later request. RTU frames carry no transaction number,
// so the only defence is the link itself: the peer here answers strictly in
// order, holds one answer back beyond the time-out, and gives every register
// a value of its own, so that any answer paired with the wrong request shows.
// It does so directly and behind a converter, which forwards the late answer
// to the master's new connection or port.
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
    bool converter;       // the simulator answers as a device behind a converter
    int percentOfTimeout; // how long the held answer is late, in % of the time-out
};

std::string CaseText(const HoldCase& c) {
    return iotest::TransportName(c.transport) + (c.converter ? "Converter" : "") + "_Hold" +
           std::to_string(c.percentOfTimeout);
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
    sim.setConverterMode(c.converter);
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

// Held up to 3x the time-out: inside the wait for quiet after the time-out.
INSTANTIATE_TEST_SUITE_P(
    AllTransports, LateAnswer,
    ::testing::Values(HoldCase{Transport::Tcp, false, 150}, HoldCase{Transport::Tcp, false, 250},
                      HoldCase{Transport::Tcp, true, 150}, HoldCase{Transport::Tcp, true, 250},
                      HoldCase{Transport::Tcp, true, 300}, HoldCase{Transport::Udp, false, 150},
                      HoldCase{Transport::Udp, false, 250}, HoldCase{Transport::Udp, true, 150},
                      HoldCase{Transport::Udp, true, 250}, HoldCase{Transport::Udp, true, 300},
                      HoldCase{Transport::Pty, false, 150}, HoldCase{Transport::Pty, false, 250},
                      HoldCase{Transport::Pty, false, 300}),
    CaseName);

// Past the wait for quiet an answer held long enough is taken for a later
// request's, and all later ones stay behind, until someone notices. A caller
// checking a known register after each read (as the poller does once a pass)
// trusts a read only when the check fits and no wait for quiet came between
// the read and the check; when the check does not fit, it resynchronises.
class ShiftedLink : public LateAnswer {};

TEST_P(ShiftedLink, IsCaughtByACheckedRegisterAndEndsWithAResync) {
    const HoldCase c = GetParam();
    constexpr LUM_DWORD kTimeoutMs = 400;
    constexpr int kHeld = 3;
    constexpr int kGroups = 14;
    constexpr int kFewGroups = 5; // groups after the held one that may still go untrusted

    sim.setDistinctRegisters();
    sim.setConverterMode(c.converter);
    ASSERT_NO_FATAL_FAILURE(Open(c.transport));
    DLL_SetIOTimeout(kTimeoutMs);
    // Counted in answers: the held one is the read of the second group.
    sim.setHoldBack(std::chrono::milliseconds(kTimeoutMs * c.percentOfTimeout / 100), kHeld);

    int resyncs = 0;
    int lastUntrusted = -1;
    for (int group = 0; group < kGroups; ++group) {
        const auto reg = static_cast<std::uint32_t>(21 + group);
        const LUM_DWORD before = MODBUS_GetResyncCount();
        std::int16_t value = 0;
        const int result = ReadOne(reg, value);
        std::vector<std::int16_t> identity;
        const int check = Read(0, 2, identity);
        const bool fits = check == 4 && identity == std::vector<std::int16_t>{2, 55};
        if (fits && result == 2 && MODBUS_GetResyncCount() == before) {
            EXPECT_EQ(value, 1000 + static_cast<int>(reg))
                << "group " << group + 1 << " trusted the answer of register " << value - 1000;
            continue;
        }
        lastUntrusted = group;
        if (check > 0 && !fits) {
            ++resyncs;
            EXPECT_EQ(MODBUS_Resync(), 0);
        }
    }
    RecordProperty("resyncs", resyncs);
    EXPECT_GE(lastUntrusted, 1) << "the held answer did not disturb the link";
    EXPECT_LE(lastUntrusted, 1 + kFewGroups) << "the link did not recover";
    EXPECT_LE(resyncs, 2);
}

// Held 4x the time-out: past the wait. Directly over TCP and UDP the late
// answer still dies with the old connection or port; behind a converter and
// on a serial line it arrives after the next request went out.
INSTANTIATE_TEST_SUITE_P(AllTransports, ShiftedLink,
                         ::testing::Values(HoldCase{Transport::Tcp, false, 400},
                                           HoldCase{Transport::Tcp, true, 400},
                                           HoldCase{Transport::Udp, false, 400},
                                           HoldCase{Transport::Udp, true, 400},
                                           HoldCase{Transport::Pty, false, 400}),
                         CaseName);

} // namespace
