#include "profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <limits>
#include <utility>

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype kIntegerChars = 19;

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(QStringView text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

/// One stored line as text. QString::fromUtf8() would silently drop a byte-order mark at the
/// start of every line it converts; only the one at the start of the file is a mark, and load()
/// has already taken it off, so any other one stays part of its line.
QString lineText(const QByteArray& line) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

/// Section name of a header line ("[name]", blanks allowed around and inside the brackets),
/// or nullopt when the line is no header. A line that opens a bracket and never closes it
/// is no header: it belongs to the section above it.
std::optional<QString> headerName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0) {
        return std::nullopt;
    }
    return trimmed.mid(1, close - 1).trimmed();
}

bool isQuoteChar(QChar c) {
    return c == u'"' || c == u'\'';
}

/// True when `text` is wrapped in one pair of the same quote character.
bool isQuoted(QStringView text) {
    return text.size() >= 2 && isQuoteChar(text.front()) && text.back() == text.front();
}

struct KeyLine {
    QString key;
    QString value;
};

/// Key and value of an entry line "key = value" (the value as written, quotes included), or
/// nullopt for blank lines, comments, section headers and lines without '='.
std::optional<KeyLine> keyLine(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#') ||
        headerName(trimmed)) {
        return std::nullopt;
    }
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq <= 0) {
        return std::nullopt;
    }
    KeyLine result{trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()};
    if (result.key.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

/// The value as it goes into the file: in one pair of quotes when reading would otherwise
/// change it (blanks at either end, or a pair of quotes of its own), so that every value
/// reads back as written.
QByteArray writtenValue(QStringView value) {
    if (value.trimmed().size() == value.size() && !isQuoted(value)) {
        return value.toUtf8();
    }
    return '"' + value.toUtf8() + '"';
}

bool isBlank(const QByteArray& line) {
    return line.trimmed().isEmpty();
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

bool ProfileFile::load() {
    m_lines.clear();
    m_bom = false;
    m_existed = false;
    m_loadFailed = false;
    m_lastError.clear();

    QFile file(m_path);
    if (!file.exists()) {
        return true;
    }
    m_existed = true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        m_lastError = file.errorString();
        return false;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_loadFailed = true;
        m_lastError = file.errorString();
        return false;
    }
    if (data.startsWith(kUtf8Bom)) {
        m_bom = true;
        data.remove(0, 3);
    }
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        if (nl < 0) {
            m_lines.push_back({data.mid(start), QByteArray()});
            break;
        }
        qsizetype textEnd = nl;
        QByteArray eol("\n");
        if (textEnd > start && data.at(textEnd - 1) == '\r') {
            --textEnd;
            eol = "\r\n";
        }
        m_lines.push_back({data.mid(start, textEnd - start), eol});
        start = nl + 1;
    }
    return true;
}

std::optional<ProfileFile::SectionRange> ProfileFile::findSection(QStringView section) const {
    const QString wanted = section.trimmed().toString();
    const int count = static_cast<int>(m_lines.size());
    for (int i = 0; i < count; ++i) {
        const auto name = headerName(lineText(m_lines[i].text));
        if (!name || !sameName(*name, wanted)) {
            continue;
        }
        SectionRange range{i, count};
        for (int j = i + 1; j < count; ++j) {
            if (headerName(lineText(m_lines[j].text))) {
                range.end = j;
                break;
            }
        }
        return range;
    }
    return std::nullopt;
}

int ProfileFile::findKey(const SectionRange& range, QStringView key) const {
    const QString wanted = key.trimmed().toString();
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto entry = keyLine(lineText(m_lines[i].text));
        if (entry && sameName(entry->key, wanted)) {
            return i;
        }
    }
    return -1;
}

bool ProfileFile::contains(QStringView section, QStringView key) const {
    const auto range = findSection(section);
    return range && findKey(*range, key) >= 0;
}

QString ProfileFile::value(QStringView section, QStringView key,
                           const QString& defaultValue) const {
    const auto range = findSection(section);
    if (!range) {
        return defaultValue;
    }
    const int index = findKey(*range, key);
    if (index < 0) {
        return defaultValue;
    }
    const QString written = keyLine(lineText(m_lines[index].text))->value;
    // Hand-edited files quote values; one pair of quotes is no part of the value.
    return isQuoted(written) ? written.mid(1, written.size() - 2) : written;
}

std::optional<int32_t> ProfileFile::intValue(QStringView section, QStringView key) const {
    const QString text = value(section, key);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return parseInt(text);
}

QByteArray ProfileFile::newLineEnding() const {
    for (const Line& line : m_lines) {
        if (!line.eol.isEmpty()) {
            return line.eol;
        }
    }
    return QByteArray("\n");
}

bool ProfileFile::setValue(QStringView section, QStringView key, QStringView value) {
    const QStringView sectionName = section.trimmed();
    const QStringView keyName = key.trimmed();
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(u']')) {
        m_lastError = QStringLiteral("invalid section name");
        return false;
    }
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(u'=') ||
        keyName.startsWith(u';') || keyName.startsWith(u'#') || keyName.startsWith(u'[')) {
        m_lastError = QStringLiteral("invalid key name");
        return false;
    }
    if (hasLineBreak(value)) {
        m_lastError = QStringLiteral("value holds a line break");
        return false;
    }

    const QByteArray eol = newLineEnding();
    const auto range = findSection(sectionName);
    if (!range) {
        if (!m_lines.empty()) {
            if (m_lines.back().eol.isEmpty()) {
                m_lines.back().eol = eol;
            }
            if (!isBlank(m_lines.back().text)) {
                m_lines.push_back({QByteArray(), eol});
            }
        }
        m_lines.push_back({'[' + sectionName.toUtf8() + ']', eol});
        m_lines.push_back({keyName.toUtf8() + '=' + writtenValue(value), eol});
        return true;
    }

    const int existing = findKey(*range, keyName);
    if (existing >= 0) {
        // Keep the spelling the file already uses for the key.
        const QString spelling = keyLine(lineText(m_lines[existing].text))->key;
        m_lines[existing].text = spelling.toUtf8() + '=' + writtenValue(value);
        if (m_lines[existing].eol.isEmpty()) {
            m_lines[existing].eol = eol;
        }
        return true;
    }

    // After the section's last non-blank line, so blank lines that separate it from the
    // next section stay in front of that section.
    int insertAt = range->header + 1;
    for (int i = range->end - 1; i > range->header; --i) {
        if (!isBlank(m_lines[i].text)) {
            insertAt = i + 1;
            break;
        }
    }
    if (m_lines[insertAt - 1].eol.isEmpty()) {
        m_lines[insertAt - 1].eol = eol;
    }
    m_lines.insert(m_lines.begin() + insertAt,
                   Line{keyName.toUtf8() + '=' + writtenValue(value), eol});
    return true;
}

bool ProfileFile::save() {
    if (m_loadFailed) {
        m_lastError = QStringLiteral("the file could not be read; not overwriting it");
        return false;
    }
    QSaveFile file(m_path);
    // Unbuffered: a write error (disk full, size limit) must surface from write() itself.
    // When it only shows while close() flushes the buffer, QSaveFile still renames the
    // truncated temporary file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_lastError = file.errorString();
        return false;
    }
    QByteArray data;
    if (m_bom) {
        data += kUtf8Bom;
    }
    for (const Line& line : m_lines) {
        data += line.text;
        data += line.eol;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    m_existed = true;
    return true;
}

int32_t ProfileFile::parseInt(QStringView text) {
    const QStringView limited = text.left(kIntegerChars);
    qsizetype i = 0;
    while (i < limited.size() && limited[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < limited.size() && (limited[i] == u'+' || limited[i] == u'-')) {
        negative = limited[i] == u'-';
        ++i;
    }
    // 19 characters hold at most 19 digits, which fit an int64 before saturation.
    int64_t magnitude = 0;
    for (; i < limited.size(); ++i) {
        const char16_t c = limited[i].unicode();
        if (c < u'0' || c > u'9') {
            break;
        }
        if (magnitude <= std::numeric_limits<int32_t>::max()) {
            magnitude = magnitude * 10 + (c - u'0');
        }
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (signedValue < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(signedValue);
}

bool ProfileFile::writeString(const QString& path, QStringView section, QStringView key,
                              QStringView value, QString* error) {
    ProfileFile file(path);
    const bool ok = file.load() && file.setValue(section, key, value) && file.save();
    if (!ok && error) {
        *error = file.lastError();
    }
    return ok;
}

QString ProfileFile::readString(const QString& path, QStringView section, QStringView key,
                                const QString& defaultValue) {
    ProfileFile file(path);
    if (!file.load()) {
        return defaultValue;
    }
    return file.value(section, key, defaultValue);
}
