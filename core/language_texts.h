// The program's text table as the core's TextSource.
#pragma once

#include "language.h"
#include "text_source.h"

namespace kv840 {

class LanguageTexts final : public TextSource {
public:
    explicit LanguageTexts(const CLanguage& language) : m_language(language) {}
    QString text(int row) const override { return m_language.text(row); }

private:
    const CLanguage& m_language;
};

} // namespace kv840
