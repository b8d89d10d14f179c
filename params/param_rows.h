// Rows of the text table used by the device parameters, their window and its
// small dialogs. Rows the application core names already (the warning caption,
// the window title) are taken from text_source.h.
#pragma once

#include "text_source.h"

namespace kv840::params::row {

using kv840::row::kErrorCaption;
using kv840::row::kSettingsDevice; // window title, also the caption of its messages
using kv840::row::kWarningCaption;

inline constexpr int kNotAllSaved = 42;
inline constexpr int kWriteFailed = 43; // 'address:%d' and the name
inline constexpr int kReadFailed = 44;  // 'address:%d' and the name
inline constexpr int kLinkCaption = 62; // progress window
inline constexpr int kReading = 63;
inline constexpr int kWriting = 64;
inline constexpr int kWriteComplete = 65;
inline constexpr int kReadComplete = 66;
inline constexpr int kFileFilter = 67;
inline constexpr int kFileSaved = 69;
inline constexpr int kFileLoaded = 70;
inline constexpr int kIntegerRange = 72;    // "%d" .. "%d"
inline constexpr int kHundredthsRange = 73; // "%.2f" .. "%.2f"

inline constexpr int kConfirmCaption = 218;
inline constexpr int kConfirmOk = 219;
inline constexpr int kConfirmCancel = 220;
inline constexpr int kConfirmPrompt = 221;
inline constexpr int kConfirmWord = 222;
inline constexpr int kConfirmInputError = 223;

inline constexpr int kClose = 234;
inline constexpr int kReadAll = 235;
inline constexpr int kWriteAll = 236;
inline constexpr int kOnlyChanged = 237;
inline constexpr int kResetDefaults = 238;
inline constexpr int kSaveToFile = 239;
inline constexpr int kLoadFromFile = 240;
inline constexpr int kIntegerRangeLine = 241;    // range and factory default
inline constexpr int kHundredthsRangeLine = 242; // range and factory default
inline constexpr int kResetQuestion = 243;

inline constexpr int kFirmwareCaption = 397;
inline constexpr int kFirmwareOk = 398;
inline constexpr int kFirmwarePrompt = 399;

} // namespace kv840::params::row
