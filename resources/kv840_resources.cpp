#include "kv840_icons.h"

#include <QFile>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace. Referencing the initialiser here pulls
// the compiled resource object out of the static library.
static void registerPictures() {
    Q_INIT_RESOURCE(kv840_pictures);
    Q_INIT_RESOURCE(settings_dialog);
}

namespace kv840 {

bool initResources() {
    static const bool registered = [] {
        registerPictures();
        return true;
    }();
    return registered && QFile::exists(QString::fromLatin1(icons::kApp));
}

} // namespace kv840
