#include "settings_dlg_icons.h"

#include "kv840_icons.h"

#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace; naming the initialiser pulls the
// compiled pictures out of the static resource library.
static void registerSettingsDlgPictures() {
    Q_INIT_RESOURCE(settings_dialog);
}

namespace kv840 {

void initSettingsDlgResources() {
    static const bool done = [] {
        initResources();
        registerSettingsDlgPictures();
        return true;
    }();
    (void)done;
}

QPixmap settingsDlgPixmap(const char* path, int size) {
    initSettingsDlgResources();
    // Rendered directly so that no image-format plug-in is needed.
    QSvgRenderer renderer(QString::fromLatin1(path));
    if (!renderer.isValid() || size <= 0) {
        return {};
    }
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon settingsDlgIcon(const char* path, int size) {
    const QPixmap pixmap = settingsDlgPixmap(path, size);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

} // namespace kv840
