/*
 * Turns a picture file into a pixmap: SVG is drawn by the SVG renderer onto a transparent image,
 * while other formats load directly and, when another size is asked, are drawn smoothly onto a
 * transparent canvas of that size.
 */
#include "svg_pixmap.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kv840 {

QPixmap loadPicture(const QString& path, QSize size) {
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            return {};
        }
        // An empty size falls back to the SVG's own size; if that is empty too, a null pixmap
        // results.
        const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
        if (target.isEmpty()) {
            return {};
        }
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p);
        p.end();
        return QPixmap::fromImage(image);
    }
    QPixmap pm(path);
    if (!pm.isNull() && !size.isEmpty() && pm.size() != size) {
        QPixmap resized(size);
        resized.fill(Qt::transparent);
        QPainter p(&resized);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(resized.rect(), pm);
        p.end();
        pm = resized;
    }
    return pm;
}

} // namespace kv840
