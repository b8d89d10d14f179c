/*
 * Works out where the program's settings, data and autostart entries go. programFilePath finds the
 * running executable, and programLayout classifies its directory as Installed or Portable.
 * keepsFilesBesideProgram adds a writability check, and each default*Path function uses it to
 * choose between the program directory and a per-user XDG location under kUserDirName. Paths are
 * only composed here; no directory or file is created.
 */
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
    // applicationFilePath needs a QCoreApplication instance, so before one exists the path is
    // taken from the /proc/self/exe symbolic link instead.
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

#ifdef KV840_INSTALLED
const bool kBuiltForPackage = true;
#else
const bool kBuiltForPackage = false;
#endif

ProgramLayout programLayout(const QString& programDir, bool builtForPackage) {
    if (builtForPackage) {
        return ProgramLayout::Installed;
    }
    // An unknown directory counts as Portable, but keepsFilesBesideProgram still rejects it,
    // because isDirectoryWritable returns false for an empty path.
    if (programDir.isEmpty()) {
        return ProgramLayout::Portable;
    }
    // cleanPath folds ".." and redundant separators, so "/opt/../usr/bin" compares as "/usr/bin".
    // Testing the "/usr/" prefix with its slash keeps a sibling such as "/usrdata" Portable.
    const QString dir = QDir::cleanPath(QDir(programDir).absolutePath());
    // /usr/bin, /usr/lib/kv840, /usr/local/bin: directories that belong to the system,
    // whoever may write into them. The package's private directory counts wherever its
    // tree was unpacked.
    if (dir == QLatin1String("/usr") || dir.startsWith(QLatin1String("/usr/")) ||
        dir.endsWith(QLatin1String("/lib/kv840"))) {
        return ProgramLayout::Installed;
    }
    return ProgramLayout::Portable;
}

bool keepsFilesBesideProgram(const QString& programDir) {
    // Both conditions must hold, so a Portable directory this user cannot write falls back to the
    // per-user locations, as an Installed one does.
    return programLayout(programDir) == ProgramLayout::Portable && isDirectoryWritable(programDir);
}

// For example, a writable portable copy in /opt/x gives /opt/x/settings.ini; otherwise the file
// goes under the config home, in KV-840/settings.ini.
QString defaultSettingsPath(const QString& programDir) {
    if (keepsFilesBesideProgram(programDir)) {
        return QDir(programDir).filePath(QString::fromLatin1(kSettingsFileName));
    }
    return QDir(userConfigHome())
        .filePath(QString::fromLatin1(kUserDirName) + u'/' +
                  QString::fromLatin1(kSettingsFileName));
}

QString defaultDataDirectory(const QString& programDir) {
    if (keepsFilesBesideProgram(programDir)) {
        return programDir;
    }
    return QDir(userDataHome()).filePath(QString::fromLatin1(kUserDirName));
}

// With a data directory of ~/.local/share/KV-840, the result is
// ~/.local/share/KV-840/Database/KV840_db.mdb.
QString defaultDatabasePath(const QString& programDir) {
    return QDir(defaultDataDirectory(programDir))
        .filePath(QString::fromLatin1(kDatabaseDirName) + u'/' +
                  QString::fromLatin1(kDatabaseFileName));
}

QString defaultAutostartDirectory() {
    return QDir(userConfigHome()).filePath(QStringLiteral("autostart"));
}

} // namespace kv840
