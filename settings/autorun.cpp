#include "autorun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

namespace kv840 {

namespace {

// Escapes of a desktop entry string value: backslash and the control characters that
// would otherwise end or garble the line.
QString escapeStringValue(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

AutostartEntry::AutostartEntry(QString directory, QString name, QString programPath)
    : m_directory(std::move(directory)), m_name(std::move(name)),
      m_programPath(std::move(programPath)) {}

QString AutostartEntry::filePath() const {
    return QDir(m_directory).filePath(m_name + QStringLiteral(".desktop"));
}

QString AutostartEntry::quoteExecArgument(const QString& programPath) {
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%' starts a field
    // code everywhere in Exec and is doubled. The string-value escapes apply on top.
    QString quoted(u'"');
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
        if (c == u'%') {
            quoted += u'%';
        }
    }
    quoted += u'"';
    return escapeStringValue(quoted);
}

QString AutostartEntry::contents(const QString& name, const QString& programPath) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n")
        .arg(escapeStringValue(name), quoteExecArgument(programPath));
}

AutorunResult AutostartEntry::apply(bool enabled) const {
    const QString path = filePath();
    if (!enabled) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            return AutorunResult::Ok;
        }
        return QFile::remove(path) ? AutorunResult::Ok : AutorunResult::NoAccess;
    }

    if (!QDir().mkpath(m_directory)) {
        return AutorunResult::NoAccess;
    }
    const QByteArray wanted = contents(m_name, m_programPath).toUtf8();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == wanted) {
        return AutorunResult::Ok;
    }
    current.close();

    QSaveFile file(path);
    // Unbuffered for the same reason as ProfileFile::save(): write errors must not wait for
    // the flush in commit(), which QSaveFile does not check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(wanted) != wanted.size() || !file.commit()) {
        return AutorunResult::CannotSave;
    }
    return AutorunResult::Ok;
}

} // namespace kv840
