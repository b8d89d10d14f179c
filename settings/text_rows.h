// Row numbers of the two-language text table (language_rows.cpp) that the
// program's code names. This is the only place a row gets a name: a row that
// several windows show is named once, after what it says, and every window
// takes it from here.
//
// Two blocks are not listed one by one, because their own tables are the
// clearest place for them: the device parameters' groups, names and
// descriptions (rows 244..382, the parameter map) and the event texts
// (383..396, from kFirstEvent in the event list's order).
#pragma once

namespace kv840 {

namespace row {

// Shared by several windows.
inline constexpr int kProductName = 0;
inline constexpr int kChannel1 = 21; // 21..24: "Channel 1" .. "Channel 4"
inline constexpr int kErrorCaption = 36;
inline constexpr int kWarningCaption = 37;
inline constexpr int kDatabaseFileFilter = 68; // "description|pattern|...||"
inline constexpr int kNo = 75; // the no-parity choice, the viewer's "no column" item

// Main window, connection and live display.
inline constexpr int kLinkCaption = 1; // the connection's progress window
inline constexpr int kClosePort = 3;
inline constexpr int kTitleIdle = 4;
inline constexpr int kTitleConnected = 5;
inline constexpr int kConnect = 6;
inline constexpr int kDisconnect = 7;
inline constexpr int kDeviceParamsButton = 8;
inline constexpr int kSettingsButton = 9;
inline constexpr int kAboutButton = 10;
inline constexpr int kExitButton = 11;
inline constexpr int kDatabaseButton = 12;
inline constexpr int kLoadManagementButton = 13;
inline constexpr int kTimeConnect = 14;
inline constexpr int kChannelOff = 15;
inline constexpr int kModeOnOff = 16;
inline constexpr int kModePid = 17;
inline constexpr int kModeUnknown = 18;
inline constexpr int kLoadManual = 19;
inline constexpr int kLoadAuto = 20;
inline constexpr int kFault = 25;
inline constexpr int kLoadRelay = 26;
inline constexpr int kSecondCopy = 38;
inline constexpr int kErrorOpenCom = 39;
inline constexpr int kErrorSetupCom = 40;
inline constexpr int kErrorConnectIp = 41;
inline constexpr int kErrorThreadRun = 45;
inline constexpr int kLibraryVersion = 48;
inline constexpr int kErrorIdentify = 53;
inline constexpr int kOpenPort = 71;
inline constexpr int kExitWhileConnected = 74;
inline constexpr int kFindDevice = 78;
inline constexpr int kUnit = 79;
inline constexpr int kShortCircuit = 80;
inline constexpr int kBreakage = 81;
inline constexpr int kOff = 82;
inline constexpr int kFirstEvent = 383;       // 383..396: event texts
inline constexpr int kHelpNotOpened = 414;    // "%s": the help file's path
inline constexpr int kSerialPermission = 415; // "%s": the port's device file

// About window.
inline constexpr int kAboutCaption = 27;
inline constexpr int kAboutClose = 28;
inline constexpr int kAboutHelp = 29;
inline constexpr int kAboutLink = 30;
inline constexpr int kAboutMakerUrl = 31;
inline constexpr int kAboutDevLine = 32;
inline constexpr int kAboutDescription = 33;
inline constexpr int kAboutVersion = 34;
inline constexpr int kAboutFirmware = 35;

// Start at log-on (warnings of the settings store).
inline constexpr int kAutorunCannotSave = 46; // the entry cannot be written
inline constexpr int kAutorunNoAccess = 47;   // the autostart directory cannot be used

// Program settings dialog.
inline constexpr int kSettingsConfirmExit = 49;
inline constexpr int kSettingsConfirmReset = 50;
inline constexpr int kSettingsSaved = 51;
inline constexpr int kSettingsRestartNeeded = 52;
inline constexpr int kSettingsRussian = 60; // language choices
inline constexpr int kSettingsEnglish = 61;
inline constexpr int kParityOdd = 76; // parity choices after kNo
inline constexpr int kParityEven = 77;
inline constexpr int kSettingsCaption = 111;
inline constexpr int kSettingsExit = 112;
inline constexpr int kSettingsSave = 113;
inline constexpr int kSettingsReset = 114;
inline constexpr int kSettingsConnectionGroup = 115;
inline constexpr int kSettingsIpAddress = 116;
inline constexpr int kSettingsTcpPort = 117;
inline constexpr int kSettingsComPort = 118;
inline constexpr int kSettingsSpeed = 119;
inline constexpr int kSettingsParity = 120;
inline constexpr int kSettingsStopBits = 121;
inline constexpr int kSettingsDataBits = 122;
inline constexpr int kSettingsDeviceAddress = 123;
inline constexpr int kSettingsMode = 124;
inline constexpr int kSettingsTimeout = 125;
inline constexpr int kSettingsRepeats = 126;
inline constexpr int kSettingsLostConnect = 127;
inline constexpr int kSettingsInterfaceGroup = 128;
inline constexpr int kSettingsTextColour = 129;
inline constexpr int kSettingsBackgroundColour = 130;
inline constexpr int kSettingsValueTextColour = 131;
inline constexpr int kSettingsValueBackgroundColour = 132;
inline constexpr int kSettingsChangeColour = 133;
inline constexpr int kSettingsDatabaseGroup = 134;
inline constexpr int kSettingsDatabasePeriod = 135;
inline constexpr int kSettingsDatabaseFile = 136;
inline constexpr int kSettingsDatabaseHint = 137;
inline constexpr int kSettingsDatabaseEnable = 138;
inline constexpr int kSettingsSystemGroup = 139;
inline constexpr int kSettingsLanguage = 140;
inline constexpr int kSettingsAutorun = 141;
inline constexpr int kSettingsAutoconnect = 142;
inline constexpr int kSettingsMultiCopy = 143;
inline constexpr int kSettingsFullScreen = 144;
// Qt's "%1" placeholders and plain line breaks: these rows came from the
// platform's own dialogs.
inline constexpr int kSettingsCannotSave = 423; // "%1": the store's reason
inline constexpr int kSettingsCreateFile = 424; // "%1": the file
// The settings dialog's group of the panel's MQTT publisher.
inline constexpr int kSettingsMqttGroup = 447;
inline constexpr int kSettingsMqttEnable = 448;
inline constexpr int kSettingsMqttHost = 449;
inline constexpr int kSettingsMqttPort = 450;
inline constexpr int kSettingsMqttClientId = 451;
inline constexpr int kSettingsMqttUser = 452;
inline constexpr int kSettingsMqttPasswordFile = 453;
inline constexpr int kSettingsMqttTls = 454;
inline constexpr int kSettingsMqttCaFile = 455;
inline constexpr int kSettingsMqttPrefix = 456;
inline constexpr int kSettingsMqttQos = 457;
inline constexpr int kSettingsMqttDevice = 458;
inline constexpr int kSettingsMqttInvalid = 459; // the save refused: what the fields must hold
// What an empty box means, shown in it.
inline constexpr int kSettingsMqttClientIdEmpty = 460;
inline constexpr int kSettingsMqttUserEmpty = 461;
inline constexpr int kSettingsMqttPasswordFileEmpty = 462; // what the file holds
inline constexpr int kSettingsMqttCaFileEmpty = 463;

// Device parameters window and its small dialogs; its title is kSettingsDevice.
inline constexpr int kNotAllSaved = 42;
inline constexpr int kWriteFailed = 43;       // 'address:%d' and the name
inline constexpr int kReadFailed = 44;        // 'address:%d' and the name
inline constexpr int kParamsLinkCaption = 62; // the progress window
inline constexpr int kReading = 63;
inline constexpr int kWriting = 64;
inline constexpr int kWriteComplete = 65;
inline constexpr int kReadComplete = 66;
inline constexpr int kParamFileFilter = 67;
inline constexpr int kParamFileSaved = 69;
inline constexpr int kParamFileLoaded = 70;
inline constexpr int kIntegerRange = 72;    // "%d" .. "%d"
inline constexpr int kHundredthsRange = 73; // "%.2f" .. "%.2f"
inline constexpr int kConfirmCaption = 218;
inline constexpr int kConfirmOk = 219;
inline constexpr int kConfirmCancel = 220;
inline constexpr int kConfirmPrompt = 221;
inline constexpr int kConfirmWord = 222;
inline constexpr int kConfirmInputError = 223;
inline constexpr int kSettingsDevice = 233; // window title, also the caption of its messages
inline constexpr int kParamsClose = 234;
inline constexpr int kReadAll = 235;
inline constexpr int kWriteAll = 236;
inline constexpr int kOnlyChanged = 237;
inline constexpr int kResetDefaults = 238;
inline constexpr int kSaveToFile = 239;
inline constexpr int kLoadFromFile = 240;
inline constexpr int kIntegerRangeLine = 241;    // range and factory default
inline constexpr int kHundredthsRangeLine = 242; // range and factory default
inline constexpr int kResetQuestion = 243;
inline constexpr int kFirstChannelParamName = 268; // channel 1's first name; see param_map.cpp
inline constexpr int kFirmwareCaption = 397;
inline constexpr int kFirmwareOk = 398;
inline constexpr int kFirmwarePrompt = 399;
// Qt's "%1" (the file) and "%2" (why) placeholders, plain line breaks.
inline constexpr int kParamFileCannotSave = 425;
inline constexpr int kParamFileCannotRead = 426;
// The answers of the "try again" question.
inline constexpr int kAnswerCancel = 427;
inline constexpr int kAnswerTryAgain = 428;
inline constexpr int kAnswerContinue = 429;

// Load management window.
inline constexpr int kPowerRange = 54; // "The value should range from 0 to 100."
inline constexpr int kLoadManagementTitle = 89;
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
// The program-logic group's captions: never translated, they read the same in
// both languages.
inline constexpr int kLoadManualControl = 430;
inline constexpr int kLoadLogicControl = 431;
inline constexpr int kLoadLogicPrompt = 432;

// Measurement database and its logger (the caption is kDatabaseTitle).
inline constexpr int kDatabaseTitle = 145; // also the viewer's title
inline constexpr int kDbTrayTitle = 146;
inline constexpr int kDbTrayActive = 147;
inline constexpr int kDbTrayError = 148;
inline constexpr int kDbNoDirectory = 149;
inline constexpr int kDbCannotOpen = 150;
inline constexpr int kDbCannotCreate = 151;
inline constexpr int kDbCannotOpenTable = 152;
inline constexpr int kDbCannotCreateTable = 153;
inline constexpr int kDbCannotAddRow = 154;
inline constexpr int kDbFirstColumnCaption = 187; // 187..194: temp1..temp4, sp1..sp4
inline constexpr int kDbNotALog = 416;            // "%s": the file, "%s": why
inline constexpr int kDbEmptyFile = 417;          // why: zero bytes
inline constexpr int kDbNoTable = 418;            // why: "%s" the table
inline constexpr int kDbNoColumn = 419;           // why: "%s" the table, "%s" the column
inline constexpr int kDbLoggingAgain = 420;       // "%s": the file
inline constexpr int kDbFileReplaced = 421;       // "%s": the file

// Database viewer; its title is kDatabaseTitle, its file filter kDatabaseFileFilter.
inline constexpr int kViewerOverwrite = 55;    // "%s": the backup's path
inline constexpr int kViewerBackupFailed = 56; // "%s"
inline constexpr int kViewerBackupSaved = 57;  // "%s"
inline constexpr int kViewerDeleteFailed = 58; // "%s"; also the logger's file refused
inline constexpr int kViewerDeleted = 59;      // "%s"
inline constexpr int kViewerReading = 83;      // progress text
inline constexpr int kViewerClearing = 84;     // progress text
inline constexpr int kDbSizeBytes = 85;        // 85..88: bytes, KB, MB, GB
inline constexpr int kDbCannotReadData = 155;
inline constexpr int kViewerDatabaseGroup = 156;
inline constexpr int kViewerFirstRecord = 157;
inline constexpr int kViewerLastRecord = 158;
inline constexpr int kViewerRecordCount = 159;
inline constexpr int kViewerDateFilter = 160;
inline constexpr int kViewerFrom = 161;
inline constexpr int kViewerTo = 162;
inline constexpr int kViewerSeriesChoice = 163;
inline constexpr int kViewerOn = 164;
inline constexpr int kViewerColour = 165;
inline constexpr int kViewerErrorList = 166;
inline constexpr int kViewerFileName = 167; // 167..169: file list headers
inline constexpr int kViewerOtherColour = 170;
inline constexpr int kViewerNoPosition = 171;
// The toolbar commands' tool tips (viewer_commands.cpp pairs them with their commands).
inline constexpr int kViewerTipGraphSettings = 172;
inline constexpr int kViewerTipCursor = 173;
inline constexpr int kViewerTipGoTo = 174;
inline constexpr int kViewerTipScrollLeft = 175;
inline constexpr int kViewerTipScrollRight = 176;
inline constexpr int kViewerTipZoomIn = 177;
inline constexpr int kViewerTipZoomOut = 178;
inline constexpr int kViewerTipZoomReset = 179;
inline constexpr int kViewerTipZoomArea = 180;
inline constexpr int kViewerTipMaxEdit = 181;
inline constexpr int kViewerTipOpenDirectory = 182;
inline constexpr int kViewerTipRefresh = 183;
inline constexpr int kViewerTipBackup = 184;
inline constexpr int kViewerTipClear = 185;
inline constexpr int kViewerTipDelete = 186;
inline constexpr int kGotoCaption = 213;
inline constexpr int kGotoExample = 214;
inline constexpr int kGotoPrompt = 215;
inline constexpr int kGotoButton = 216;
inline constexpr int kDbGotoInvalid = 217;
inline constexpr int kViewerClearRefused = 422; // "%s": the logger's file

// Graph settings dialog.
inline constexpr int kGraphSettingsCaption = 195;
inline constexpr int kGraphBackgroundColour = 196;
inline constexpr int kGraphTextColour = 197;
inline constexpr int kGraphLinesColour = 198;
inline constexpr int kGraphCursorColour = 199;
inline constexpr int kGraphSeries1Colour = 200; // 200..204: series 1..5
inline constexpr int kGraphLineWidth = 205;
inline constexpr int kGraphGridX = 206;
inline constexpr int kGraphGridY = 207;
inline constexpr int kGraphPoints = 208;
inline constexpr int kGraphDefault = 209;
inline constexpr int kGraphSave = 210;
inline constexpr int kGraphExit = 211;
inline constexpr int kGraphOtherColour = 212;

// Ranges dialog of a channel's temperature bar.
inline constexpr int kRangeCaption = 224;
inline constexpr int kRangeCancel = 225;
inline constexpr int kRangeSave = 226;
inline constexpr int kRangeChannel1 = 227; // 227..230: channels 1..4
inline constexpr int kRangeMaximum = 231;
inline constexpr int kRangeMinimum = 232;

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
inline constexpr int kIoOther = 413; // "(code %d)"

// Export of a log's rows as CSV (csv_export.h): the command, its progress and
// what the user is told at the end.
inline constexpr int kCsvExport = 433;          // the command and its window's caption
inline constexpr int kCsvExportProgress = 434;  // "%s": rows written so far
inline constexpr int kCsvFileFilter = 435;      // the file dialog's filter
inline constexpr int kCsvExportDone = 436;      // "%s" rows, "%s" the file
inline constexpr int kCsvExportCancelled = 437; // "%s": the file
inline constexpr int kCsvExportFailed = 438;    // "%s" the file, "%s" why
inline constexpr int kCsvExportIsTheLog = 439;  // why, when the file named is the log

// The viewer reads a file without summaries once to make them, in its cache.
inline constexpr int kViewerBuildingSummaries = 440; // the progress window's text

// The viewer's graph as a picture and on paper (graph_export.h): the commands'
// tool tips, the save dialog's filter and what the user is told.
inline constexpr int kViewerTipSaveGraph = 441;
inline constexpr int kViewerTipPrintGraph = 442;
inline constexpr int kGraphFileFilter = 443;  // Qt's filter syntax
inline constexpr int kGraphSaved = 444;       // "%s": the file
inline constexpr int kGraphSaveFailed = 445;  // "%s" the file, "%s" why
inline constexpr int kGraphPrintFailed = 446; // "%s": why

} // namespace row

} // namespace kv840
