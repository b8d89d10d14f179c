// The viewer's commands without a window: the toolbar buttons with their
// pictures and tool tips, which are enabled in each state of the window, the
// rows of the language table the window shows and the file dialog's filter in
// Qt's syntax.
#pragma once

#include <QString>
#include <array>

namespace kv840 {

namespace row {
inline constexpr int kViewerOverwrite = 55;     // "%s": the backup's path
inline constexpr int kViewerBackupFailed = 56;  // "%s"
inline constexpr int kViewerBackupSaved = 57;   // "%s"
inline constexpr int kViewerDeleteFailed = 58;  // "%s"
inline constexpr int kViewerDeleted = 59;       // "%s"
inline constexpr int kViewerClearRefused = 422; // "%s": the logger's file
inline constexpr int kViewerFileFilter = 68;    // "description|pattern|...||"
inline constexpr int kViewerNoColumn = 75;      // chooser item 0
inline constexpr int kViewerReading = 83;       // progress text
inline constexpr int kViewerClearing = 84;      // progress text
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
inline constexpr int kViewerFirstTip = 172; // 172..186: tool tips of commands 159..173
inline constexpr int kGotoCaption = 213;
inline constexpr int kGotoExample = 214;
inline constexpr int kGotoPrompt = 215;
inline constexpr int kGotoButton = 216;
} // namespace row

enum class ViewerCommand {
    GraphSettings = 159,
    Cursor = 160,
    GoTo = 161,
    ScrollLeft = 162,
    ScrollRight = 163,
    ZoomIn = 164,
    ZoomOut = 165,
    ZoomReset = 166,
    ZoomArea = 167,
    MaxEdit = 168,
    OpenDirectory = 169,
    Refresh = 170,
    Backup = 171,
    Clear = 172,
    Delete = 173,
};

inline constexpr int kFirstGraphCommand = 159;
inline constexpr int kLastGraphCommand = 168;
inline constexpr int kFirstFileCommand = 169;
inline constexpr int kLastFileCommand = 173;

// The window's states as far as its toolbars care.
enum class ViewerState {
    WindowOpened, // no file opened yet
    FileOpen,     // after a successful open
    NoFile,       // after a failed open, or the open file was deleted
};

// Whether `command` is enabled in `state`.
bool commandEnabled(int command, ViewerState state);
// The language table's row of a command's tool tip.
int commandTipRow(int command);
// The resource path of a command's 24 x 24 picture; empty for an unknown command.
QString commandIcon(int command);

// The filter text of a Windows-style file dialog ("Text (*.a)|*.a|All (*.*)|*.*||")
// as Qt's name filters joined by ";;"; "*.*" becomes "*", which on this platform
// is what matches every file.
QString qtFileFilter(const QString& windowsFilter);

// The number of series the viewer draws.
inline constexpr int kViewerSeriesCount = 5;

} // namespace kv840
