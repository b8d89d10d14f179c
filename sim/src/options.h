// Command line of kv840-sim.
#ifndef KV840SIM_OPTIONS_H
#define KV840SIM_OPTIONS_H

#include "kv840sim/simulator.h"
#include "scenario.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv840sim {

struct Endpoint {
    std::string host;
    uint16_t port = 0;
};

// What one device starts with and the faults it has.
struct DeviceOptions {
    uint16_t firmware = 55;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds hold{0};
    unsigned holdNth = 0;
    bool holdRepeat = false;
    unsigned dropEvery = 0;
    unsigned corruptEvery = 0;
    std::optional<uint8_t> answerAddress;
    SplitMode split = SplitMode::None;
    uint8_t exception = 0;
    bool silent = false;
    unsigned closeEvery = 0;
    std::vector<std::pair<int, SensorFault>> faults; // channel 0..3
    Scenario scenario = Scenario::Factory;           // applied before `registers`
    std::vector<std::pair<uint16_t, uint16_t>> registers;
    bool frozen = false;
    bool distinct = false;
};

struct Options {
    std::optional<Endpoint> tcp;
    std::optional<Endpoint> udp;
    std::optional<std::string> pty;
    bool converter = false;
    uint8_t address = 1;          // of the single device, when `devices` is empty
    std::vector<uint8_t> devices; // --devices: the bus, in the order given
    unsigned wireBaud = 0;
    unsigned wireDataBits = 8;
    Parity wireParity = Parity::None;
    unsigned wireStopBits = 1;
    DeviceOptions device; // every device's, except those in `at`
    // --at: the devices whose options differ. Each starts as a copy of
    // `device` at the moment --at first names it; options outside any --at
    // (or after --at all) still reach it.
    std::map<uint8_t, DeviceOptions> at;
    bool verbose = false;
    bool help = false;
    bool version = false;

    // The addresses to serve: `devices`, or the single `address`.
    std::vector<uint8_t> addresses() const;
    const DeviceOptions& deviceOptions(uint8_t address) const;
};

constexpr uint16_t kDefaultTcpPort = 1502;

// false and `error` set on a bad command line. With no transport option the
// result listens on TCP 127.0.0.1:1502. --address and --devices exclude each
// other, and --at names only addresses that are served.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);
std::string usage();

} // namespace kv840sim

#endif
