// Several threads at once on one link: every answer must reach the thread
// whose request it answers.
#include "lum_io.h"
#include "sim_fixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using iotest::Transport;
using iotest::TransportTest;

class Hammer : public TransportTest {};

// Four threads each write their own output register and read back both that register and a
// parameter register. Each thread's parameter register holds 1000 plus its index, so a reply sent
// to the wrong thread shows up as a wrong value.
TEST_P(Hammer, EachThreadGetsItsOwnAnswers) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    sim.setReg(27, 2); // load outputs 8..11 writable
    for (int t = 0; t < kThreads; ++t) {
        // Parameter registers as thread identities (back door, no range check).
        sim.setReg(static_cast<std::uint16_t>(40 + t), static_cast<std::uint16_t>(1000 + t));
    }

    std::atomic<int> failures{0};
    // Threads spin on this flag until all four exist, so their requests really overlap instead of
    // running one after another as each thread starts.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                // Values stay in 0..100 and differ between threads in the same round: thread 3 in
                // round 10 writes (75 + 10) % 101 = 85.
                const int value = (t * 25 + round) % 101;
                int written = value;
                LUM_BYTE buffer[4] = {};
                // A write answers 1 and a one-register read answers 2 bytes, high byte first. Any
                // wrong count or value counts as a failure, and the failure counter is atomic
                // because all threads add to it.
                if (MODBUS_Write06(1, static_cast<LUM_DWORD>(8 + t), &written) != 1 ||
                    MODBUS_Read03(1, static_cast<LUM_DWORD>(8 + t), 1, buffer, 4) != 2 ||
                    ((buffer[0] << 8) | buffer[1]) != value ||
                    MODBUS_Read03(1, static_cast<LUM_DWORD>(40 + t), 1, buffer, 4) != 2 ||
                    ((buffer[0] << 8) | buffer[1]) != 1000 + t) {
                    ++failures;
                }
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // 4 threads × 40 rounds × 3 requests = 480, so no request went unanswered or was answered
    // twice.
    EXPECT_EQ(sim.requestsAnswered(), static_cast<std::uint64_t>(kThreads * kRounds * 3));
}

INSTANTIATE_TEST_SUITE_P(AllTransports, Hammer,
                         ::testing::Values(Transport::Tcp, Transport::Udp, Transport::Pty),
                         [](const auto& info) { return iotest::TransportName(info.param); });

} // namespace
