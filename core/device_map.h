// What the program knows about the KV-840 itself: its holding registers, the
// layout of a channel's block, the identity it answers with and the meaning
// of the values it reports. Every part of the program that talks to the
// device or reads what it reported takes these facts from here, so a register
// number or a marker value is written once.
//
// Constant data and constexpr rules only, with no dependency beyond the
// standard library, so that any layer may include it. The simulator keeps
// its own description of the device on purpose: a test device that shared
// this file could not catch a wrong fact in it.
#pragma once

#include <cstdint>

namespace kv840::device {

// Channels 1..kChannelCount.
inline constexpr int kChannelCount = 4;

// Holding registers the program refers to by number.
namespace reg {
inline constexpr uint16_t kDeviceId = 0;         // the device's type code, kDeviceId below
inline constexpr uint16_t kFirmware = 1;         // the firmware version, kFirmwareMin..kFirmwareMax
inline constexpr uint16_t kRelays = 2;           // bit n: load relay of channel n is on
inline constexpr uint16_t kFaults = 3;           // sensor fault bits, see shortCircuitBit()
inline constexpr uint16_t kTemperature = 4;      // 4..7: temperature of channels 1..4, °C
inline constexpr uint16_t kLoadOutput = 8;       // 8..11: load output of channels 1..4
inline constexpr uint16_t kFirstParam = 21;      // the configuration registers: 21..86
inline constexpr uint16_t kFirmwareVersion = 26; // uEr, the configuration copy of kFirmware
inline constexpr uint16_t kLinkMode = 27;        // rS.A: kRemoteLoadControl or not
inline constexpr uint16_t kFirstChannelBlock = 31; // channel 1's block; channel n's follows
inline constexpr uint16_t kLastParam = 86;

// The register of one channel's value, channel 1..kChannelCount.
constexpr uint16_t temperature(int channel) {
    return static_cast<uint16_t>(kTemperature + channel - 1);
}
constexpr uint16_t loadOutput(int channel) {
    return static_cast<uint16_t>(kLoadOutput + channel - 1);
}
} // namespace reg

// A channel's configuration block: kChannelBlockSize registers from
// reg::channelBlock(n), in the order ch.N, SP.N, HS.N, rt.N, P.N, I.N, d.N,
// t.N, L.N, Sh.N, KU.N, Fb.N, Ft.N, ct.N.
inline constexpr int kChannelBlockSize = 14;
inline constexpr int kChannelUseOffset = 0; // ch.N: 0 off, 1 on/off control, 2 PID control
inline constexpr int kSetpointOffset = 1;   // SP.N, °C

namespace reg {
constexpr uint16_t channelBlock(int channel) {
    return static_cast<uint16_t>(kFirstChannelBlock + kChannelBlockSize * (channel - 1));
}
constexpr uint16_t channelUse(int channel) {
    return static_cast<uint16_t>(channelBlock(channel) + kChannelUseOffset);
}
constexpr uint16_t setpoint(int channel) {
    return static_cast<uint16_t>(channelBlock(channel) + kSetpointOffset);
}
} // namespace reg

static_assert(reg::channelBlock(kChannelCount) + kChannelBlockSize - 1 == reg::kLastParam,
              "the last channel's block ends the configuration registers");

// Identity: a KV-840 answers registers 0 and 1 with this id and a firmware
// version in this range; anything else is another device.
inline constexpr int32_t kDeviceId = 2;
inline constexpr int32_t kFirmwareMin = 50;
inline constexpr int32_t kFirmwareMax = 59;

constexpr bool isKv840(int32_t id, int32_t firmware) {
    return id == kDeviceId && firmware >= kFirmwareMin && firmware <= kFirmwareMax;
}

// Register 27 holds this value when the loads are switched from the link
// rather than by the device's own control.
inline constexpr int32_t kRemoteLoadControl = 2;

// A load output takes 0 (off) or 1 (on) on an on/off channel, and the power
// 0..kLoadPowerMax in percent on a PID channel.
inline constexpr int32_t kLoadPowerMax = 100;

// The fault word: a shorted sensor sets bit n + 1, a broken one bit n + 5.
constexpr int shortCircuitBit(int channel) {
    return channel + 1;
}
constexpr int breakageBit(int channel) {
    return channel + 5;
}
constexpr int relayBit(int channel) {
    return channel;
}

// What a temperature register holds while its sensor is shorted (low) or
// broken (high): no reading.
inline constexpr int32_t kSensorMarkerLow = -999;
inline constexpr int32_t kSensorMarkerHigh = 999;

constexpr bool isSensorMarker(int32_t temperature) {
    return temperature == kSensorMarkerLow || temperature == kSensorMarkerHigh;
}

// A register's two bytes as the device sends them (high byte first) read as
// the signed 16-bit number every register of the device holds.
constexpr int32_t signed16(uint8_t high, uint8_t low) {
    return static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
}

// Attempts per request for the retry setting ("modbus_responce"): n >= 1
// gives n, anything else one.
constexpr int attemptsFor(int32_t retries) {
    return retries >= 1 ? retries : 1;
}

} // namespace kv840::device
