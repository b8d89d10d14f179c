/*
 * Builds the About box strings that are assembled from parts: the firmware range from the device
 * limits, rich text with one link, and the help file name for a language index.
 */
#include "about_texts.h"

#include "device_map.h"

namespace kv840 {

QString firmwareRangeText() {
    return QString::number(device::kFirmwareMin) + QStringLiteral(" - ") +
           QString::number(device::kFirmwareMax);
}

// Only the first "<a>" and the first "</a>" after it count; for "See <a>site</a> now", start is 4,
// end is 11, inner is "site" and after is " now".
QString linkMarkup(const QString& text, const QString& url) {
    static const QString open = QStringLiteral("<a>");
    static const QString close = QStringLiteral("</a>");
    const qsizetype start = text.indexOf(open);
    const qsizetype end = start < 0 ? -1 : text.indexOf(close, start + open.size());
    if (end < 0) {
        return text.toHtmlEscaped();
    }
    const QString before = text.left(start);
    const QString inner = text.mid(start + open.size(), end - start - open.size());
    const QString after = text.mid(end + close.size());
    return before.toHtmlEscaped() + QStringLiteral("<a href=\"") + url.toHtmlEscaped() +
           QStringLiteral("\">") + inner.toHtmlEscaped() + close + after.toHtmlEscaped();
}

QString helpFileName(int languageIndex) {
    return languageIndex == 1 ? QStringLiteral("kv840eng.html") : QStringLiteral("kv840rus.html");
}

} // namespace kv840
