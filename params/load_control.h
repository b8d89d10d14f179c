// The load management window's rules that need no window: the check of a
// power box's text, the start value of a box from the poll table, and the
// reset of the program-logic settings at every opening.
#pragma once

#include "app_settings.h"
#include "poll_table.h"

#include <QString>
#include <cstdint>

namespace kv840::params {

// One command of the window: write `value` to channel `channel`'s load output.
struct LoadCommand {
    int channel = 1;   // 1..4
    int32_t value = 0; // 1 on, 0 off, or a PID power of 0..100 %
};

inline constexpr int32_t kLoadSwitchOn = 1;
inline constexpr int32_t kLoadSwitchOff = 0;

// The number a power box holds: the decimal integer its text starts with
// (after blanks, with an optional sign), 0 when it starts with none. Numbers
// beyond the 32-bit range saturate, so they are refused like any other
// number above 100.
int32_t parsePowerText(const QString& text);

struct PowerCheck {
    int32_t value = 0;    // the channel's power value after the check
    bool refused = false; // the text was outside 0..100: tell the user, show `value` in the box
};

// The check of a power box whose text changed. `stored` is the channel's
// power value before the change; when the new number is outside 0..100 the
// value falls back to `stored`, or to 0 when `stored` itself is outside.
PowerCheck checkPower(int32_t stored, const QString& text);

// The text a box starts with: the last polled value of the channel's load
// output.
QString startPowerText(const PollTable& table, int channel);

struct ProgramLogicStart {
    int selected = 0; // entry of the program list to select; -1 for none
    int infoRow = -1; // table row of the information box text; -1 for none
};

// Resets the program-logic settings as every opening does: the program list
// selects "manctrl_iProg" (a number that names no entry selects none, and
// that is stored back); "manctrl_bEnableProg" becomes false; a program marked
// running is marked stopped. Each change to the choice or the running mark
// is saved at once; a save that fails leaves the record marked modified, so
// the save at the program's end tries again.
ProgramLogicStart resetProgramLogic(CAppSettings& settings);

} // namespace kv840::params
