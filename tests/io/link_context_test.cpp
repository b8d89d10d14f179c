// Link contexts: several links in one process, each bound to the threads that
// select it. Each link has a simulator of its own (one TCP client at a time
// each), and each simulator holds a different value in the same register, so
// an answer taken from the wrong link shows at once.
#include "lum_io.h"
#include "sim_fixture.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <kv840sim/simulator.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using iotest::kGenerousTimeoutMs;

constexpr LUM_DWORD kMarkRegister = 40;

int ReadMark() {
    LUM_BYTE buffer[4] = {};
    const int result = MODBUS_Read03(1, kMarkRegister, 1, buffer, sizeof buffer);
    return result == 2 ? (buffer[0] << 8) | buffer[1] : result;
}

class LinkContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            sims[i].setThermalModelRunning(false);
            sims[i].setReg(kMarkRegister, static_cast<std::uint16_t>(1000 + i));
            ASSERT_TRUE(sims[i].startTcp()) << sims[i].lastError();
        }
    }
    void TearDown() override {
        LINK_Select(0);
        TCP_Close();
        DLL_SetIOTimeout(100);
        for (kv840sim::Simulator& sim : sims) {
            sim.stop();
        }
    }

    // A context opened on sims[i] from the calling thread, which stays bound to it.
    int OpenContext(int i) {
        const int handle = LINK_Create();
        EXPECT_GT(handle, 0);
        EXPECT_EQ(LINK_Select(handle), 0);
        DLL_SetIOTimeout(kGenerousTimeoutMs);
        EXPECT_EQ(TCP_Open(L"127.0.0.1", sims[i].tcpPort()), 0);
        return handle;
    }

    // sims[2] serves the default link.
    kv840sim::Simulator sims[3];
};

TEST_F(LinkContextTest, ThreadsOnTheirOwnContextsGetTheirOwnAnswers) {
    // The default link is open all along and is read from this thread while
    // the two contexts work.
    DLL_SetIOTimeout(kGenerousTimeoutMs);
    ASSERT_EQ(TCP_Open(L"127.0.0.1", sims[2].tcpPort()), 0);

    constexpr int kRounds = 60;
    std::atomic<int> wrong[2] = {0, 0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    int handles[2] = {};
    std::atomic<int> ready{0};
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            handles[i] = OpenContext(i);
            EXPECT_EQ(LINK_Selected(), handles[i]);
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                if (ReadMark() != 1000 + i) {
                    ++wrong[i];
                }
            }
            EXPECT_EQ(TCP_IsOpen(), 1);
        });
    }
    ASSERT_TRUE(iotest::WaitFor([&] { return ready.load() == 2; }));
    go = true;
    int defaultWrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (ReadMark() != 1002) {
            ++defaultWrong;
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong[0].load(), 0);
    EXPECT_EQ(wrong[1].load(), 0);
    EXPECT_EQ(defaultWrong, 0);
    EXPECT_NE(handles[0], handles[1]);
    for (const kv840sim::Simulator& sim : sims) {
        EXPECT_EQ(sim.requestsAnswered(), 1u * kRounds);
    }

    // The contexts outlive the threads that made them; this thread's link is
    // still the default one, and its settings are its own.
    EXPECT_EQ(LINK_Selected(), 0);
    EXPECT_EQ(ReadMark(), 1002);
    for (const int handle : handles) {
        ASSERT_EQ(LINK_Select(handle), 0);
        EXPECT_EQ(TCP_IsOpen(), 1);
        ASSERT_EQ(LINK_Select(0), 0);
        EXPECT_EQ(LINK_Destroy(handle), 0);
    }
    EXPECT_EQ(TCP_IsOpen(), 1);
    EXPECT_EQ(ReadMark(), 1002);
}

TEST_F(LinkContextTest, SettingsAndFailuresStayOnTheirLink) {
    DLL_SetIOTimeout(kGenerousTimeoutMs);
    ASSERT_EQ(TCP_Open(L"127.0.0.1", sims[2].tcpPort()), 0);
    const int handle = OpenContext(1);
    // A silent peer and a short time-out on the context: its time-out and the
    // wait for quiet that follows are its own.
    DLL_SetIOTimeout(150);
    ASSERT_EQ(DLL_SetIOMode(0), 1);
    DLL_SetUserFlag(77);
    sims[1].setSilent(true);
    EXPECT_EQ(ReadMark(), LUM_ERR_TIMEOUT);
    const LUM_DWORD contextResyncs = MODBUS_GetResyncCount();

    ASSERT_EQ(LINK_Select(0), 0);
    EXPECT_EQ(DLL_GetUserFlag(), 0u);
    // No wait for quiet here: that belongs to the other link.
    EXPECT_EQ(ReadMark(), 1002);
    EXPECT_EQ(MODBUS_GetResyncCount(), 0u);

    ASSERT_EQ(LINK_Select(handle), 0);
    EXPECT_EQ(DLL_GetUserFlag(), 77u);
    sims[1].setSilent(false);
    EXPECT_EQ(ReadMark(), 1001);
    EXPECT_GT(MODBUS_GetResyncCount(), contextResyncs);
    ASSERT_EQ(LINK_Select(0), 0);
    EXPECT_EQ(LINK_Destroy(handle), 0);
}

TEST_F(LinkContextTest, DestroyClosesTheLinkAndEndsAWaitingRequest) {
    std::atomic<int> handle{0};
    std::atomic<int> result{0};
    std::atomic<int> afterwards{0};
    std::atomic<int> selectAgain{0};
    std::atomic<bool> reading{false};
    sims[1].setSilent(true);
    std::thread reader([&] {
        handle = OpenContext(1);
        DLL_SetIOTimeout(20000); // only the destroy can end this read in time
        reading = true;
        result = ReadMark();
        afterwards = ReadMark();
        selectAgain = LINK_Select(handle);
    });
    ASSERT_TRUE(iotest::WaitFor([&] { return reading.load(); }));
    std::this_thread::sleep_for(milliseconds(200)); // the request is on the wire
    const auto start = steady_clock::now();
    EXPECT_EQ(LINK_Destroy(handle), 0);
    reader.join();
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_EQ(result.load(), LUM_ERR_CLOSED);
    // The thread is still bound to the dead context: no call reaches another link.
    EXPECT_EQ(afterwards.load(), LUM_ERR_CLOSED);
    EXPECT_EQ(selectAgain.load(), LUM_ERR_NO_LINK);

    EXPECT_EQ(LINK_Destroy(handle), LUM_ERR_NO_LINK);
    EXPECT_EQ(LINK_Destroy(0), LUM_ERR_NO_LINK);
    EXPECT_EQ(LINK_Select(-3), LUM_ERR_NO_LINK);
    EXPECT_EQ(LINK_Selected(), 0);
    // A new context gets a new handle, never the destroyed one.
    const int next = LINK_Create();
    EXPECT_GT(next, handle.load());
    EXPECT_EQ(LINK_Destroy(next), 0);
}

} // namespace
