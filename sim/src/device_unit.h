// Inside a simulated device: its state, its faults and the plan of its answer
// to one request. The line (line.h) finds the device a request is for and
// carries the plan out.
#ifndef KV840SIM_DEVICE_UNIT_H
#define KV840SIM_DEVICE_UNIT_H

#include "device.h"
#include "kv840sim/bus.h"
#include "rtu.h"
#include "scenario.h"
#include "thermal_model.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace kv840sim {

struct WireSettings {
    unsigned baud = 0; // 0: no wire time
    unsigned dataBits = 8;
    Parity parity = Parity::None;
    unsigned stopBits = 1;
};

struct Faults {
    std::chrono::milliseconds delay{0};
    unsigned dropEvery = 0;
    uint64_t dropCount = 0; // requests seen since setDropEvery
    unsigned corruptEvery = 0;
    uint64_t corruptCount = 0; // answers sent since setCorruptCrcEvery
    std::optional<uint8_t> answerAddress;
    SplitMode split = SplitMode::None;
    uint8_t exception = 0;
    bool silent = false;
    unsigned closeEvery = 0;
    uint64_t closeCount = 0; // requests seen since setCloseTcpEvery
    std::chrono::milliseconds hold{0};
    unsigned holdNth = 0;
    bool holdRepeat = false;
    uint64_t holdCount = 0; // answers planned since setHoldBack
};

// What to send for one request, decided under the device's locks and carried
// out by the line without them.
struct AnswerPlan {
    bool hasAnswer = false; // false: no answer at all
    bool hangUp = false;    // drop the connection afterwards (TCP only)
    rtu::Frame answer;
    std::vector<std::size_t> pieces; // sizes, summing to answer.size()
    int64_t leadMicros = 0;          // before the first piece; the line adds the wire's share
    WireSettings wire;               // the line's; each piece also waits for its own bytes
};

struct SimulatedDevice::Impl {
    explicit Impl(uint8_t address);

    // nullopt when the request is not for this device; otherwise the plan,
    // which has no answer when a fault swallows it.
    std::optional<AnswerPlan> plan(const rtu::Frame& request);
    // One step of the model clock, unless the model is frozen.
    void tick();

    // Device state: registers and model.
    mutable std::mutex stateMutex;
    DeviceState device;
    ThermalModel model;
    ScenePlayer scene;
    std::atomic<bool> modelRunning{true};

    mutable std::mutex faultMutex;
    Faults faults;
    FaultCounts struck; // under faultMutex

    std::atomic<uint64_t> answered{0};
    std::atomic<uint64_t> received{0};
};

} // namespace kv840sim

#endif
