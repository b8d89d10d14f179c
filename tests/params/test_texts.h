// The program's own text table in a chosen language, as the params code takes it.
#pragma once

#include "language.h"
#include "language_texts.h"

namespace kv840::test {

struct Texts {
    explicit Texts(int language = kLanguageEnglish) { table.chooseLanguage(language); }
    CLanguage table;
    LanguageTexts texts{table};
};

} // namespace kv840::test
