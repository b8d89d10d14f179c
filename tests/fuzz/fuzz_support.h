// Shared by the fuzz targets: the check that stops the run, and a scratch file.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace kv840::fuzz {

// An invariant that failed: abort, so that libFuzzer keeps the input.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A file in a directory of this process, in memory where the system has a
// memory file system: the targets write and rename files on every input, and a
// disk would make them crawl.
inline QString scratchFile(const QString& name) {
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/kv840-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/kv840-fuzz-XXXXXX");
    static QTemporaryDir dir(base);
    require(dir.isValid());
    return dir.filePath(name);
}

} // namespace kv840::fuzz
