// Reader/writer of profile ("INI") files: "settings.ini" and the "*.kv840" parameter files.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv840 {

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
///
/// Only regular files up to kMaxFileSize are read: a FIFO would block the reader for good and
/// a device such as /dev/zero never ends. Loading indexes the file once, so looking keys up and
/// setting them costs no pass over the file, and saving is one pass.
class ProfileFile {
public:
    /// Far beyond any settings.ini or parameter file this program writes; a larger file is
    /// something else named by mistake.
    static constexpr qint64 kMaxFileSize = qint64{16} * 1024 * 1024;

    explicit ProfileFile(QString path);

    const QString& path() const { return m_path; }

    /// Reads the file. A missing file is not an error: it reads as empty and is created by
    /// save(). Returns false, with lastError(), when the file exists but cannot be read, is no
    /// regular file or is larger than kMaxFileSize; a later save() then refuses, so such a file
    /// is never overwritten with a stub.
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

    /// Calls `visit` with every key line of the section (the first section of that name), in
    /// file order and repeated keys included: the key as written without its blanks, and the
    /// value as value() would give it.
    void forEachEntry(QStringView section,
                      const std::function<void(QStringView key, QStringView value)>& visit) const;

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
    enum class Eol : uint8_t { None, Lf, CrLf };
    struct Line {
        int32_t begin = 0; ///< offset of the text in m_data, used while `text` is -1
        int32_t size = 0;  ///< length of that text, without the terminator
        int32_t text = -1; ///< index in m_texts of a line set or added after loading
        Eol eol = Eol::None;
    };
    struct KeyPlace {
        int line = -1;  ///< index in m_lines, or -1 for a key added by setValue()
        int added = -1; ///< index in the section's `added` when `line` is -1
    };
    /// The first section of a name. Later sections of the same name belong to nobody.
    struct Section {
        int header = -1; ///< index of its "[name]" line
        int end = -1;    ///< index of the next section header, or the line count
        int last = -1;   ///< its last non-blank line (the header when none): new keys go after it
        std::vector<Line> added; ///< keys added by setValue(), written after `last`
        /// Folded key name to its first line; built on the first look-up in the section.
        mutable std::optional<QHash<QByteArray, KeyPlace>> keys;
    };

    const Section* findSection(QStringView section) const;
    std::optional<KeyPlace> findKey(const Section& range, QStringView key) const;
    const Line& lineAt(const Section& section, const KeyPlace& place) const;
    QByteArrayView textOf(const Line& line) const;
    void setText(Line& line, QByteArray text);
    static QByteArray eolBytes(Eol eol);

    QString m_path;
    QByteArray m_data;         ///< the file as read, byte-order mark removed
    std::vector<Line> m_lines; ///< every line as read, then sections added at the end
    std::vector<QByteArray> m_texts;
    std::vector<Section> m_sections;
    QHash<QByteArray, int> m_sectionIndex; ///< folded name to its first section
    Eol m_eol = Eol::Lf;                   ///< the file's first line ending, for new lines
    bool m_bom = false;
    bool m_existed = false;
    bool m_loadFailed = false;
    QString m_lastError;
};

} // namespace kv840
