#include "profile_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kv840 {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype kIntegerChars = 19;

bool hasLineBreak(QStringView text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

/// One stored line as text. QString::fromUtf8() would silently drop a byte-order mark at the
/// start of every line it converts; only the one at the start of the file is a mark, and load()
/// has already taken it off, so any other one stays part of its line.
/// Stateless, so that a sequence cut off at the end of the line reads as a replacement
/// character instead of vanishing while the decoder waits for the rest of it.
QString lineText(const QByteArray& line) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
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
    return trimmed.sliced(1, close - 1).trimmed();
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

bool isBlank(QByteArrayView line) {
    return line.trimmed().isEmpty();
}

bool isAscii(QByteArrayView text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

/// A name as the look-ups compare it: case folded code point by code point, the way
/// QString::compare() without regard to case compares, as UTF-8.
QByteArray foldedName(QStringView name) {
    bool ascii = true;
    for (const QChar c : name) {
        ascii = ascii && c.unicode() < 0x80;
    }
    if (ascii) {
        return name.toLatin1().toLower();
    }
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        // Appended unit by unit: the UCS-4 conversions of QString drop a byte-order mark,
        // which is part of a name here.
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded += QChar(QChar::highSurrogate(f));
            folded += QChar(QChar::lowSurrogate(f));
        } else {
            folded += QChar(static_cast<char16_t>(f));
        }
    }
    return folded.toUtf8();
}

enum class LineKind { Other, Header, Key };

struct LineName {
    LineKind kind = LineKind::Other;
    QByteArray folded; ///< the section or key name, folded
};

/// What a stored line is, by the same rules as headerName() and keyLine(). Plain ASCII lines,
/// nearly all of any real file, are read as bytes without a conversion per line.
LineName classify(QByteArrayView line) {
    if (!isAscii(line)) {
        const QString text = lineText(line.toByteArray());
        if (const auto name = headerName(text)) {
            return {LineKind::Header, foldedName(*name)};
        }
        if (const auto entry = keyLine(text)) {
            return {LineKind::Key, foldedName(entry->key)};
        }
        return {};
    }
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return {};
    }
    if (trimmed.front() == '[') {
        const qsizetype close = trimmed.indexOf(']');
        if (close >= 0) {
            return {LineKind::Header,
                    trimmed.sliced(1, close - 1).trimmed().toByteArray().toLower()};
        }
    }
    const qsizetype eq = trimmed.indexOf('=');
    if (eq <= 0) {
        return {};
    }
    const QByteArrayView key = trimmed.first(eq).trimmed();
    if (key.isEmpty()) {
        return {};
    }
    return {LineKind::Key, key.toByteArray().toLower()};
}

/// Reads a regular file whole. Opened without blocking, so that a FIFO in its place cannot
/// hold the caller; its kind and size are taken from the open descriptor.
enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome readRegularFile(const QString& path, QByteArray& data, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadOutcome::Missing;
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
        return ReadOutcome::Failed;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        const char* kind = S_ISDIR(info.st_mode)    ? "a directory"
                           : S_ISFIFO(info.st_mode) ? "a FIFO"
                           : S_ISCHR(info.st_mode)  ? "a character device"
                           : S_ISBLK(info.st_mode)  ? "a block device"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                                                    : "no regular file";
        error = QStringLiteral("not a regular file (%1); not read").arg(QLatin1String(kind));
        return ReadOutcome::Failed;
    }
    const QString tooLarge = QStringLiteral("larger than %1 MiB; not read")
                                 .arg(ProfileFile::kMaxFileSize / (1024 * 1024));
    if (info.st_size > ProfileFile::kMaxFileSize) {
        error = tooLarge;
        return ReadOutcome::Failed;
    }
    // The file may grow while it is read: reading stops one byte past the limit, which tells.
    const qsizetype limit = static_cast<qsizetype>(ProfileFile::kMaxFileSize) + 1;
    data.resize(std::min<qsizetype>(static_cast<qsizetype>(info.st_size) + 1, limit));
    qsizetype total = 0;
    for (;;) {
        if (total == data.size()) {
            if (data.size() == limit) {
                break;
            }
            data.resize(std::min<qsizetype>(data.size() * 2, limit));
        }
        const ssize_t got =
            ::read(fd, data.data() + total, static_cast<size_t>(data.size() - total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = QString::fromLocal8Bit(std::strerror(errno));
            data.clear();
            return ReadOutcome::Failed;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    if (total > ProfileFile::kMaxFileSize) {
        error = tooLarge;
        data.clear();
        return ReadOutcome::Failed;
    }
    data.resize(total);
    return ReadOutcome::Read;
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

bool ProfileFile::load() {
    m_data.clear();
    m_lines.clear();
    m_texts.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_eol = Eol::Lf;
    m_bom = false;
    m_existed = false;
    m_loadFailed = false;
    m_lastError.clear();

    QString error;
    switch (readRegularFile(m_path, m_data, error)) {
    case ReadOutcome::Missing:
        return true;
    case ReadOutcome::Failed:
        m_existed = true;
        m_loadFailed = true;
        m_lastError = error;
        return false;
    case ReadOutcome::Read:
        break;
    }
    m_existed = true;
    if (m_data.startsWith(kUtf8Bom)) {
        m_bom = true;
        m_data.remove(0, 3);
    }

    bool eolSeen = false;
    int current = -1; // the section the lines belong to, -1 for none or a repeated name
    const qsizetype size = m_data.size();
    qsizetype start = 0;
    while (start < size) {
        const qsizetype nl = m_data.indexOf('\n', start);
        Line line;
        line.begin = static_cast<int32_t>(start);
        if (nl < 0) {
            line.size = static_cast<int32_t>(size - start);
            start = size;
        } else {
            qsizetype textEnd = nl;
            line.eol = Eol::Lf;
            if (textEnd > start && m_data.at(textEnd - 1) == '\r') {
                --textEnd;
                line.eol = Eol::CrLf;
            }
            line.size = static_cast<int32_t>(textEnd - start);
            start = nl + 1;
            if (!eolSeen) {
                eolSeen = true;
                m_eol = line.eol;
            }
        }
        const int index = static_cast<int>(m_lines.size());
        m_lines.push_back(line);

        const QByteArrayView text = textOf(line);
        // Only a '[' can open a header: other lines need no look at their kind here.
        if (text.contains('[')) {
            LineName name = classify(text);
            if (name.kind == LineKind::Header) {
                if (current >= 0) {
                    m_sections[static_cast<std::size_t>(current)].end = index;
                }
                current = -1;
                if (!m_sectionIndex.contains(name.folded)) {
                    current = static_cast<int>(m_sections.size());
                    m_sectionIndex.insert(name.folded, current);
                    Section section;
                    section.header = index;
                    section.last = index;
                    m_sections.push_back(std::move(section));
                }
                continue;
            }
        }
        if (current >= 0 && !isBlank(text)) {
            m_sections[static_cast<std::size_t>(current)].last = index;
        }
    }
    if (current >= 0) {
        m_sections[static_cast<std::size_t>(current)].end = static_cast<int>(m_lines.size());
    }
    return true;
}

QByteArrayView ProfileFile::textOf(const Line& line) const {
    if (line.text >= 0) {
        return m_texts[static_cast<std::size_t>(line.text)];
    }
    return QByteArrayView(m_data.constData() + line.begin, line.size);
}

void ProfileFile::setText(Line& line, QByteArray text) {
    if (line.text >= 0) {
        m_texts[static_cast<std::size_t>(line.text)] = std::move(text);
        return;
    }
    line.text = static_cast<int32_t>(m_texts.size());
    m_texts.push_back(std::move(text));
}

QByteArray ProfileFile::eolBytes(Eol eol) {
    switch (eol) {
    case Eol::Lf:
        return QByteArray("\n");
    case Eol::CrLf:
        return QByteArray("\r\n");
    case Eol::None:
        break;
    }
    return {};
}

const ProfileFile::Section* ProfileFile::findSection(QStringView section) const {
    const auto it = m_sectionIndex.constFind(foldedName(section.trimmed()));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[static_cast<std::size_t>(*it)];
}

std::optional<ProfileFile::KeyPlace> ProfileFile::findKey(const Section& range,
                                                          QStringView key) const {
    if (!range.keys) {
        QHash<QByteArray, KeyPlace> keys;
        for (int i = range.header + 1; i < range.end; ++i) {
            LineName name = classify(textOf(m_lines[static_cast<std::size_t>(i)]));
            if (name.kind == LineKind::Key && !keys.contains(name.folded)) {
                keys.insert(name.folded, KeyPlace{i, -1});
            }
        }
        range.keys = std::move(keys);
    }
    const auto it = range.keys->constFind(foldedName(key.trimmed()));
    if (it == range.keys->cend()) {
        return std::nullopt;
    }
    return *it;
}

const ProfileFile::Line& ProfileFile::lineAt(const Section& section, const KeyPlace& place) const {
    return place.line >= 0 ? m_lines[static_cast<std::size_t>(place.line)]
                           : section.added[static_cast<std::size_t>(place.added)];
}

bool ProfileFile::contains(QStringView section, QStringView key) const {
    const Section* range = findSection(section);
    return range != nullptr && findKey(*range, key).has_value();
}

QString ProfileFile::value(QStringView section, QStringView key,
                           const QString& defaultValue) const {
    const Section* range = findSection(section);
    if (range == nullptr) {
        return defaultValue;
    }
    const auto place = findKey(*range, key);
    if (!place) {
        return defaultValue;
    }
    const QString written = keyLine(lineText(textOf(lineAt(*range, *place)).toByteArray()))->value;
    // Hand-edited files quote values; one pair of quotes is no part of the value.
    return isQuoted(written) ? written.mid(1, written.size() - 2) : written;
}

void ProfileFile::forEachEntry(
    QStringView section,
    const std::function<void(QStringView key, QStringView value)>& visit) const {
    const Section* range = findSection(section);
    if (range == nullptr) {
        return;
    }
    auto visitLine = [&visit](QByteArrayView text) {
        const auto entry = keyLine(lineText(text.toByteArray()));
        if (entry) {
            const QStringView value = entry->value;
            visit(entry->key, isQuoted(value) ? value.mid(1, value.size() - 2) : value);
        }
    };
    for (int i = range->header + 1; i < range->end; ++i) {
        visitLine(textOf(m_lines[static_cast<std::size_t>(i)]));
        if (i == range->last) {
            for (const Line& added : range->added) {
                visitLine(textOf(added));
            }
        }
    }
    if (range->last == range->header) {
        for (const Line& added : range->added) {
            visitLine(textOf(added));
        }
    }
}

std::optional<int32_t> ProfileFile::intValue(QStringView section, QStringView key) const {
    const QString text = value(section, key);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return parseInt(text);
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

    const Section* found = findSection(sectionName);
    if (found == nullptr) {
        if (!m_lines.empty()) {
            if (m_lines.back().eol == Eol::None) {
                m_lines.back().eol = m_eol;
            }
            if (!isBlank(textOf(m_lines.back()))) {
                Line blank;
                blank.eol = m_eol;
                setText(blank, QByteArray());
                m_lines.push_back(blank);
            }
        }
        Line header;
        header.eol = m_eol;
        setText(header, '[' + sectionName.toUtf8() + ']');
        const int index = static_cast<int>(m_lines.size());
        m_lines.push_back(header);
        Section added;
        added.header = index;
        added.end = index + 1;
        added.last = index;
        added.keys.emplace();
        m_sectionIndex.insert(foldedName(sectionName), static_cast<int>(m_sections.size()));
        m_sections.push_back(std::move(added));
        found = &m_sections.back();
    }
    Section& range = const_cast<Section&>(*found);

    if (const auto place = findKey(range, keyName)) {
        Line& line = place->line >= 0 ? m_lines[static_cast<std::size_t>(place->line)]
                                      : range.added[static_cast<std::size_t>(place->added)];
        // Keep the spelling the file already uses for the key.
        const QString spelling = keyLine(lineText(textOf(line).toByteArray()))->key;
        setText(line, spelling.toUtf8() + '=' + writtenValue(value));
        if (line.eol == Eol::None) {
            line.eol = m_eol;
        }
        return true;
    }

    // After the section's last non-blank line, so blank lines that separate it from the
    // next section stay in front of that section.
    Line& last =
        range.added.empty() ? m_lines[static_cast<std::size_t>(range.last)] : range.added.back();
    if (last.eol == Eol::None) {
        last.eol = m_eol;
    }
    Line line;
    line.eol = m_eol;
    setText(line, keyName.toUtf8() + '=' + writtenValue(value));
    range.added.push_back(line);
    range.keys->insert(foldedName(keyName), KeyPlace{-1, static_cast<int>(range.added.size()) - 1});
    return true;
}

bool ProfileFile::save() {
    if (m_loadFailed) {
        m_lastError =
            QStringLiteral("the file could not be read (%1); not overwriting it").arg(m_lastError);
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
    QHash<int, const Section*> addedAfter;
    qsizetype extra = 0;
    for (const Section& section : m_sections) {
        if (!section.added.empty()) {
            addedAfter.insert(section.last, &section);
        }
    }
    for (const QByteArray& text : m_texts) {
        extra += text.size() + 2;
    }
    QByteArray data;
    data.reserve(m_data.size() + extra + 3);
    if (m_bom) {
        data += kUtf8Bom;
    }
    auto append = [&](const Line& line) {
        data += textOf(line);
        data += eolBytes(line.eol);
    };
    const int count = static_cast<int>(m_lines.size());
    for (int i = 0; i < count; ++i) {
        append(m_lines[static_cast<std::size_t>(i)]);
        if (const Section* section = addedAfter.value(i, nullptr)) {
            for (const Line& line : section->added) {
                append(line);
            }
        }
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

} // namespace kv840
