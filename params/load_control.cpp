/*
 * parsePowerText supplies the number that checkPower accepts or refuses. resetProgramLogic edits
 * the settings in place and writes them back through saveNow only when the program choice or the
 * running mark changed.
 */
#include "load_control.h"

#include "register_access.h"
#include "text_rows.h"

#include <algorithm>
#include <limits>

namespace kv840::params {

int32_t parsePowerText(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    // One past INT32_MAX, so "-2147483648" parses exactly, while "99999999999" saturates and
    // returns 2147483647.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        magnitude = std::min(magnitude * 10 + (text[at].unicode() - u'0'), kLimit);
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    return static_cast<int32_t>(std::min<int64_t>(magnitude, kLimit - 1));
}

namespace {

void saveNow(CAppSettings& settings) {
    // The mark is set before saving, and the result of SaveSettings is discarded.
    settings.m_bModified = 1;
    static_cast<void>(settings.SaveSettings());
}

} // namespace

PowerCheck checkPower(int32_t stored, const QString& text) {
    const int32_t previous = isLoadValue(stored) ? stored : 0;
    const int32_t value = parsePowerText(text);
    if (!isLoadValue(value)) {
        return {previous, true};
    }
    return {value, false};
}

QString startPowerText(const PollTable& table, int channel) {
    return QString::number(table.value(poll::loadOutput(channel)));
}

ProgramLogicStart resetProgramLogic(CAppSettings& settings) {
    ProgramLogicStart start;
    const int32_t chosen = settings.manctrl_iProg;
    // For example, a stored 5 selects -1. Since that differs, -1 is written back and saved.
    start.selected = chosen == 0 || chosen == 1 ? chosen : -1;
    if (start.selected != chosen) {
        settings.manctrl_iProg = start.selected;
        saveNow(settings);
    }
    if (start.selected >= 0) {
        start.infoRow =
            start.selected == 0 ? kv840::row::kLoadProgram1Info : kv840::row::kLoadProgram2Info;
    }
    // Cleared without setting the modified mark and without a save of its own.
    settings.manctrl_bEnableProg = 0;
    if (settings.manctrl_bStartProg != 0) {
        settings.manctrl_bStartProg = 0;
        saveNow(settings);
    }
    return start;
}

} // namespace kv840::params
