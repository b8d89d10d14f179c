/*
 * Renders the graph picture in two stages. render() paints the background, frame, zero line, axes
 * and labels with a QPainter that is closed before drawSeries writes the series straight into the
 * image's pixels. paint() draws the same frame onto any painter device, clipped to the client
 * area, and then strokes the series. drawFrame fills the area, draws the plot edges and the zero
 * line, then hands over to drawValueAxis and drawTimeAxis, which walk the layout's grid rows and
 * columns to choose ticks, dotted grid lines and labels. drawSeries fills the member buffers
 * m_path and m_markers, through the reduced or the full path as m_seriesPath selects, and passes
 * them to drawReduced or drawFull.
 */
#include "graph_renderer.h"

#include "graph_labels.h"
#include "graph_model.h"
#include "paint_helpers.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace kv840 {

namespace {

// Point size of the axis labels, used by both render() and paint() so that both show labels of the
// same size.
constexpr int kLabelPoints = 11;
// The dotted pen: three pixels drawn, three left out, counted from the line's start.
constexpr int kDotOn = 3;
constexpr int kDotPeriod = 6;

// Horizontal dotted line over columns [x0, x1) of row y.
void dottedRow(QPainter& p, int x0, int x1, int y, const QColor& c) {
    // Each step fills up to kDotOn pixels, clipped at x1. For example, x0 = 10 and x1 = 18 fill
    // columns 10 to 12, then 16 and 17 only, because min(3, 18 - 16) = 2.
    for (int x = x0; x < x1; x += kDotPeriod) {
        p.fillRect(QRect(x, y, std::min(kDotOn, x1 - x), 1), c);
    }
}

// Vertical dotted line from row y0 up to row y1 (y1 left out).
void dottedColumnUp(QPainter& p, int x, int y0, int y1, const QColor& c) {
    // Runs upward from y0, filling each dash below and including y. For example, y0 = 100 and y1 =
    // 95 fill rows 98 to 100; the next y, 94, is not above 95, so the loop ends.
    for (int y = y0; y > y1; y -= kDotPeriod) {
        const int length = std::min(kDotOn, y - y1);
        p.fillRect(QRect(x, y - length + 1, 1, length), c);
    }
}

QString latin(const std::string& text) {
    // Converts using the string's size rather than stopping at a terminating null.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void drawValueLabel(QPainter& p, const QString& text, int y, const GraphModel& model) {
    // Measures with the painter's current font, so drawFrame must set the label font before any
    // label is drawn.
    const QFontMetrics fm = p.fontMetrics();
    const TextBox box = valueLabelBox(y, fm.horizontalAdvance(text), fm.height(),
                                      model.layout().plot, model.metrics().labelGapX);
    p.drawText(QRect(box.left, box.top, box.width, box.height), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

QImage GraphRenderer::makePicture(QSize size, const GraphModel& model) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // A resolution is in dots per inch and an inch is 0.0254 m. For example, 96 dpi gives
    // qRound(3779.5) = 3780 dots per metre.
    picture.setDotsPerMeterX(qRound(model.metrics().dpi.x / 0.0254));
    picture.setDotsPerMeterY(qRound(model.metrics().dpi.y / 0.0254));
    return picture;
}

void GraphRenderer::render(QImage& picture, const GraphModel& model, const GraphAppearance& look) {
    // The picture is left untouched here, so it keeps its previous contents.
    if (!model.layoutDrawable() || picture.isNull()) {
        return;
    }
    {
        // The painter lives only in this block and is destroyed before drawSeries writes pixels
        // directly.
        QPainter p(&picture);
        drawFrame(p, picture.rect(), cellHeightFont(picture, kLabelPoints, false), model, look);
    }
    // One-pixel lines are written straight into the pixels, so no painter may be open here.
    drawSeries(picture, model, look);
}

void GraphRenderer::paint(QPainter& p, const GraphModel& model, const GraphAppearance& look) {
    if (!model.layoutDrawable()) {
        return;
    }
    const QRect area(0, 0, model.clientWidth(), model.clientHeight());
    // The labels take the size they have on the picture, whatever the device's resolution:
    // a printer's 1200 dpi would otherwise make them tiny against the scaled plot.
    const QImage probe = makePicture(QSize(1, 1), model);
    // save() and restore() keep the clip, and the font, pen and render hint that drawFrame sets,
    // from leaking into the caller's painter.
    p.save();
    p.setClipRect(area);
    drawFrame(p, area, cellHeightFont(probe, kLabelPoints, false), model, look);
    strokeSeries(p, model, look);
    p.restore();
}

void GraphRenderer::drawFrame(QPainter& p, const QRect& area, const QFont& font,
                              const GraphModel& model, const GraphAppearance& look) {
    // With antialiasing off, fills and one-pixel lines cover whole pixels, as they do in the
    // raster picture.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, colourFromRef(look.background));
    p.setFont(font);
    p.setPen(colourFromRef(look.text));

    const PlotArea& a = model.layout().plot;
    const QColor lines = colourFromRef(look.lines);
    // The four plot edges are drawn around the plot area, then the zero line across it at
    // zeroLineY.
    vLine(p, a.left, a.top, a.bottom, lines);
    hLine(p, a.left, a.right, a.bottom, lines);
    vLine(p, a.right, a.bottom, a.top, lines);
    hLine(p, a.right, a.left, a.top, lines);
    hLine(p, a.left, a.right, model.layout().zeroLineY, lines);

    drawValueAxis(p, model, look);
    drawTimeAxis(p, model, look);
}

void GraphRenderer::drawValueAxis(QPainter& p, const GraphModel& model,
                                  const GraphAppearance& look) {
    const GraphLayout& layout = model.layout();
    const GraphMetrics& m = model.metrics();
    const QColor lines = colourFromRef(look.lines);
    const int left = layout.plot.left;
    // The zero label is drawn on its own, whatever grid rows the layout yields.
    drawValueLabel(p, QString::fromLatin1(kZeroLabel), layout.zeroLineY, model);
    for (const GridLine& row : gridRows(layout)) {
        // Unlabelled rows get only a short tick. Labelled rows get either a dotted line across the
        // whole plot or a long tick, and always a label.
        if (!row.labelled) {
            hLine(p, left, left + m.shortTickX, row.pos, lines);
            continue;
        }
        if (look.horizontalGrid) {
            dottedRow(p, left, layout.plot.right, row.pos, lines);
        } else {
            hLine(p, left, left + m.longTickX, row.pos, lines);
        }
        drawValueLabel(p, latin(valueLabel(row.label)), row.pos, model);
    }
}

void GraphRenderer::drawTimeAxis(QPainter& p, const GraphModel& model,
                                 const GraphAppearance& look) {
    const GraphLayout& layout = model.layout();
    const GraphMetrics& m = model.metrics();
    const QColor lines = colourFromRef(look.lines);
    const int bottom = layout.plot.bottom;
    const QFontMetrics fm = p.fontMetrics();
    bool first = true;
    for (const GridLine& column : gridColumns(layout, model.windowBegin())) {
        // The first grid column never gets a dotted grid line, even with the vertical grid on; it
        // takes a long tick instead.
        const bool atLeftEdge = first;
        first = false;
        if (!column.labelled) {
            vLine(p, column.pos, bottom, bottom - m.shortTickY, lines);
            continue;
        }
        if (look.verticalGrid && !atLeftEdge) {
            dottedColumnUp(p, column.pos, bottom, layout.plot.top, lines);
        } else {
            vLine(p, column.pos, bottom, bottom - m.longTickY, lines);
        }
        const TimeLabel label = timeLabel(column.label);
        const QString timeText = latin(label.time);
        const QString dateText = latin(label.date);
        // The box is as wide as the wider of the time and date lines and two font heights tall.
        // The time sits in the top line and the date under it, each centred in that width.
        const int width = std::max(fm.horizontalAdvance(timeText), fm.horizontalAdvance(dateText));
        const TextBox box =
            timeLabelBox(column.pos, width, 2 * fm.height(), layout.plot, m.labelGapY);
        p.drawText(QRect(box.left, box.top, box.width, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, timeText);
        p.drawText(QRect(box.left, box.top + fm.height(), box.width, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, dateText);
    }
}

void GraphRenderer::drawSeries(QImage& picture, const GraphModel& model,
                               const GraphAppearance& look) {
    const bool markers = look.markers;
    // The map is taken once per render and shared by every series.
    const GraphMap map = model.map();
    const GraphMetrics& m = model.metrics();
    for (int i = 0; i < model.seriesCount(); ++i) {
        const CUltraGraphDataArray* s = model.series(i);
        // Null, hidden (visible == 0) and empty series are skipped.
        if (!s || !s->visible || s->empty()) {
            continue;
        }
        const QColor colour = colourFromRef(s->colour);
        // Pen width and marker size depend only on look.lineWidth, so they are the same for every
        // series.
        const int penWidth = m.seriesPenWidth(look.lineWidth);
        const int markerSize = m.markerSize(look.lineWidth);
        if (m_seriesPath == SeriesPath::Reduced) {
            // timesAscending() lets reducedPath use its search over sorted times. Marker positions
            // are worked out only when markers are on.
            reducedPath(s->points(), map, m_path, s->timesAscending());
            if (markers) {
                markerPositions(s->points(), map, m_markers);
            }
            drawReduced(picture, colour, penWidth, markerSize, markers);
        } else {
            fullPath(s->points(), map, m_path);
            drawFull(picture, colour, penWidth, markerSize, markers);
        }
    }
}

} // namespace kv840
