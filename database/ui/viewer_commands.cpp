#include "viewer_commands.h"

#include <QStringList>

namespace kv840 {
namespace {

constexpr std::array<const char*, kLastFileCommand - kFirstGraphCommand + 1> kIcons{
    "graph_settings",     "graph_cursor",   "graph_goto",     "graph_scroll_left",
    "graph_scroll_right", "graph_zoom_in",  "graph_zoom_out", "graph_zoom_reset",
    "graph_zoom_area",    "graph_max_edit", "file_open",      "file_refresh",
    "file_backup",        "file_clear",     "file_delete",
};

bool known(int command) {
    return command >= kFirstGraphCommand && command <= kLastFileCommand;
}

} // namespace

bool commandEnabled(int command, ViewerState state) {
    if (!known(command)) {
        return false;
    }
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
    return row::kViewerFirstTip + (command - kFirstGraphCommand);
}

QString commandIcon(int command) {
    if (!known(command)) {
        return {};
    }
    return QStringLiteral(":/kv840/viewer/icons/%1.svg")
        .arg(QLatin1String(kIcons[static_cast<size_t>(command - kFirstGraphCommand)]));
}

QString qtFileFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        if (description.isEmpty()) {
            break;
        }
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
        if (open > 0 && name.endsWith(u')')) {
            name = name.left(open).trimmed();
        }
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace kv840
