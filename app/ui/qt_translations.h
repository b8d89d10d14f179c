// Qt's own texts (standard buttons, the colour and file dialogs) in the
// program's language.
#pragma once

#include <QTranslator>
#include <memory>

namespace kv840 {

// Installs Qt's translations for `language` (a CLanguage index) on the
// application and returns the translator, which must live as long as they are
// wanted; nullptr for English (Qt's own language) or when the files are
// missing, and Qt then shows English.
std::unique_ptr<QTranslator> loadQtTranslations(int language);

} // namespace kv840
