/*
 * Copies a LiveSample's poll table into a DeviceState channel by channel. It stamps the state by
 * converting the sample's local calendar time into a system_clock time point. isPublishable is the
 * filter callers apply before converting.
 */
#include "sample_state.h"

#include <ctime>

namespace kv840::mqtt {

DeviceState deviceStateOf(const LiveSample& sample, std::chrono::system_clock::time_point time) {
    const PollValues& values = sample.values;
    DeviceState state;
    state.linkUp = !sample.linkLost;
    for (int n = 1; n <= device::kChannelCount; ++n) {
        // The poll table numbers channels from 1, but the state arrays are indexed from 0.
        const auto i = static_cast<std::size_t>(n - 1);
        state.temperatures[i] = temperatureOf(values[poll::temperature(n)]);
        state.setpoints[i] = values[poll::setpoint(n)];
        state.channelUse[i] = values[poll::channelUse(n)];
        state.loads[i] = values[poll::loadOutput(n)];
    }
    state.relays = values[poll::kRelays];
    state.faults = values[poll::kFaults];
    state.eventMask = sample.eventMask;
    state.deviceId = sample.deviceId;
    state.firmware = sample.firmware;
    state.time = time;
    return state;
}

DeviceState deviceStateOf(const LiveSample& sample) {
    return deviceStateOf(sample, systemTimeOf(sample.time));
}

bool isPublishable(const LiveSample& sample) {
    return sample.tableRead || sample.linkLost;
}

std::chrono::system_clock::time_point systemTimeOf(const LocalDateTime& local) {
    if (local.year == 0) {
        return {};
    }
    std::tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    // -1 lets mktime decide whether daylight saving time applies at that local time.
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    // A time that mktime cannot represent gives the epoch, as an unset date does.
    if (seconds == static_cast<std::time_t>(-1)) {
        return {};
    }
    return std::chrono::system_clock::from_time_t(seconds);
}

} // namespace kv840::mqtt
