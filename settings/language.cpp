/*
 * Holds the current column of the compiled-in two-language table in one function-local static
 * object, with range-checked row lookups.
 */
#include "language.h"

void CLanguage::chooseLanguage(int winLanguage) {
    m_language = (winLanguage == kv840::kLanguageRussian || winLanguage == kv840::kLanguageEnglish)
                     ? winLanguage
                     : kv840::kLanguageRussian;
}

// The column check is 0..1 because each LanguageRow has exactly two entries.
const char* CLanguage::rawText(int row, int language) {
    if (row < 0 || row >= kv840::kLanguageRowCount || language < 0 || language > 1) {
        return nullptr;
    }
    return kv840::kLanguageRows[row].text[language];
}

QString CLanguage::text(int row) const {
    const char* raw = rawText(row, m_language);
    return raw ? QString::fromUtf8(raw) : QString();
}

CLanguage& lang() {
    static CLanguage instance;
    return instance;
}
