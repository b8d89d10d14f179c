// The graph control on the offscreen platform: pixels that prove its drawing rules, the
// reduced series path against the full one, the overlay, and mouse, wheel and maximum box
// input changing the model.
#include "graph_renderer.h"
#include "paint_helpers.h"
#include "simulated_day.h"
#include "ultra_edit.h"
#include "ultra_graph.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>
#include <climits>
#include <memory>

namespace {

const QColor kBackground(0, 32, 0);
const QColor kLines(192, 192, 192);
const QColor kCursor(0, 255, 0);
const QColor kSeries(81, 108, 238);
constexpr std::uint32_t kSeriesRef = 81 | (108 << 8) | (238 << 16);

QColor xorColour(const QColor& a, const QColor& b) {
    return QColor(a.red() ^ b.red(), a.green() ^ b.green(), a.blue() ^ b.blue());
}

QImage frame(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// 445 x 240 at 96 dpi: plot area L 40, T 5, R 440, B 205, 40 cells of 10 pixels across over
// 100.0 .. 101.25 (1/32 day each). Series 1 (hidden) holds -10 and 40: zero line at row 165,
// 1.25 per 5-pixel cell. Series 0 runs at 20 (row 85) from column 140 to column 240.
struct Fixture {
    explicit Fixture(bool markers = false) {
        look.markers = markers;
        graph = std::make_unique<CUltraGraph>();
        graph->setAppearance(look);
        graph->setDpi(kv840::GraphDpi{96, 96});
        graph->resize(445, 240);
        graph->AddSeries(kSeriesRef);
        graph->AddSeries(0xffffff, 0);
        graph->AddPoint(0, 100.3125, 20.0);
        graph->AddPoint(0, 100.625, 20.0);
        graph->AddPoint(1, 100.5, -10.0);
        graph->AddPoint(1, 100.5, 40.0);
        graph->SetTimeRange(100.0, 101.25);
    }
    QImage shot() { return frame(*graph); }

    kv840::GraphAppearance look; // the default, dark look
    std::unique_ptr<CUltraGraph> graph;
};

void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void wheel(QWidget& w, int delta, Qt::KeyboardModifiers keys) {
    const QPointF at(200, 100);
    QWheelEvent e(at, w.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

// Pixels that differ between two images of one size.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

// True when every pixel where `a` and `b` differ has a pixel of its colour in `b` within
// one pixel: a stroke that moved by at most a pixel at some edge, nothing more.
bool differencesAreEdgePixels(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) {
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    near = b.rect().contains(p) && b.pixel(p) == a.pixel(x, y);
                }
            }
            if (!near) {
                return false;
            }
        }
    }
    return true;
}

// A picture of the five series of a simulated day and some awkward extras, rendered off
// screen with `path`.
QImage renderDay(kv840::SeriesPath path, int lineWidth, bool markers, kv840::GraphDpi dpi,
                 bool zoomed) {
    static const kv840::demo::SimulatedDay day = kv840::demo::simulatedDay(2010, 4, 21);
    kv840::GraphAppearance look;
    look.lineWidth = lineWidth;
    look.markers = markers;
    kv840::GraphModel model;
    model.setDpi(dpi);
    for (std::size_t i = 0; i < day.series.size(); ++i) {
        model.AddSeries(0x203040u * static_cast<std::uint32_t>(i + 1) + 0x40u);
        for (const CUltraGraphData& p : day.series[i]) {
            model.AddPoint(static_cast<int>(i), p.time, p.value);
        }
    }
    // Back and forth in time, with gaps of no value, and one lone point.
    const int odd = model.AddSeries(0x00ffffu);
    for (int i = 0; i < 3000; ++i) {
        const double t = day.start + 0.3 + 0.0001 * ((i * 7919) % 3000);
        model.AddPoint(odd, t, i % 97 == 0 ? NAN : 30.0 + (i * 31 % 50));
    }
    model.AddPoint(model.AddSeries(0xff00ffu), day.start + 0.75, 100.0);
    model.SetTimeRange(day.start, day.end);
    model.setClientSize(1920, 600);
    model.render();
    if (zoomed) {
        model.ZoomIn(); // no canvas: the zoom takes the scale of the render above
        model.ScrollRight();
        model.setManualMaximum(90); // values above are drawn on the top edge
        model.render();
    }
    kv840::GraphRenderer renderer;
    renderer.setSeriesPath(path);
    QImage picture = kv840::GraphRenderer::makePicture(QSize(1920, 600), model);
    renderer.render(picture, model, look);
    return picture;
}

} // namespace

class GraphWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void render_provesTheDrawingRules();
    void render_gridSwitchesGiveTicks();
    void render_onlyWhenSomethingChanged();
    void reducedPath_identicalOnePixelLines_data();
    void reducedPath_identicalOnePixelLines();
    void reducedPath_widerLinesAndMarkersLookRight_data();
    void reducedPath_widerLinesAndMarkersLookRight();
    void overlay_cursorCrossAndReadoutPlacement();
    void overlay_zoomBoxDragZooms();
    void input_wheel();
    void input_zoomCursorShape();
    void maximumBox_digitsOnlyAndEnterApplies();
    void maximumBox_number_data();
    void maximumBox_number();
    void resolution_192dpiScalesMarginsAndTicks();
};

void GraphWidgetTest::render_provesTheDrawingRules() {
    Fixture f;
    const QImage img = f.shot();
    QCOMPARE(f.graph->model().plotArea(), (kv840::PlotArea{40, 5, 440, 205}));
    QCOMPARE(f.graph->model().layout().zeroLineY, 165);
    // Frame and zero line in the line colour, background around them.
    QCOMPARE(img.pixelColor(300, 165), kLines);
    QCOMPARE(img.pixelColor(300, 205), kLines);
    QCOMPARE(img.pixelColor(40, 100), kLines);
    QCOMPARE(img.pixelColor(440, 100), kLines);
    QCOMPARE(img.pixelColor(300, 164), kBackground);
    QCOMPARE(img.pixelColor(441, 100), kBackground);
    // The labelled row 10 cells above zero (y 115) is a dotted line: three on, three off.
    QCOMPARE(img.pixelColor(46, 115), kLines);
    QCOMPARE(img.pixelColor(48, 115), kLines);
    QCOMPARE(img.pixelColor(49, 115), kBackground);
    QCOMPARE(img.pixelColor(51, 115), kBackground);
    QCOMPARE(img.pixelColor(52, 115), kLines);
    // An unlabelled row has only its short tick (4 pixels from L).
    QCOMPARE(img.pixelColor(43, 110), kLines);
    QCOMPARE(img.pixelColor(44, 110), kBackground);
    // The labelled column j = 10 (x 140) is dotted from B up; j = 0 has a long tick only.
    QCOMPARE(img.pixelColor(140, 203), kLines);
    QCOMPARE(img.pixelColor(140, 201), kBackground);
    QCOMPARE(img.pixelColor(140, 199), kLines);
    QCOMPARE(img.pixelColor(40, 198), kLines);
    QCOMPARE(img.pixelColor(40, 197), kLines); // the frame itself
    QCOMPARE(img.pixelColor(41, 198), kBackground);
    QCOMPARE(img.pixelColor(150, 202), kLines); // short tick: rows 205 .. 202
    QCOMPARE(img.pixelColor(150, 201), kBackground);
    // The series where the mapping puts it: row 165 - 20 / 1.25 * 5 = 85, columns 140 .. 240.
    QCOMPARE(img.pixelColor(140, 85), kSeries);
    QCOMPARE(img.pixelColor(200, 85), kSeries);
    QCOMPARE(img.pixelColor(240, 85), kSeries);
    QCOMPARE(img.pixelColor(200, 84), kBackground);
    QCOMPARE(img.pixelColor(241, 85), kBackground);
    // Labels: something drawn left of L beside row 115 and below B under column 140.
    bool valueLabel = false;
    for (int x = 0; x < 37 && !valueLabel; ++x) {
        for (int y = 108; y <= 122 && !valueLabel; ++y) {
            valueLabel = img.pixelColor(x, y) != kBackground;
        }
    }
    QVERIFY(valueLabel);
    QCOMPARE(img.pixelColor(38, 115), kBackground); // ends scaled(3) left of L
    bool timeLabel = false;
    for (int x = 120; x < 160 && !timeLabel; ++x) {
        for (int y = 208; y < 240 && !timeLabel; ++y) {
            timeLabel = img.pixelColor(x, y) != kBackground;
        }
    }
    QVERIFY(timeLabel);
    QCOMPARE(img.pixelColor(140, 207), kBackground); // labels start scaled(3) below B
}

void GraphWidgetTest::render_gridSwitchesGiveTicks() {
    Fixture f;
    f.look.verticalGrid = false;
    f.look.horizontalGrid = false;
    f.graph->setAppearance(f.look);
    f.graph->Redraw(true);
    const QImage img = f.shot();
    QCOMPARE(img.pixelColor(47, 115), kLines); // long tick: 8 pixels from L
    QCOMPARE(img.pixelColor(48, 115), kBackground);
    QCOMPARE(img.pixelColor(100, 115), kBackground);
    QCOMPARE(img.pixelColor(140, 198), kLines); // long tick: rows 205 .. 198
    QCOMPARE(img.pixelColor(140, 197), kBackground);
    QCOMPARE(img.pixelColor(140, 150), kBackground);
}

void GraphWidgetTest::render_onlyWhenSomethingChanged() {
    Fixture f;
    QCOMPARE(f.graph->renderCount(), 0);
    QVERIFY(!f.graph->Redraw(true)); // no picture before the first paint
    f.shot();
    QCOMPARE(f.graph->renderCount(), 1);
    f.graph->ToggleCursor();
    mouse(*f.graph, QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton, Qt::LeftButton);
    mouse(*f.graph, QEvent::MouseMove, {150, 60}, Qt::NoButton, Qt::LeftButton);
    f.shot();
    f.shot();
    QCOMPARE(f.graph->renderCount(), 1); // cursor and paints only copy the picture
    QVERIFY(f.graph->ZoomIn());
    QCOMPARE(f.graph->renderCount(), 2);
    f.graph->resize(500, 240);
    f.shot();
    QCOMPARE(f.graph->renderCount(), 3);
    f.graph->resize(50, 240); // no whole cell: the new picture stays unrendered
    f.shot();
    QCOMPARE(f.graph->renderCount(), 3);
}

void GraphWidgetTest::reducedPath_identicalOnePixelLines_data() {
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("wholeDay") << false;
    QTest::newRow("zoomedScrolledAndCut") << true;
}

void GraphWidgetTest::reducedPath_identicalOnePixelLines() {
    QFETCH(bool, zoomed);
    const kv840::GraphDpi dpi{96, 96};
    const QImage reduced = renderDay(kv840::SeriesPath::Reduced, 1, false, dpi, zoomed);
    const QImage full = renderDay(kv840::SeriesPath::Full, 1, false, dpi, zoomed);
    QCOMPARE(differingPixels(reduced, full), 0);
    // Not an empty picture: the series cover a good part of it.
    QVERIFY(differingPixels(reduced,
                            renderDay(kv840::SeriesPath::Reduced, 1, false, dpi, !zoomed)) > 10000);
}

void GraphWidgetTest::reducedPath_widerLinesAndMarkersLookRight_data() {
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<bool>("markers");
    QTest::addColumn<int>("dpi");
    QTest::newRow("width3") << 3 << false << 96;
    QTest::newRow("width4") << 4 << false << 96;
    QTest::newRow("width1at192dpi") << 1 << false << 192;
    QTest::newRow("markers") << 1 << true << 96;
    QTest::newRow("markersWidth2") << 2 << true << 96;
}

void GraphWidgetTest::reducedPath_widerLinesAndMarkersLookRight() {
    QFETCH(int, lineWidth);
    QFETCH(bool, markers);
    QFETCH(int, dpi);
    const kv840::GraphDpi resolution{dpi, dpi};
    const QImage reduced =
        renderDay(kv840::SeriesPath::Reduced, lineWidth, markers, resolution, true);
    const QImage full = renderDay(kv840::SeriesPath::Full, lineWidth, markers, resolution, true);
    const int differing = differingPixels(reduced, full);
    if (!markers) {
        // Wide lines are the pen's tip on every pixel of the one-pixel line: the same line.
        QCOMPARE(differing, 0);
        if (lineWidth > 1) { // and it is wider than the one-pixel line
            QVERIFY(differingPixels(reduced, renderDay(kv840::SeriesPath::Reduced, 1, false,
                                                       resolution, true)) > 1000);
        }
        return;
    }
    // Markers of the full path are drawn one by one by the platform, those of the reduced
    // path copied from one drawing; anything beyond a stray edge pixel would be wrong.
    QVERIFY2(differing <= reduced.width() * reduced.height() / 1000,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    QVERIFY(differencesAreEdgePixels(reduced, full));
    QVERIFY(differencesAreEdgePixels(full, reduced));
}

void GraphWidgetTest::overlay_cursorCrossAndReadoutPlacement() {
    Fixture f;
    const QImage plain = f.shot();
    QVERIFY(f.graph->ToggleCursor());
    mouse(*f.graph, QEvent::MouseButtonPress, {202, 60}, Qt::LeftButton, Qt::LeftButton);
    QImage img = f.shot();
    // The cross: exclusive-or with the cursor colour, dotted (three on, three off) from T and
    // from L; where the two lines meet the picture shows through.
    QCOMPARE(img.pixelColor(202, 5), xorColour(plain.pixelColor(202, 5), kCursor));
    QCOMPARE(img.pixelColor(202, 8), plain.pixelColor(202, 8));
    QCOMPARE(img.pixelColor(304, 60), xorColour(kBackground, kCursor));
    QCOMPARE(img.pixelColor(301, 60), kBackground);
    QCOMPARE(img.pixelColor(202, 60), plain.pixelColor(202, 60));
    // The read-out box: framed in the cursor colour 10 pixels right of and below the cross,
    // white inside.
    QCOMPARE(img.pixelColor(212, 70), kCursor);
    QCOMPARE(img.pixelColor(214, 72), QColor(Qt::white));
    QCOMPARE(img.pixelColor(211, 72), kBackground);

    // Near the right edge it stands left of the cross, near the bottom above it.
    mouse(*f.graph, QEvent::MouseMove, {430, 190}, Qt::NoButton, Qt::LeftButton);
    img = f.shot();
    QCOMPARE(img.pixelColor(416, 176), QColor(Qt::white));
    QCOMPARE(img.pixelColor(419, 179), kCursor); // right edge 10 left, bottom 10 above
    QCOMPARE(img.pixelColor(436, 176), plain.pixelColor(436, 176));
    QCOMPARE(img.pixelColor(416, 196), plain.pixelColor(416, 196));

    // Outside the plot area there is neither cross nor box.
    mouse(*f.graph, QEvent::MouseMove, {440, 100}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(differingPixels(f.shot(), plain), 0);
}

void GraphWidgetTest::overlay_zoomBoxDragZooms() {
    Fixture f;
    const QImage plain = f.shot();
    QVERIFY(f.graph->ToggleZoomMode());
    mouse(*f.graph, QEvent::MouseButtonPress, {140, 50}, Qt::LeftButton, Qt::LeftButton);
    mouse(*f.graph, QEvent::MouseMove, {240, 300}, Qt::NoButton, Qt::LeftButton);
    const QImage dragging = f.shot();
    // A dotted inverting frame clipped to the plot area: over the background it shows the
    // cursor colour.
    QCOMPARE(dragging.pixelColor(150, 50), kCursor);
    QCOMPARE(dragging.pixelColor(151, 50), kBackground);
    QCOMPARE(dragging.pixelColor(140, 100), kCursor);
    QCOMPARE(dragging.pixelColor(200, 100), plain.pixelColor(200, 100));
    QCOMPARE(dragging.pixelColor(200, 220), plain.pixelColor(200, 220));
    QCOMPARE(f.graph->renderCount(), 1);

    mouse(*f.graph, QEvent::MouseButtonRelease, {240, 300}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.graph->model().mode(), int(kv840::kZoomArmed));
    QCOMPARE(f.graph->model().zoomCut(), 0.9375);
    QCOMPARE(f.graph->model().windowBegin(), 100.3125);
    QCOMPARE(f.graph->renderCount(), 2);
    // The series now spans the whole width at row 85.
    QCOMPARE(f.shot().pixelColor(60, 85), kSeries);

    mouse(*f.graph, QEvent::MouseButtonRelease, {240, 100}, Qt::RightButton, Qt::NoButton);
    QVERIFY(f.graph->model().zoomCut() < 0.9375);
}

void GraphWidgetTest::input_wheel() {
    Fixture f;
    f.shot();
    wheel(*f.graph, 120, Qt::ShiftModifier); // not zoomed: nothing to scroll
    QCOMPARE(f.graph->model().scrollOffset(), 0.0);
    wheel(*f.graph, 120, Qt::ControlModifier | Qt::ShiftModifier); // not Ctrl alone
    QCOMPARE(f.graph->model().zoomCut(), 0.0);
    wheel(*f.graph, 120, Qt::ControlModifier);
    QCOMPARE(f.graph->model().zoomCut(), 0.3125);
    QCOMPARE(f.graph->model().scrollOffset(), -0.15625);
    wheel(*f.graph, -120, Qt::ShiftModifier);
    QCOMPARE(f.graph->model().scrollOffset(), 0.078125);
    wheel(*f.graph, 120, Qt::ShiftModifier);
    QCOMPARE(f.graph->model().scrollOffset(), -0.15625);
    wheel(*f.graph, 120, Qt::AltModifier);
    wheel(*f.graph, 120, Qt::NoModifier);
    QCOMPARE(f.graph->model().zoomCut(), 0.3125);
    QCOMPARE(f.graph->model().scrollOffset(), -0.15625);
    wheel(*f.graph, -120, Qt::ControlModifier);
    QVERIFY(f.graph->model().zoomCut() < 0.3125);
}

void GraphWidgetTest::input_zoomCursorShape() {
    Fixture f;
    f.shot();
    QCOMPARE(f.graph->cursor().shape(), Qt::ArrowCursor);
    f.graph->ToggleZoomMode();
    QCOMPARE(f.graph->cursor().shape(), Qt::BitmapCursor);
    f.graph->ToggleZoomMode();
    QCOMPARE(f.graph->cursor().shape(), Qt::ArrowCursor);
}

void GraphWidgetTest::maximumBox_digitsOnlyAndEnterApplies() {
    Fixture f;
    f.graph->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.graph.get()));
    f.shot();
    CUltraEdit* box = f.graph->maximumBox();
    QVERIFY(box);
    QVERIFY(box->isHidden());
    QVERIFY(f.graph->ToggleMaxEdit());
    QVERIFY(!box->isHidden());
    QCOMPARE(box->text(), QStringLiteral("40"));
    QCOMPARE(f.graph->model().manualMaximum(), 40);
    QCOMPARE(box->geometry(), QRect(380, 5, 60, 20));
    QCOMPARE(box->font().bold(), true);
    QCOMPARE(box->palette().color(QPalette::Base), CUltraEdit::kBackgroundColour);
    QCOMPARE(box->palette().color(QPalette::Text), CUltraEdit::kTextColour);

    box->setFocus();
    box->clear();
    QTest::keyClicks(box, QStringLiteral("1x2;-3 "));
    QCOMPARE(box->text(), QStringLiteral("123"));
    QTest::keyClick(box, Qt::Key_5, Qt::KeypadModifier);  // the keypad is not the main keyboard
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); // no pasting
    QTest::keyClick(box, Qt::Key_Left);
    QCOMPARE(box->text(), QStringLiteral("123"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("1"));
    QTest::keyClick(box, Qt::Key_2);
    const int renders = f.graph->renderCount();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(f.graph->model().manualMaximum(), 12);
    QCOMPARE(f.graph->renderCount(), renders + 1);
    // The series at 20 is above the manual maximum: drawn on the top edge.
    QCOMPARE(f.shot().pixelColor(200, 5), kSeries);

    // No context menu.
    mouse(*box, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    mouse(*box, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10),
                           box->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(box, &menu);
    QVERIFY(QApplication::activePopupWidget() == nullptr);

    QVERIFY(f.graph->ToggleMaxEdit());
    QVERIFY(box->isHidden());
    QCOMPARE(box->text(), QStringLiteral("0"));
    QCOMPARE(f.graph->model().manualMaximum(), 0);
    QCOMPARE(f.shot().pixelColor(200, 85), kSeries);
}

void GraphWidgetTest::maximumBox_number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("digits") << QStringLiteral("0120") << 120;
    QTest::newRow("nine digits") << QStringLiteral("999999999") << 999999999;
    QTest::newRow("negative") << QStringLiteral("-35") << -35;
    QTest::newRow("digits then other") << QStringLiteral("12ab3") << 12;
    QTest::newRow("no digits") << QStringLiteral("x1") << 0;
    QTest::newRow("above 32 bits") << QStringLiteral("99999999999999999999") << INT_MAX;
    QTest::newRow("below 32 bits") << QStringLiteral("-2147483649") << INT_MIN;
}

// What the host may set into the box (the value maximum, say) reads back as a number too.
void GraphWidgetTest::maximumBox_number() {
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(CUltraEdit::numberOf(text), number);
}

void GraphWidgetTest::resolution_192dpiScalesMarginsAndTicks() {
    CUltraGraph graph;
    graph.setDpi(kv840::GraphDpi{192, 192});
    graph.resize(890, 480);
    graph.AddSeries(kSeriesRef);
    graph.AddPoint(0, 100.3125, 0.5);
    graph.AddPoint(0, 100.625, 0.5);
    graph.SetTimeRange(100.0, 101.25);
    const QImage img = frame(graph);
    // Margins 80, 10, 10, 70; cells of 20 x 10; a line of width 1 is 2 pixels thick.
    QCOMPARE(graph.model().plotArea(), (kv840::PlotArea{80, 10, 880, 410}));
    QCOMPARE(graph.model().layout().cellsX, 40);
    QCOMPARE(graph.model().layout().cellsUp, 40);
    QCOMPARE(img.pixelColor(80, 300), kLines);
    QCOMPARE(img.pixelColor(79, 300), kBackground);
    // Short ticks of 8 pixels, long ticks of 16 (the labelled column 0 has no grid line).
    QCOMPARE(img.pixelColor(87, 400), kLines);
    QCOMPARE(img.pixelColor(88, 400), kBackground);
    QCOMPARE(img.pixelColor(80 + 20, 403), kLines);
    QCOMPARE(img.pixelColor(80 + 20, 402), kBackground);
    // Series at 0.5: row 410 - 200 = 210, two pixels thick.
    int thickness = 0;
    for (int y = 200; y < 220; ++y) {
        thickness += img.pixelColor(400, y) == kSeries ? 1 : 0;
    }
    QCOMPARE(thickness, 2);
}

QTEST_MAIN(GraphWidgetTest)
#include "graph_widget_test.moc"
