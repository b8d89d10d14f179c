/*
 * Builds, at compile time, the table of the 66 device parameters and the seven grid groups that
 * split it into consecutive runs. The first ten rows are written out, and each channel's rows are
 * then generated from one 14-entry template. findParam reaches a row by register arithmetic alone,
 * so the rows must stay in register order. The conversion and range functions work on any row:
 * Hundredths rows scale by 100 between raw and shown values, and the followsFirmware row takes its
 * range and default from the firmware number the caller passes.
 */
#include "param_map.h"

#include "text_rows.h"

#include <array>
#include <cmath>
#include <limits>

namespace kv840::params {
namespace {

using K = ParamKind;

// An Integer row that never follows the firmware, whose description row is the row right after its
// name row; plain(0, 21, 245, ...) gives name row 245 and description row 246.
constexpr DeviceParamDef plain(int group, uint16_t reg, int nameRow, int32_t min, int32_t max,
                               int32_t def, bool editable) {
    return {group, reg, nameRow, nameRow + 1, K::Integer, min, max, def, editable, false};
}

// The 14 parameters every channel has, in grid order.
struct ChannelParam {
    ParamKind kind;
    int32_t min;
    int32_t max;
    // Raw register value, so KU's 100 is shown as 1.00.
    int32_t defaultRaw;
};
// Entry k is both the register offset within a channel's block and the k-th name/description pair
// of that channel's texts.
constexpr std::array<ChannelParam, kChannelParamCount> kChannelParams{{
    {K::Integer, 0, 2, 1},         // ch.N  channel use
    {K::Integer, -50, 200, 30},    // SP.N  setpoint
    {K::Integer, -50, 50, 0},      // HS.N  hysteresis
    {K::Integer, 0, 1, 0},         // rt.N  relay logic
    {K::Integer, 1, 999, 50},      // P.N
    {K::Integer, 0, 999, 20},      // I.N
    {K::Integer, 0, 999, 10},      // d.N
    {K::Integer, 1, 999, 10},      // t.N   PWM period
    {K::Integer, 1, 999, 5},       // L.N   PWM minimum pulse
    {K::Integer, -50, 50, 0},      // Sh.N  shift
    {K::Hundredths, 50, 200, 100}, // KU.N  slope, 0.50 .. 2.00
    {K::Integer, 0, 200, 0},       // Fb.N  filter band
    {K::Integer, 0, 60, 0},        // Ft.N  filter time
    {K::Integer, 0, 16, 1},        // ct.N  sensor type
}};

// Groups 0..2 are the general, system and RS-485 groups, so channel 1 is group 3 and channel 4 is
// group 6.
constexpr int kFirstChannelGroup = 3;
// Each channel's texts: a group row, then a name and a description row each.
constexpr int kChannelTextStride = 29;

constexpr std::array<DeviceParamDef, kParamCount> buildMap() {
    std::array<DeviceParamDef, kParamCount> map{{
        plain(0, 21, 245, 0, 1, 0, true),    // Act
        plain(1, 22, 248, 0, 1, 0, true),    // dSP
        plain(1, 23, 250, 0, 999, 0, false), // PAS
        plain(1, 24, 252, 0, 1, 0, false),   // rES
        plain(1, 25, 254, 0, 4, 0, false),   // tSt
        // uEr: range and default come from the working firmware version.
        {1, device::reg::kFirmwareVersion, 256, 257, K::Integer, 0, 0, 0, false, true},
        plain(2, device::reg::kLinkMode, 259, 0, 2, 0, true), // rS.A
        plain(2, 28, 261, 1, 247, 1, true),                   // rS.n
        plain(2, 29, 263, 0, 2, 2, true),                     // rS.S
        plain(2, 30, 265, 0, 999, 0, true),                   // rS.L
    }};
    // Continues after the ten fixed rows.
    int index = 10;
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        for (int k = 0; k < kChannelParamCount; ++k) {
            const ChannelParam& p = kChannelParams[static_cast<std::size_t>(k)];
            // The stride of 29 is the channel's group row plus 14 pairs of rows. For channel 2, k
            // = 3, the name row is the base + 29 + 6.
            const int nameRow =
                row::kFirstChannelParamName + kChannelTextStride * (channel - 1) + 2 * k;
            // Consecutive registers from channelBlock(channel) in consecutive map indices;
            // findParam relies on this matching the register order.
            map[static_cast<std::size_t>(index++)] = {
                kFirstChannelGroup + channel - 1,
                static_cast<uint16_t>(device::reg::channelBlock(channel) + k),
                nameRow,
                nameRow + 1,
                p.kind,
                p.min,
                p.max,
                p.defaultRaw,
                true,
                false};
        }
    }
    return map;
}

constexpr std::array<DeviceParamDef, kParamCount> kMap = buildMap();

// Each firstIndex is the previous one plus its count: 0, 1, 6, 10, then 24, 38, 52 in steps of 14.
// The channel text rows are 29 apart, matching kChannelTextStride.
constexpr std::array<ParamGroupDef, kGroupCount> kGroups{{
    {244, 0, 1}, // General settings
    {247, 1, 5}, // System settings
    {258, 6, 4}, // RS-485
    {267, 10, kChannelParamCount},
    {296, 24, kChannelParamCount},
    {325, 38, kChannelParamCount},
    {354, 52, kChannelParamCount},
}};

// Saturating conversion, so that absurd entries cannot overflow.
int32_t truncateToInt32(double value) {
    // NaN has no integer value and maps to 0.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    // Truncates towards zero, so -1.7 gives -1.
    return static_cast<int32_t>(value);
}

} // namespace

std::span<const DeviceParamDef> paramMap() {
    return kMap;
}

std::span<const ParamGroupDef> paramGroups() {
    return kGroups;
}

const DeviceParamDef* findParam(int reg) {
    // Register 21 is index 0 and register 86 is index 65.
    if (reg < kFirstParamRegister || reg > kLastParamRegister) {
        return nullptr;
    }
    // The map holds the registers in order without a gap.
    return &kMap[static_cast<std::size_t>(reg - kFirstParamRegister)];
}

ParamValue ToShown(const DeviceParamDef& def, int32_t raw) {
    if (def.kind == ParamKind::Hundredths) {
        // Raw 150 gives 1.5f; an Integer row keeps the int32_t alternative, so the result is never
        // the empty state.
        return static_cast<float>(raw) / 100.0f;
    }
    return raw;
}

int32_t ToRaw(const DeviceParamDef& def, double shown) {
    if (def.kind == ParamKind::Hundredths) {
        // The offset makes up for float rounding. 1.15f is slightly below 1.15, so 114.99... alone
        // would truncate to 114; with 0.005 added it becomes 115.49..., which truncates to 115.
        return truncateToInt32((shown + 0.005) * 100.0);
    }
    return truncateToInt32(shown);
}

bool rawOf(const DeviceParamDef& def, const ParamValue& value, int32_t& raw) {
    // An integer is taken as raw without scaling, even on a Hundredths row.
    if (const auto* i = std::get_if<int32_t>(&value)) {
        raw = *i;
        return true;
    }
    if (const auto* f = std::get_if<float>(&value)) {
        raw = ToRaw(def, static_cast<double>(*f));
        return true;
    }
    return false;
}

int32_t minRaw(const DeviceParamDef& def, int firmware) {
    // For the firmware row both bounds are the firmware number, so only that exact value is in
    // range.
    return def.followsFirmware ? firmware : def.min;
}

int32_t maxRaw(const DeviceParamDef& def, int firmware) {
    return def.followsFirmware ? firmware : def.max;
}

bool hundredthsInRange(double shown, int32_t min, int32_t max) {
    return shown >= min / 100.0 && shown <= max / 100.0;
}

bool InRange(const DeviceParamDef& def, int32_t raw, int firmware) {
    const int32_t min = minRaw(def, firmware);
    const int32_t max = maxRaw(def, firmware);
    if (def.kind == ParamKind::Hundredths) {
        // Goes through the float shown value: raw 200 becomes 2.0f, which is compared with 200 /
        // 100.0.
        return hundredthsInRange(static_cast<double>(std::get<float>(ToShown(def, raw))), min, max);
    }
    return raw >= min && raw <= max;
}

ParamValue Default(const DeviceParamDef& def, int firmware) {
    // For the firmware row the default is the firmware number itself; KU's default comes back as
    // 1.0f.
    return ToShown(def, def.followsFirmware ? firmware : def.defaultRaw);
}

} // namespace kv840::params
