// Where the core takes its user-visible texts from: a row of the two-language
// text table in the language chosen at start. An interface, so that the core's
// tests can run with a table of their own.
#pragma once

#include <QString>

namespace kv840 {

class TextSource {
public:
    virtual ~TextSource() = default;
    virtual QString text(int row) const = 0;
};

// Rows of the text table used by the application core.
namespace row {
inline constexpr int kProductName = 0;
inline constexpr int kLinkCaption = 1;
inline constexpr int kClosePort = 3;
inline constexpr int kTitleIdle = 4;
inline constexpr int kTitleConnected = 5;
inline constexpr int kConnect = 6;
inline constexpr int kDisconnect = 7;
inline constexpr int kChannelOff = 15;
inline constexpr int kModeOnOff = 16;
inline constexpr int kModePid = 17;
inline constexpr int kModeUnknown = 18;
inline constexpr int kLoadManual = 19;
inline constexpr int kLoadAuto = 20;
inline constexpr int kChannel1 = 21; // 21..24: "Channel 1" .. "Channel 4"
inline constexpr int kErrorCaption = 36;
inline constexpr int kWarningCaption = 37;
inline constexpr int kSecondCopy = 38;
inline constexpr int kErrorOpenCom = 39;
inline constexpr int kErrorSetupCom = 40;
inline constexpr int kErrorConnectIp = 41;
inline constexpr int kErrorThreadRun = 45;
inline constexpr int kErrorIdentify = 53;
inline constexpr int kOpenPort = 71;
inline constexpr int kExitWhileConnected = 74;
inline constexpr int kFindDevice = 78;
inline constexpr int kUnit = 79;
inline constexpr int kShortCircuit = 80;
inline constexpr int kBreakage = 81;
inline constexpr int kOff = 82;
inline constexpr int kSettingsDevice = 233;     // device parameters window title
inline constexpr int kLoadManagementTitle = 89; // load management window title
inline constexpr int kDatabaseTitle = 145;      // database viewer window title
inline constexpr int kFirstEvent = 383;         // 383..396: event texts
} // namespace row

} // namespace kv840
