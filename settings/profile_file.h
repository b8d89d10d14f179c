// Reader/writer of profile ("INI") files: "settings.ini" and the "*.kv840" parameter files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

/// One profile file held in memory.
///
/// Rules: section and key names match without regard to case; blanks around section names,
/// keys and values are ignored; the first matching section and the first matching key win.
/// setValue() replaces a key's line where it stands (keeping the key's spelling), adds a new
/// key after the last entry of its section and a missing section at the end of the file.
/// Every line that is not rewritten is kept byte for byte, including its line ending, so
/// foreign sections, comments and text in other encodings survive a save. Lines beginning
/// with ';' or '#' are comments; lines without '=' are not keys; a line that opens '[' but
/// has no ']' is no section header. A value in one pair of double or single quotes reads
/// without them. Files are UTF-8: a byte-order mark at the start of the file is kept apart
/// and written back; one anywhere else is ordinary text of its line.
///
/// save() writes a temporary file beside the target and renames it over the old one, so a
/// failed write leaves the previous file whole.
class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString& path() const { return m_path; }

    /// Reads the file. A missing file is not an error: it reads as empty and is created by
    /// save(). Returns false, with lastError(), when the file exists but cannot be read; a
    /// later save() then refuses, so an unreadable file is never overwritten with a stub.
    bool load();

    /// True when load() found the file.
    bool existed() const { return m_existed; }

    /// True when the section holds the key (with any value, empty included).
    bool contains(QStringView section, QStringView key) const;

    /// The key's value with surrounding blanks and then one pair of enclosing quotes (both
    /// '"' or both '\'') removed; `defaultValue` when the section or the key is missing. A key
    /// present with an empty value gives an empty string.
    QString value(QStringView section, QStringView key, const QString& defaultValue = {}) const;

    /// The key's value read as an integer (parseInt()); nullopt when the key is missing or its
    /// value is empty.
    std::optional<int32_t> intValue(QStringView section, QStringView key) const;

    /// Sets the key in memory. Returns false, with lastError(), and changes nothing when the
    /// section, key or value would break the line layout: a line break in any of them, '=' or
    /// a leading ';', '#' or '[' in the key, ']' in the section, or an empty section or key.
    /// A value with blanks at either end or in a pair of quotes of its own is written in one
    /// more pair of '"', so that value() gives it back unchanged.
    bool setValue(QStringView section, QStringView key, QStringView value);

    /// Writes the whole file atomically. Returns false, with lastError(), when it cannot.
    bool save();

    QString lastError() const { return m_lastError; }

    /// Reads a decimal number the way the C runtime's atol does, from at most the first 19
    /// characters of `text`: leading blanks, an optional sign, then digits up to the first
    /// other character; no digits gives 0. Values beyond the 32-bit range saturate.
    static int32_t parseInt(QStringView text);

    /// Convenience for one key: load, set, save. Returns false (and the reason in `error`
    /// when given) if any step fails.
    static bool writeString(const QString& path, QStringView section, QStringView key,
                            QStringView value, QString* error = nullptr);

    /// Convenience for one key: the value, or `defaultValue` when the file, section or key
    /// is missing or the file cannot be read.
    static QString readString(const QString& path, QStringView section, QStringView key,
                              const QString& defaultValue = {});

private:
    struct Line {
        QByteArray text; ///< the line without its terminator
        QByteArray eol;  ///< "\n", "\r\n" or empty for a last line without one
    };
    struct SectionRange {
        int header = -1; ///< index of the "[name]" line
        int end = -1;    ///< index of the next section's header or the line count
    };

    std::optional<SectionRange> findSection(QStringView section) const;
    int findKey(const SectionRange& range, QStringView key) const;
    QByteArray newLineEnding() const;

    QString m_path;
    std::vector<Line> m_lines;
    bool m_bom = false;
    bool m_existed = false;
    bool m_loadFailed = false;
    QString m_lastError;
};
