/*
 * Maps the viewer's toolbar command ids to an icon resource and a tool-tip row. One table covers
 * the contiguous graph and file blocks, 159 to 173, and a second covers the export block, 180 to
 * 182. It also decides which commands are enabled in each ViewerState. A separate helper rewrites
 * Windows-style file dialog filters into Qt's name-filter syntax.
 */
#include "viewer_commands.h"

#include "text_rows.h"

#include <QStringList>

namespace kv840 {
namespace {

// Each command's picture and tool tip, in command order.
struct CommandLook {
    const char* icon;
    int tipRow;
};
// Indexed by command minus kFirstGraphCommand: GraphSettings (159) is entry 0 and Delete (173) is
// entry 14, so the order must follow the enum.
constexpr std::array<CommandLook, kLastFileCommand - kFirstGraphCommand + 1> kLooks{{
    {"graph_settings", row::kViewerTipGraphSettings},
    {"graph_cursor", row::kViewerTipCursor},
    {"graph_goto", row::kViewerTipGoTo},
    {"graph_scroll_left", row::kViewerTipScrollLeft},
    {"graph_scroll_right", row::kViewerTipScrollRight},
    {"graph_zoom_in", row::kViewerTipZoomIn},
    {"graph_zoom_out", row::kViewerTipZoomOut},
    {"graph_zoom_reset", row::kViewerTipZoomReset},
    {"graph_zoom_area", row::kViewerTipZoomArea},
    {"graph_max_edit", row::kViewerTipMaxEdit},
    {"file_open", row::kViewerTipOpenDirectory},
    {"file_refresh", row::kViewerTipRefresh},
    {"file_backup", row::kViewerTipBackup},
    {"file_clear", row::kViewerTipClear},
    {"file_delete", row::kViewerTipDelete},
}};

constexpr std::array<CommandLook, kLastExportCommand - kFirstExportCommand + 1> kExportLooks{{
    {"export_csv", row::kCsvExport},
    {"graph_save", row::kViewerTipSaveGraph},
    {"graph_print", row::kViewerTipPrintGraph},
}};

// Ids in the gap from 174 to 179, or outside both blocks, give nullptr, which the public functions
// read as unknown. For example, 181 gives kExportLooks[1], "graph_save".
const CommandLook* lookOf(int command) {
    if (command >= kFirstGraphCommand && command <= kLastFileCommand) {
        return &kLooks[static_cast<size_t>(command - kFirstGraphCommand)];
    }
    if (command >= kFirstExportCommand && command <= kLastExportCommand) {
        return &kExportLooks[static_cast<size_t>(command - kFirstExportCommand)];
    }
    return nullptr;
}

} // namespace

bool knownCommand(int command) {
    return lookOf(command) != nullptr;
}

bool commandEnabled(int command, ViewerState state) {
    if (!knownCommand(command)) {
        return false;
    }
    // With a file open, every known command is enabled, the export commands included.
    if (state == ViewerState::FileOpen) {
        return true;
    }
    // Without a file only what needs no data: the graph's settings, cursor and
    // manual maximum, and choosing another directory.
    switch (static_cast<ViewerCommand>(command)) {
    case ViewerCommand::GraphSettings:
    case ViewerCommand::Cursor:
    case ViewerCommand::MaxEdit:
    case ViewerCommand::OpenDirectory:
        return true;
    default:
        return false;
    }
}

int commandTipRow(int command) {
    const CommandLook* look = lookOf(command);
    return look != nullptr ? look->tipRow : -1;
}

QString commandIcon(int command) {
    const CommandLook* look = lookOf(command);
    if (look == nullptr) {
        return {};
    }
    // For example, OpenDirectory (169) gives ":/kv840/viewer/icons/file_open.svg".
    return QStringLiteral(":/kv840/viewer/icons/%1.svg").arg(QLatin1String(look->icon));
}

// Reads the '|'-separated parts as description and pattern pairs. A part left without a partner is
// dropped, and an empty description, such as the "||" end marker, stops the loop. Example: "Text
// (*.a)|*.a|All (*.*)|*.*||" gives "Text (*.a);;All (*)".
QString qtFileFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        if (description.isEmpty()) {
            break;
        }
        // Several patterns separated by ';' end up separated by spaces: "*.png;*.svg" gives "*.png
        // *.svg".
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        // Qt reads the patterns from the parentheses: replace the
        // description's own list with the one that follows it.
        QString name = description;
        const qsizetype open = name.lastIndexOf(u'(');
        // A description that begins with '(' keeps its whole text, because open must be above 0.
        if (open > 0 && name.endsWith(u')')) {
            name = name.left(open).trimmed();
        }
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace kv840
