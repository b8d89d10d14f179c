#include "settings_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv840 {

namespace {

// QStandardPaths follows XDG_CONFIG_HOME / XDG_DATA_HOME with their usual fallbacks.
QString userConfigHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString userDataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace

QString programFilePath() {
    if (QCoreApplication::instance()) {
        QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty()) {
            return path;
        }
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString programDirectory() {
    const QString file = programFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

bool isDirectoryWritable(const QString& dir) {
    if (dir.isEmpty()) {
        return false;
    }
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

QString defaultSettingsPath(const QString& programDir) {
    if (isDirectoryWritable(programDir)) {
        return QDir(programDir).filePath(QString::fromLatin1(kSettingsFileName));
    }
    return QDir(userConfigHome())
        .filePath(QString::fromLatin1(kUserDirName) + u'/' +
                  QString::fromLatin1(kSettingsFileName));
}

QString defaultDatabasePath(const QString& programDir) {
    const QString relative =
        QString::fromLatin1(kDatabaseDirName) + u'/' + QString::fromLatin1(kDatabaseFileName);
    if (isDirectoryWritable(programDir)) {
        return QDir(programDir).filePath(relative);
    }
    return QDir(userDataHome()).filePath(QString::fromLatin1(kUserDirName) + u'/' + relative);
}

QString defaultAutostartDirectory() {
    return QDir(userConfigHome()).filePath(QStringLiteral("autostart"));
}

} // namespace kv840
