// What the MQTT publisher says about one device: the values of one poll pass,
// the device's identity and its link. A plain value, filled by whoever polls
// (one per pass) and compared by the publisher to decide whether to send.
#pragma once

#include "device_map.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kv840::mqtt {

struct DeviceState {
    // The device answers: the values below are its registers of the last pass.
    // False while its link is lost; the values then mean nothing and are sent
    // as null, as the logger stores them.
    bool linkUp = false;

    // Registers 4..7, °C; empty while the register holds a sensor marker
    // (device::isSensorMarker: sensor shorted or broken). See temperatureOf().
    std::array<std::optional<int32_t>, device::kChannelCount> temperatures{};
    // SP.n, °C.
    std::array<int32_t, device::kChannelCount> setpoints{};
    // ch.n: 0 off, 1 on/off control, 2 PID control.
    std::array<int32_t, device::kChannelCount> channelUse{};
    // Registers 8..11: 0/1 on an on/off channel, 0..100 % on a PID channel.
    std::array<int32_t, device::kChannelCount> loads{};
    int32_t relays = 0; // register 2, the status word: bit n the load relay of channel n
    int32_t faults = 0; // register 3, the error word: device::shortCircuitBit / breakageBit
    // Active events as the event list numbers them (event_list.h's event::
    // bits), the same mask the logger stores; kept while the link is lost.
    uint32_t eventMask = 0;

    // Found when the device was identified (registers 0 and 1); 0 before.
    int32_t deviceId = 0;
    int32_t firmware = 0;

    // When the pass ended.
    std::chrono::system_clock::time_point time{};

    // Everything but the time: equal states need no new message.
    bool sameValues(const DeviceState& other) const {
        return linkUp == other.linkUp && temperatures == other.temperatures &&
               setpoints == other.setpoints && channelUse == other.channelUse &&
               loads == other.loads && relays == other.relays && faults == other.faults &&
               eventMask == other.eventMask && deviceId == other.deviceId &&
               firmware == other.firmware;
    }
};

// A temperature register's value as DeviceState keeps it: empty for a marker.
constexpr std::optional<int32_t> temperatureOf(int32_t registerValue) {
    if (device::isSensorMarker(registerValue)) {
        return std::nullopt;
    }
    return registerValue;
}

} // namespace kv840::mqtt
