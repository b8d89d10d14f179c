// When a device's state goes to the broker: on every pass that changes
// something, and at least once per period while nothing does, so that a
// subscriber that sees no message for longer than the period knows something
// is wrong even with retained messages.
#pragma once

#include "clock.h"
#include "device_state.h"
#include "mqtt_payload.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kv840::mqtt {

class PublishSchedule {
public:
    // `period` at least 1 ms. The clock is read on every call; tests drive it.
    PublishSchedule(Clock& clock, std::chrono::milliseconds period);

    // True when `state` must be sent now: nothing sent yet, its values differ
    // from the last state sent, or a period has passed since that was sent.
    bool isDue(const DeviceState& state);
    // `state` was sent now: the period starts again from here.
    void markSent(const DeviceState& state);
    // Forget what was sent (the broker restarted without its retained
    // messages): the next state is due whatever it holds.
    void reset();

private:
    Clock& m_clock;
    uint32_t m_periodMs;
    std::optional<DeviceState> m_lastSent;
    uint32_t m_sentAtMs = 0;
};

// All a device's messages from its passes: the state when the schedule says
// so, the availability when the link changes, one event message per event
// bit raised or cleared. Not thread-safe: one poller feeds it.
class DevicePublication {
public:
    // `retainState` false: state messages go only to those listening (the
    // availability messages are retained all the same, as the will is).
    DevicePublication(std::string prefix, std::string device, Clock& clock,
                      std::chrono::milliseconds period, bool retainState = true);

    // The messages a new pass calls for, in the order to publish them
    // (availability before state, events last).
    std::vector<Message> update(const DeviceState& state);

    // Everything retained as it stands, for a (re)connected broker: the
    // availability and the last state given to update(); nothing before the
    // first pass. Counts as a send of that state.
    std::vector<Message> republish();

    const std::string& device() const { return m_device; }

private:
    std::string m_prefix;
    std::string m_device;
    PublishSchedule m_schedule;
    bool m_retainState;
    std::optional<DeviceState> m_last; // the last pass given to update()
};

} // namespace kv840::mqtt
