// Load commands from the broker: their topics, the reading of a command
// message, the result message sent back, and the interface of whoever carries
// a command out. Built without a broker; PlantPublisher wires it to one.
//
// Topics under a site's prefix P, per device and channel N (1..4):
//   P/DEVICE/load/N/set     payload "on", "off" or a whole number (the PID power
//                           in percent); case and blanks around it do not matter
//   P/DEVICE/load/N/result  JSON, not retained, one per command received:
//     {"time":"...Z","device":"oven","channel":2,"command":"55",
//      "result":"written"|"refused"|"failed","register":9,"value":55,
//      "reason":"..."}
//   "register" and "value" are there when a write was meant, "reason" when it
//   was not done.
//
// This side checks the form of a command only (a known device, a channel
// number, a payload that reads as one); which values a channel takes and how
// they are written is the executor's business.
#pragma once

#include "mqtt_payload.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kv840::mqtt {

enum class LoadAction { On, Off, Power };

// A command that has the right form.
struct LoadCommandRequest {
    std::string device;
    int channel = 0; // 1..device::kChannelCount
    LoadAction action = LoadAction::Off;
    // 1 for On, 0 for Off, the number sent for Power (saturated to the 32-bit
    // range, not checked against the power range here).
    int32_t value = 0;
    std::string payload; // as received, for the result and the log
};

enum class LoadOutcome { Written, Refused, Failed };

struct LoadCommandResult {
    LoadOutcome outcome = LoadOutcome::Refused;
    std::string reason;           // why not written; empty when written
    std::optional<int> reg;       // the register written, or meant when it failed
    std::optional<int32_t> value; // the value written, or meant
};

// Carries load commands out. execute() is called on the publisher's thread
// and must not block it (a silent device would stop the broker connection):
// it hands the write to whoever owns the device and calls `done` exactly once,
// at once or later from any thread.
class LoadCommandExecutor {
public:
    using Done = std::function<void(const LoadCommandResult&)>;
    virtual ~LoadCommandExecutor() = default;
    virtual void execute(const LoadCommandRequest& command, Done done) = 0;
};

// The subscription that takes every device's commands: "P/+/load/+/set".
std::string loadCommandFilter(const std::string& prefix);
std::string loadCommandTopic(const std::string& prefix, const std::string& device, int channel);

// A message on a command topic, read. When `refused` is set the command is
// answered with it at once and nothing is executed; `resultTopic` is empty
// for a topic that is no command topic at all (nothing to answer).
struct ParsedLoadCommand {
    LoadCommandRequest request;
    std::string resultTopic;
    std::optional<LoadCommandResult> refused;
};

// `topic` must be under `prefix` and match loadCommandFilter(); the device
// level must satisfy `knownDevice`.
ParsedLoadCommand parseLoadCommand(const std::string& prefix, const std::string& topic,
                                   const std::string& payload,
                                   const std::function<bool(const std::string&)>& knownDevice);

std::string loadResultJson(const LoadCommandRequest& request, const LoadCommandResult& result,
                           std::chrono::system_clock::time_point time);

// One line for the log: "load command oven/2 "55": written, register 9 = 55".
std::string loadResultLine(const LoadCommandRequest& request, const LoadCommandResult& result);

} // namespace kv840::mqtt
