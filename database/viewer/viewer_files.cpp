// The viewer's file list, deletion and the check that protects the logger's file.
#include "viewer_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace kv840 {
namespace {

QString createdText(const QFileInfo& info) {
    // Not every file system records a birth time; the last status change is
    // the closest the others keep.
    QDateTime created = info.birthTime();
    if (!created.isValid()) {
        created = info.metadataChangeTime();
    }
    return created.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

bool sameInode(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

bool ListDatabaseFiles(const QString& path, std::vector<DatabaseFileRow>& rows,
                       const TextSource& texts) {
    const QFileInfo target(path.isEmpty() ? GetDefaultPath() : path);
    const QString fileName = target.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot) : QString();

    QDir dir = target.absoluteDir();
    dir.setNameFilters({QLatin1Char('*') + extension});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);
    QFileInfoList found = dir.entryInfoList();
    // The search order is by name; the list shows it reversed.
    std::sort(found.begin(), found.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    rows.clear();
    if (found.isEmpty()) {
        return false;
    }
    rows.reserve(static_cast<std::size_t>(found.size()));
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        rows.push_back({it->fileName(), createdText(*it),
                        formatFileSize(static_cast<uint64_t>(it->size()), texts)});
    }
    return true;
}

QString databaseListDirectory(const QString& path) {
    const QFileInfo target(path.isEmpty() ? GetDefaultPath() : path);
    QString dir = target.absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir;
}

bool isSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QString canonical = QFileInfo(a).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath()) {
        return true;
    }
    return sameInode(a, b);
}

ViewerDeleteResult deleteDatabaseFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return ViewerDeleteResult::Missing;
    }
    if (!QFile::remove(path)) {
        return ViewerDeleteResult::Failed;
    }
    // What the engine may have left beside it goes too.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return ViewerDeleteResult::Deleted;
}

bool isLoggerFile(const QString& path, const QString& loggerPath) {
    // Unlinking the file would leave the logger writing into a file no
    // directory names any more, and every later row would be lost.
    return isSameFile(path, loggerPath);
}

} // namespace kv840
