// The viewer's commands without a window: the toolbar buttons with their
// pictures and tool tips, which are enabled in each state of the window and
// the file dialog's filter in Qt's syntax.
#pragma once

#include "viewer_data.h"

#include <QString>
#include <array>

namespace kv840 {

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
    // The export commands sit in a block of their own, apart from the file commands.
    ExportCsv = 180,
    SaveGraph = 181,
    PrintGraph = 182,
};

inline constexpr int kFirstGraphCommand = 159;
inline constexpr int kLastGraphCommand = 168;
inline constexpr int kFirstFileCommand = 169;
inline constexpr int kLastFileCommand = 173;
inline constexpr int kFirstExportCommand = 180;
inline constexpr int kLastExportCommand = 182;

// Whether `command` is one of the three blocks above.
bool knownCommand(int command);
// Whether `command` is enabled in `state`.
bool commandEnabled(int command, ViewerState state);
// The language table's row of a command's tool tip; -1 for an unknown command.
int commandTipRow(int command);
// The resource path of a command's 24 x 24 picture; empty for an unknown command.
QString commandIcon(int command);

// The filter text of a Windows-style file dialog ("Text (*.a)|*.a|All (*.*)|*.*||")
// as Qt's name filters joined by ";;"; "*.*" becomes "*", which on this platform
// is what matches every file.
QString qtFileFilter(const QString& windowsFilter);

} // namespace kv840
