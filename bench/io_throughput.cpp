// Read transactions per second through lum_io and through a bare loop on the
// same transport to the same in-process simulator, and the read rate on a
// simulated 9600 baud line compared with what the line allows.
//
// Counters: per_s (lum_io transactions per second), raw_per_s (the bare loop,
// run in blocks interleaved with the lum_io reads), ratio_to_raw; for the
// line also line_limit_per_s (what 9600 baud 8N2 allows for this exchange),
// of_line_limit, and frames_only_limit_per_s (the frames without the RTU
// inter-frame silence, for reference).
#include "lum_io.h"
#include "raw_links.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <kv840sim/simulator.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

enum Link { kTcp = 0, kUdp = 1, kPty = 2 };

kv840sim::Simulator& Sim() {
    static kv840sim::Simulator* sim = [] {
        auto* s = new kv840sim::Simulator();
        s->setThermalModelRunning(false);
        return s;
    }();
    return *sim;
}

std::string LinkPath() {
    return "/tmp/kv840-bench-" + std::to_string(::getpid());
}

bool StartTransport(Link link) {
    kv840sim::Simulator& sim = Sim();
    switch (link) {
    case kTcp:
        return sim.tcpPort() != 0 || sim.startTcp();
    case kUdp:
        return sim.udpPort() != 0 || sim.startUdp();
    case kPty:
        return !sim.ptySlavePath().empty() || sim.startPty(LinkPath());
    }
    return false;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bench::RawLink OpenRaw(Link link) {
    switch (link) {
    case kTcp:
        return bench::RawLink::tcp(Sim().tcpPort());
    case kUdp:
        return bench::RawLink::udp(Sim().udpPort());
    case kPty:
        break;
    }
    return bench::RawLink::serial(LinkPath());
}

// Times `count` bare exchanges on a fresh bare link; false on failure.
bool RawBlock(Link link, int count, std::chrono::steady_clock::duration& elapsed) {
    bench::RawLink raw = OpenRaw(link);
    if (!raw.ok()) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (!raw.exchange()) {
            return false;
        }
    }
    elapsed += std::chrono::steady_clock::now() - start;
    return true;
}

bool OpenLibrary(Link link) {
    DLL_SetIOTimeout(1000);
    switch (link) {
    case kTcp:
        return TCP_Open(L"127.0.0.1", Sim().tcpPort()) == 0;
    case kUdp:
        return UDP_Open(L"127.0.0.1", Sim().udpPort()) == 0;
    case kPty: {
        const std::string path = LinkPath();
        const std::wstring wide(path.begin(), path.end());
        return COM_Open(wide.c_str()) == 0 && COM_Setup(2, 3, 0, 2) == 0;
    }
    }
    return false;
}

void CloseLibrary() {
    TCP_Close();
    COM_Close();
}

// Runs single-register reads through lum_io and, after every block of them,
// the same number of bare exchanges, so that both see the same machine load
// (the build machine is shared). Only the lum_io reads are in the benchmark's
// own timing; both rates are measured here.
void ReadLoop(benchmark::State& state, Link link, int block) {
    if (!StartTransport(link) || !OpenLibrary(link)) {
        CloseLibrary();
        state.SkipWithError("cannot open the link through lum_io");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration libraryTime{};
    Clock::duration rawTime{};
    std::int64_t rawCount = 0;
    int inBlock = 0;
    LUM_BYTE buffer[10];
    auto start = Clock::now();
    for (auto _ : state) {
        if (MODBUS_Read03(1, 2, 1, buffer, sizeof buffer) != 2) {
            state.SkipWithError("MODBUS_Read03 failed");
            break;
        }
        if (++inBlock == block) {
            libraryTime += Clock::now() - start;
            state.PauseTiming();
            CloseLibrary();
            const bool rawOk = RawBlock(link, block, rawTime);
            const bool reopened = OpenLibrary(link);
            state.ResumeTiming();
            if (!rawOk || !reopened) {
                state.SkipWithError("bare exchange failed");
                break;
            }
            rawCount += block;
            inBlock = 0;
            start = Clock::now();
        }
    }
    libraryTime += Clock::now() - start;
    CloseLibrary();
    if (rawCount == 0 && !RawBlock(link, block, rawTime)) {
        state.SkipWithError("bare exchange failed");
        return;
    }
    rawCount = rawCount == 0 ? block : rawCount;
    const double rate = static_cast<double>(state.iterations()) / Seconds(libraryTime);
    const double rawRate = static_cast<double>(rawCount) / Seconds(rawTime);
    state.counters["per_s"] = rate;
    state.counters["raw_per_s"] = rawRate;
    state.counters["ratio_to_raw"] = rate / rawRate;
}

void BM_Transport(benchmark::State& state) {
    ReadLoop(state, static_cast<Link>(state.range(0)), 500);
}

// 9600 baud, 8 data bits, no parity, 2 stop bits: 11 bits a character. An
// exchange on the line is the 8-byte request, the 3.5-character silence that
// ends it, and the 7-byte answer.
constexpr unsigned kBaud = 9600;
constexpr double kBitsPerCharacter = 1 + 8 + 0 + 2;
constexpr double kRequestChars = 8;
constexpr double kAnswerChars = 7;
constexpr double kSilenceChars = 3.5;

void BM_LumIoOnLine(benchmark::State& state) {
    Sim().setWireTime(kBaud, 8, kv840sim::Parity::None, 2);
    ReadLoop(state, kPty, 25);
    Sim().setWireTime(0, 8, kv840sim::Parity::None, 2);

    const double exchangeSeconds =
        (kRequestChars + kSilenceChars + kAnswerChars) * kBitsPerCharacter / kBaud;
    const double framesOnlySeconds = (kRequestChars + kAnswerChars) * kBitsPerCharacter / kBaud;
    state.counters["line_limit_per_s"] = 1.0 / exchangeSeconds;
    state.counters["of_line_limit"] = state.counters["per_s"] * exchangeSeconds;
    state.counters["frames_only_limit_per_s"] = 1.0 / framesOnlySeconds;
}

BENCHMARK(BM_Transport)->Arg(kTcp)->ArgName("tcp")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Transport)->Arg(kUdp)->ArgName("udp")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Transport)->Arg(kPty)->ArgName("pty")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LumIoOnLine)->UseRealTime()->Iterations(200);

} // namespace

BENCHMARK_MAIN();
