// The device parameter map: the 66 configuration registers of the KV-840
// (holding registers 21..86), in the order the parameters window shows them
// and the parameter files list them. Constant data and pure conversions; the
// one row that depends on anything is the firmware version row, whose range and
// default are the working firmware version.
#pragma once

#include "device_map.h"

#include <cstdint>
#include <span>
#include <variant>

namespace kv840::params {

enum class ParamKind {
    Integer,    // shown value = raw
    Hundredths, // shown value = raw / 100 as a single-precision float
};

// One grid group: the row of its title in the text table and the map rows it holds (consecutive).
struct ParamGroupDef {
    int textRow;
    int firstIndex;
    int count;
};

// One row of the map. Ranges and defaults are raw register values; for the
// firmware version row (followsFirmware) they are replaced by the working
// firmware version (see minRaw(), maxRaw(), Default()).
struct DeviceParamDef {
    int group; // index into paramGroups()
    uint16_t reg;
    int nameRow;
    int descriptionRow;
    ParamKind kind;
    int32_t min;
    int32_t max;
    int32_t defaultRaw;
    bool editable; // false: shown greyed, never edited, never written to the device
    bool followsFirmware;
};

inline constexpr int kParamCount = 66;
inline constexpr int kGroupCount = 7;
inline constexpr uint16_t kFirstParamRegister = device::reg::kFirstParam;
inline constexpr uint16_t kLastParamRegister = device::reg::kLastParam;
inline constexpr int kChannelParamCount = device::kChannelBlockSize;
static_assert(kLastParamRegister - kFirstParamRegister + 1 == kParamCount);

// The map in grid order; registers 21..86, each once.
std::span<const DeviceParamDef> paramMap();
// The seven groups in grid order.
std::span<const ParamGroupDef> paramGroups();
// Map row of a register; nullptr outside 21..86.
const DeviceParamDef* findParam(int reg);

// A value as the grid holds it: an integer for Integer rows, a float for
// Hundredths rows. The empty state stands for a value of any other type, which
// formats as "***err***" and is skipped by the device and file loops.
using ParamValue = std::variant<std::monostate, int32_t, float>;

ParamValue ToShown(const DeviceParamDef& def, int32_t raw);
// Integer: the value (truncated); Hundredths: (value + 0.005) * 100 in double
// precision, truncated towards zero.
int32_t ToRaw(const DeviceParamDef& def, double shown);
// Raw value of a grid value: an integer as it is, a float through ToRaw.
// False, leaving `raw` alone, for the empty state.
bool rawOf(const DeviceParamDef& def, const ParamValue& value, int32_t& raw);

int32_t minRaw(const DeviceParamDef& def, int firmware);
int32_t maxRaw(const DeviceParamDef& def, int firmware);
// min <= raw <= max; a Hundredths row compares the shown value with min / 100
// and max / 100.
bool InRange(const DeviceParamDef& def, int32_t raw, int firmware);
// The Hundredths check on a shown value: min / 100 <= shown <= max / 100 in
// double precision. NaN is outside every range.
bool hundredthsInRange(double shown, int32_t min, int32_t max);
ParamValue Default(const DeviceParamDef& def, int firmware);

} // namespace kv840::params
