// The two-language text table and the program-wide language choice.
#pragma once

#include <QString>

namespace kv840 {

/// Number of rows in the text table; rows are numbered 0..kLanguageRowCount-1.
// Rows 400 and up are the program's own additions (text_rows.h).
inline constexpr int kLanguageRowCount = 464;

/// Language indices: the column of the table a lookup takes.
inline constexpr int kLanguageRussian = 0;
inline constexpr int kLanguageEnglish = 1;

/// One row of the table: the same text in Russian (index 0) and English (index 1), UTF-8,
/// line breaks as "\r\n".
struct LanguageRow {
    const char* text[2];
};

/// The compiled-in table, kLanguageRowCount rows.
extern const LanguageRow kLanguageRows[kLanguageRowCount];

} // namespace kv840

/// The current text language of the program. One global object (see lang()); the language is
/// chosen once at start-up, after the settings are loaded, and stays for the whole run, so
/// worker threads may look texts up without a lock.
class CLanguage {
public:
    CLanguage() = default;
    virtual ~CLanguage() = default;
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    /// Takes the language from the "win_language" setting: 0 or 1 becomes the current
    /// language, any other value gives Russian.
    void chooseLanguage(int winLanguage);

    /// Current language index: kLanguageRussian or kLanguageEnglish.
    int language() const { return m_language; }

    /// Text of `row` in the current language; an empty string for a row outside the table.
    QString text(int row) const;

    /// Text of `row` in `language` (0 or 1) as stored: UTF-8, nullptr for a row or language
    /// outside the table.
    static const char* rawText(int row, int language);

private:
    int m_language = kv840::kLanguageRussian;
};

/// The program's one language object.
CLanguage& lang();
