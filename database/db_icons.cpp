/*
 * Makes the compiled-in logging-state pictures available, and turns a LoggerState into a resource
 * path or into an icon drawn at several sizes.
 */
#include "db_icons.h"

#include "db_logger.h"
#include "svg_pixmap.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerDatabaseIcons() {
    Q_INIT_RESOURCE(database_icons);
}

namespace kv840 {

bool initDatabaseIcons() {
    // The lambda runs only on the first call; every later call only checks again that both files
    // exist.
    static const bool registered = [] {
        registerDatabaseIcons();
        return true;
    }();
    return registered && QFile::exists(QString::fromLatin1(icons::kLoggingActive)) &&
           QFile::exists(QString::fromLatin1(icons::kLoggingError));
}

const char* loggerIconPath(LoggerState state) {
    switch (state) {
    case LoggerState::Active:
        return icons::kLoggingActive;
    case LoggerState::Error:
        return icons::kLoggingError;
    case LoggerState::Off:
        break;
    }
    // Off has no picture, and the empty path makes loggerIcon return a null icon.
    return "";
}

QIcon loggerIcon(LoggerState state) {
    const QString path = QString::fromLatin1(loggerIconPath(state));
    QIcon icon;
    if (path.isEmpty()) {
        return icon;
    }
    // Rendered per size: the notification area picks the size it draws at.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(loadPicture(path, QSize(side, side)));
    }
    return icon;
}

} // namespace kv840
