#include "qt_translations.h"

#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace kv840 {

std::unique_ptr<QTranslator> loadQtTranslations(int language) {
    if (language != kLanguageRussian) {
        return nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    // "qtbase" holds the widgets' texts; the meta file "qt" would pull in
    // modules the program does not use.
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace kv840
