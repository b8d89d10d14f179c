// Row numbers of the two-language text table that the program's code names.
// One list, so that a row used by several windows is defined once.
#pragma once

namespace kv840 {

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
inline constexpr int kDeviceParamsButton = 8;
inline constexpr int kSettingsButton = 9;
inline constexpr int kAboutButton = 10;
inline constexpr int kExitButton = 11;
inline constexpr int kDatabaseButton = 12;
inline constexpr int kLoadManagementButton = 13;
inline constexpr int kTimeConnect = 14;
inline constexpr int kLibraryVersion = 48;
inline constexpr int kSettingsDevice = 233;     // device parameters window title
inline constexpr int kLoadManagementTitle = 89; // load management window title
inline constexpr int kDatabaseTitle = 145;      // database viewer window title
inline constexpr int kFirstEvent = 383;         // 383..396: event texts
// Explanations of the I/O library's result codes and device exceptions
// (io_error_text.h).
inline constexpr int kIoNotOpen = 400;
inline constexpr int kIoTimeout = 401;
inline constexpr int kIoException = 402;      // "%s (code %d)"
inline constexpr int kIoExceptionFirst = 403; // 403..406: exception codes 1..4
inline constexpr int kIoExceptionOther = 407;
inline constexpr int kIoCrc = 408;
inline constexpr int kIoWrongSource = 409;
inline constexpr int kIoClosed = 410;
inline constexpr int kIoEchoOrMode = 411;
inline constexpr int kIoTooLong = 412;
inline constexpr int kIoOther = 413;          // "(code %d)"
inline constexpr int kHelpNotOpened = 414;    // "%s": the help file's path
inline constexpr int kSerialPermission = 415; // "%s": the port's device file
inline constexpr int kFault = 25;
inline constexpr int kLoadRelay = 26;
// Load management window; its title is kLoadManagementTitle.
inline constexpr int kPowerRange = 54; // "The value should range from 0 to 100."
inline constexpr int kLoadClose = 90;
inline constexpr int kLoadStart = 91;
inline constexpr int kLoadStop = 92;
inline constexpr int kLoadOn = 93;
inline constexpr int kLoadOff = 94;
inline constexpr int kLoadSet = 95;
inline constexpr int kLoadTwoPosition = 96;
inline constexpr int kLoadPid = 97;
inline constexpr int kLoadChannel1 = 98; // 98..101: "- Channel 1 -" .. "- Channel 4 -"
inline constexpr int kLoadWriteFailed = 102;
inline constexpr int kLoadLogicDisabled = 105;
inline constexpr int kLoadProgram1 = 106;
inline constexpr int kLoadProgram1Info = 107;
inline constexpr int kLoadProgram2 = 108;
inline constexpr int kLoadProgram2Info = 109;
} // namespace row

} // namespace kv840
