#include "dialog_units.h"

#include <QFontMetrics>

namespace kv840 {

DialogUnits DialogUnits::forFont(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average over both cases, rounded half up: (sum / 26 + 1) / 2.
    const int width = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return DialogUnits(width > 0 ? width : 1, metrics.height() > 0 ? metrics.height() : 1);
}

} // namespace kv840
