/*
 * Turns the graph's shown picture into a PNG or SVG file or a printed page. saveGraph chooses the
 * format through graphFileFormat and writes through a QSaveFile; for SVG, writeSvg replays the
 * graph's painting into a QSvgGenerator. printGraph replays the same painting onto a printer,
 * scaled to fit. Both start from shownPicture, and a null or empty picture stops them with the
 * shared message.
 */
#include "graph_export.h"

#include "ultra_graph.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace kv840 {

namespace {

const QString kNothingDrawn = QStringLiteral("the graph has nothing drawn");

// The picture supplies only the size and resolution; the drawing comes from paintPicture, so the
// SVG holds vector paths rather than the pixels.
bool writeSvg(CUltraGraph& graph, const QImage& picture, QIODevice& out, const QString& title) {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setTitle(title);
    svg.setSize(picture.size());
    svg.setViewBox(QRect(QPoint(0, 0), picture.size()));
    // Its size in millimetres is the picture's on the screen it was drawn for.
    svg.setResolution(qRound(picture.dotsPerMeterX() * 0.0254));
    QPainter p;
    if (!p.begin(&svg)) {
        return false;
    }
    graph.paintPicture(p);
    return p.end();
}

} // namespace

GraphFileFormat graphFileFormat(const QString& path) {
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ? GraphFileFormat::Svg
                                                                     : GraphFileFormat::Png;
}

bool saveGraph(CUltraGraph& graph, const QString& path, const QString& title, QString& error) {
    const QImage picture = graph.shownPicture();
    if (picture.isNull()) {
        error = kNothingDrawn;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const bool written = graphFileFormat(path) == GraphFileFormat::Svg
                             ? writeSvg(graph, picture, file, title)
                             : picture.save(&file, "PNG");
    if (!written) {
        // A device error gives the file system's reason; a writer that failed without one gets a
        // generic text.
        error = file.error() != QFileDevice::NoError
                    ? file.errorString()
                    : QStringLiteral("the picture was not written");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool printGraph(CUltraGraph& graph, QPrinter& printer, QString& error) {
    const QSize size = graph.shownPicture().size();
    if (size.isEmpty()) {
        error = kNothingDrawn;
        return false;
    }
    QPainter p;
    if (!p.begin(&printer)) {
        error = QStringLiteral("the printer could not start");
        return false;
    }
    // The painter's origin is the printable area's corner.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // Fits the whole picture. A 960x300 picture on a 2000x1000 page gets min(2.08, 3.33) = 2.08
    // and fills the width; a 500x500 one gets 2, is 1000 wide and is shifted 500 to the right.
    const double scale = std::min(page.width() / size.width(), page.height() / size.height());
    p.translate((page.width() - size.width() * scale) / 2.0, 0.0);
    p.scale(scale, scale);
    graph.paintPicture(p);
    if (!p.end()) {
        error = QStringLiteral("the printer could not finish the page");
        return false;
    }
    return true;
}

} // namespace kv840
