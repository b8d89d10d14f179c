// The program's text table as the core's TextSource.
#pragma once

#include "language.h"
#include "text_source.h"

namespace kv840 {

class LanguageTexts final : public TextSource {
public:
    explicit LanguageTexts(const CLanguage& language) : language_(language) {}
    QString text(int row) const override { return language_.text(row); }

private:
    const CLanguage& language_;
};

} // namespace kv840
