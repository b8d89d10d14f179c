// Renders each control off screen and checks the pixels that prove its drawing rules.
#include "cool_button.h"
#include "kv840_icons.h"
#include "svg_pixmap.h"
#include "temperature_bar.h"
#include "trend_strip.h"
#include "xlabel.h"
#include "xled.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Panel colour given to each control as its background, so pixels the control leaves unpainted can
// be told apart from anything it draws.
const QColor kPanel(213, 219, 210);

QColor pixel(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

// The grab is converted to RGB32 so each pixel reads back as one opaque colour and compares
// exactly with the expected QColor.
QImage render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Integer scaling of each channel to 70 %, the shade expected on the edges of tubes and lamps; for
// example 255 gives 17850 / 100 = 178.
QColor dark(const QColor& c) {
    return QColor(c.red() * 70 / 100, c.green() * 70 / 100, c.blue() * 70 / 100);
}

// Per-channel XOR of two colours: what a trace drawn by XOR over the background is expected to
// look like.
QColor xorColour(const QColor& a, const QColor& b) {
    return QColor(a.red() ^ b.red(), a.green() ^ b.green(), a.blue() ^ b.blue());
}

// First and last column holding a pixel of colour c (or, with `other` set, any pixel that is
// not c: antialiased text is found as whatever differs from its background).
QPair<int, int> columnsWith(const QImage& img, const QColor& c, bool other = false) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < img.width(); ++x) {
        for (int y = 0; y < img.height(); ++y) {
            // With other false this matches pixels equal to c; with other true the comparison
            // flips and matches every other pixel. The break leaves the column after its first
            // hit, since only the column index matters.
            if ((img.pixelColor(x, y) == c) != other) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// Builds a mouse event with matching local and global positions and delivers it through sendEvent,
// which returns only after the widget has handled it, so the widget's state can be checked on the
// next line.
void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

} // namespace

class ControlsRenderTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test; the pictures and icon files loaded later come from these
    // resources.
    void initTestCase() { QVERIFY(kv840::initResources()); }

    void bar_fill_data();
    void bar_fill();
    void bar_scaleAndMarks();
    void bar_zeroSpanDrawsEmptyTube();
    void bar_doubleClickAsksForRangeDialog();

    void lamp_blinkPhases();
    void lamp_blinksOnItsOwnTimer();

    void label_suffixAndAlignment();

    void coolButton_facesFollowTheMouse();
    void coolButton_unmeasurableIconFailsAndClearsAll();

    void trend_scaleAndSetpointLine();
    void trend_traceIsXoredAndScrolls();
    void trend_startStopAndPeriod();
    void trend_crosshairWhileButtonHeld();
    void trend_zeroSpanStillDraws();
    void trend_historyKeptAcrossResizeAndRange();

    void pictures_allLoad();
};

// Bar of 50 x 250: a 240 px tube over -40 .. 200, one pixel per degree, level(t) = 205 - t.
void ControlsRenderTest::bar_fill_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("setpoint");
    QTest::addColumn<int>("row");
    QTest::addColumn<QColor>("colour");

    // Fill runs from the zero row 205 to level(value); the part past level(setpoint), farther from
    // zero, takes the over colour. For 150/100: rows 105..205 are normal, 55..105 are over, and
    // above 55 or below 205 show the empty tube. For -20/30 the fill goes down to 225, all of it
    // over. For -20/-10 it is normal to 215, then over to 225.
    const QColor normal = CTemperatureBar::kNormalFillColour;
    const QColor over = CTemperatureBar::kOverFillColour;
    const QColor tube = CTemperatureBar::kTubeColour;
    QTest::newRow("150/100 below setpoint") << 150.f << 100.f << 150 << normal;
    QTest::newRow("150/100 beyond setpoint") << 150.f << 100.f << 80 << over;
    QTest::newRow("150/100 above value") << 150.f << 100.f << 40 << tube;
    QTest::newRow("150/100 below zero") << 150.f << 100.f << 206 << tube;
    QTest::newRow("-20/30 all over") << -20.f << 30.f << 215 << over;
    QTest::newRow("-20/30 above zero empty") << -20.f << 30.f << 200 << tube;
    QTest::newRow("-20/-10 normal first") << -20.f << -10.f << 210 << normal;
    QTest::newRow("-20/-10 then over") << -20.f << -10.f << 220 << over;
    // Values outside -40 .. 200 are clipped to the tube: 300 fills up to row 5, so row 6 is normal
    // because setpoint 250 also lies past the top. -90 fills down to row 245, all of it over
    // because the setpoint is 0.
    QTest::newRow("above maximum fills to top") << 300.f << 250.f << 6 << normal;
    QTest::newRow("below minimum fills to bottom") << -90.f << 0.f << 243 << over;
}

void ControlsRenderTest::bar_fill() {
    QFETCH(float, value);
    QFETCH(float, setpoint);
    QFETCH(int, row);
    QFETCH(QColor, colour);
    // Each data row builds a fresh bar, so no cached drawing carries over from another row.
    CTemperatureBar bar;
    bar.resize(50, 250);
    bar.setBackgroundColour(kPanel);
    bar.setValue(value);
    bar.setSetpoint(setpoint);
    const QImage img = render(bar);
    QCOMPARE(pixel(img, 6, row), colour);       // middle column: full colour
    QCOMPARE(pixel(img, 0, row), dark(colour)); // edge: dark shade
}

void ControlsRenderTest::bar_scaleAndMarks() {
    CTemperatureBar bar;
    bar.resize(50, 250);
    bar.setBackgroundColour(kPanel);
    bar.setScaleColour(Qt::black);
    bar.setValue(150);
    bar.setSetpoint(100);
    const QImage img = render(bar);
    // Marks checked between the tube and the scale line, clear of the ticks.
    QCOMPARE(pixel(img, 13, 105), CTemperatureBar::kSetpointMarkColour);
    // Row 105 is level(100), the setpoint, and row 55 is level(150), the value.
    QCOMPARE(pixel(img, 13, 55), CTemperatureBar::kValueMarkColour);
    QCOMPARE(pixel(img, 6, 55), CTemperatureBar::kValueMarkColour); // drawn over the fill
    QCOMPARE(pixel(img, 25, 55), kPanel);                           // marks stop before x = 25
    QCOMPARE(pixel(img, 15, 100), QColor(Qt::black));               // scale line
    // Row 205 is the 0 degree line and row 195 is 10 degrees. Long ticks reach x = 24, short ticks
    // stop before x = 23.
    QCOMPARE(pixel(img, 24, 205), QColor(Qt::black));               // long tick at 0 degrees
    QCOMPARE(pixel(img, 21, 195), QColor(Qt::black));               // short tick at 10 degrees
    QCOMPARE(pixel(img, 23, 195), kPanel);
    // The top right corner stays panel, so nothing is drawn outside the tube, marks and scale.
    QCOMPARE(pixel(img, 45, 2), kPanel);

    bar.setValue(-20); // the blue mark moves, the cached scale stays
    const QImage moved = render(bar);
    // level(-20) = 205 + 20 = 225; the old mark at row 55 is gone.
    QCOMPARE(pixel(moved, 13, 225), CTemperatureBar::kValueMarkColour);
    QCOMPARE(pixel(moved, 13, 55), kPanel);
}

void ControlsRenderTest::bar_zeroSpanDrawsEmptyTube() {
    CTemperatureBar bar;
    bar.resize(50, 250);
    bar.setBackgroundColour(kPanel);
    bar.setRange(0, 0);
    bar.setValue(10);
    bar.setSetpoint(5);
    const QImage img = render(bar);
    // With range 0 .. 0 the bar draws only its empty tube. These rows sample its top, middle and
    // bottom, and column 20, where marks and ticks would be, stays panel.
    for (int row : {6, 125, 244}) {
        QCOMPARE(pixel(img, 6, row), CTemperatureBar::kTubeColour);
        QCOMPARE(pixel(img, 20, row), kPanel); // no marks, no ticks
    }
}

void ControlsRenderTest::bar_doubleClickAsksForRangeDialog() {
    CTemperatureBar bar;
    bar.resize(50, 250);
    QSignalSpy spy(&bar, &CTemperatureBar::doubleClicked);
    // One double click must give exactly one doubleClicked signal.
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 100));
    QCOMPARE(spy.count(), 1);
}

void ControlsRenderTest::lamp_blinkPhases() {
    const QColor offBk(106, 40, 42), onBk(255, 40, 42), offText(180, 180, 180), onText(255, 255, 0);
    CXLed led(QStringLiteral("FAULT"));
    led.resize(150, 31);
    led.setColours(offBk, onBk, offText, onText);

    // A lamp that is not on fills with the off background.
    QCOMPARE(pixel(render(led), 2, 15), offBk);
    led.setOn(true);
    QImage img = render(led);
    QCOMPARE(pixel(img, 2, 15), onBk);           // middle row: full colour
    QCOMPARE(pixel(img, 2, 0), dark(onBk));      // top edge: dark shade
    // Some column holds the exact lit text colour, so the caption is drawn with the on text
    // colour.
    QVERIFY(columnsWith(img, onText).first > 0); // caption in the lit text colour

    led.setBlinking(true);
    QVERIFY(led.isBlinkTimerActive());
    QCOMPARE(led.blinkInterval(), 400);
    // Each blinkTick flips the phase, so the four renders alternate. After four ticks the phase is
    // back where it started, so the phase read afterwards tells which colour came first.
    QList<QColor> seen;
    for (int i = 0; i < 4; ++i) {
        seen << pixel(render(led), 2, 15);
        led.blinkTick();
    }
    const QList<QColor> expected = led.blinkPhase() ? QList<QColor>{onBk, offBk, onBk, offBk}
                                                    : QList<QColor>{offBk, onBk, offBk, onBk};
    QCOMPARE(seen, expected);

    // Switching the lamp off also stops blinking and its timer, leaving the plain off colour.
    led.setOn(false);
    QVERIFY(!led.isBlinkTimerActive());
    QVERIFY(!led.isBlinking());
    QCOMPARE(pixel(render(led), 2, 15), offBk);
}

void ControlsRenderTest::lamp_blinksOnItsOwnTimer() {
    CXLed led;
    led.setBlinking(true);
    // The QTRY macros keep the event loop running while they wait. Only the lamp's own 400 ms
    // timer can flip the phase and then flip it back within the 5 s limits.
    const bool start = led.blinkPhase();
    QTRY_VERIFY_WITH_TIMEOUT(led.blinkPhase() != start, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(led.blinkPhase() == start, 5000);
}

void ControlsRenderTest::label_suffixAndAlignment() {
    CXLabel label(QStringLiteral("25"));
    label.resize(200, 40);
    label.setSuffix(QStringLiteral("*C"));
    label.setTextColour(QColor(128, 0, 0));
    label.setBackgroundColour(kPanel);
    // The suffix is appended straight after the text, and setSuffixOff hides it without dropping
    // it.
    QCOMPARE(label.displayText(), QStringLiteral("25*C"));
    label.setSuffixOff(true);
    QCOMPARE(label.displayText(), QStringLiteral("25"));
    label.setSuffixOff(false);

    // kVCenter alone carries no horizontal flag, so the text sits at the left edge.
    label.setAlignment(kv840::label_align::kVCenter); // left
    // Non-panel columns mark where the antialiased text lies, first to last.
    auto [leftFirst, leftLast] = columnsWith(render(label), kPanel, true);
    QVERIFY(leftFirst >= 0);
    QVERIFY(leftFirst < 5);
    label.setAlignment(kv840::label_align::kRight | kv840::label_align::kVCenter);
    auto [rightFirst, rightLast] = columnsWith(render(label), kPanel, true);
    QVERIFY(rightLast > 190);
    // Same width on the right as on the left: the text is moved, not clipped.
    QCOMPARE(rightLast - rightFirst, leftLast - leftFirst);
    label.setAlignment(kv840::label_align::kDefault);
    auto [midFirst, midLast] = columnsWith(render(label), kPanel, true);
    // Default alignment centres the text: its middle column is within 3 px of 100, the centre of
    // the 200 px label.
    QVERIFY(qAbs((midFirst + midLast) / 2 - 100) <= 3);

    // Pixel (1, 1) is clear of the text and shows the background in use.
    QCOMPARE(pixel(render(label), 1, 1), kPanel);
    label.setSystemBackground(true);
    QCOMPARE(pixel(render(label), 1, 1), label.palette().color(QPalette::Button));
}

void ControlsRenderTest::coolButton_facesFollowTheMouse() {
    // Solid pixmaps make each face identifiable from a single pixel.
    auto solid = [](const QColor& c) {
        QPixmap pm(100, 40);
        pm.fill(c);
        return pm;
    };
    CCoolButton button;
    // Faces are given in the order blue, green, yellow. The checks below show blue as the resting
    // face, yellow while hovered and green while pressed.
    QVERIFY(button.SetIcons(solid(Qt::blue), solid(Qt::green), solid(Qt::yellow)));
    // The size hint is the face size, 100 x 40.
    QCOMPARE(button.sizeHint(), QSize(100, 40));
    button.resize(110, 50);

    // Resized to 110 x 50, the face covers only its own 100 x 40, and the rest, such as (105, 45),
    // shows the button background.
    QImage img = render(button);
    QCOMPARE(pixel(img, 50, 0), QColor(Qt::blue));
    QCOMPARE(pixel(img, 105, 45), CCoolButton::kBackgroundColour);

    sendMouse(button, QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::NoButton);
    QVERIFY(button.isHoverState());
    QCOMPARE(pixel(render(button), 50, 0), QColor(Qt::yellow));

    // The pressed face is shifted one pixel right and down, leaving background at (0, 0).
    sendMouse(button, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(button.isPressedState());
    img = render(button);
    QCOMPARE(pixel(img, 0, 0), CCoolButton::kBackgroundColour); // pressed face sits at (1, 1)
    QCOMPARE(pixel(img, 50, 1), QColor(Qt::green));

    // Releasing inside the button emits clicked once, and the resting blue face comes back.
    QSignalSpy clicked(&button, &QPushButton::clicked);
    sendMouse(button, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!button.isPressedState());
    QCOMPARE(pixel(render(button), 50, 0), QColor(Qt::blue));
}

void ControlsRenderTest::coolButton_unmeasurableIconFailsAndClearsAll() {
    QPixmap face(60, 20);
    face.fill(Qt::blue);
    CCoolButton button;
    // A single face is enough to succeed.
    QVERIFY(button.SetIcons(face));
    // A null pixmap among the faces makes SetIcons fail, and the faces set before are dropped too.
    QVERIFY(!button.SetIcons(face, QPixmap()));
    QVERIFY(!button.hasIcons());
    // SetIconFiles keeps the same rule: a file that cannot be loaded fails the call and clears
    // every face.
    QVERIFY(button.SetIconFiles(QString::fromLatin1(kv840::icons::kConnect)));
    QVERIFY(!button.SetIconFiles(QString::fromLatin1(kv840::icons::kConnect),
                                 QStringLiteral(":/no/such/picture.svg")));
    QVERIFY(!button.hasIcons());
}

// Strip of 330 x 263: W = 300, H = 240, one pixel per degree, zero line at y = 203.
void ControlsRenderTest::trend_scaleAndSetpointLine() {
    CGraphLegend trend;
    trend.resize(330, 263);
    // Row for t is 203 - t, so the top at y = 3 is 200 degrees. The time axis at y = 243 sits on
    // the -40 row, and the temperature axis is at x = 30.
    QImage img = render(trend);
    const QColor bg = CGraphLegend::kBackgroundColour;
    const QColor scale = CGraphLegend::kScaleColour;
    QCOMPARE(pixel(img, 200, 100), bg);
    QCOMPARE(pixel(img, 200, 203), scale); // zero line
    QCOMPARE(pixel(img, 30, 100), scale);  // temperature axis
    QCOMPARE(pixel(img, 200, 243), scale); // time axis
    // 20 degrees is row 183, where the long tick reaches x = 21. At 10 degrees, row 193, only the
    // short tick near the axis is drawn.
    QCOMPARE(pixel(img, 21, 183), scale);  // long tick at 20 degrees
    QCOMPARE(pixel(img, 21, 193), bg);     // 10 degrees: short tick only
    QCOMPARE(pixel(img, 26, 193), scale);
    // Column 327 is the head of the strip, where the newest data goes; its long tick hangs below
    // the time axis.
    QCOMPARE(pixel(img, 327, 252), scale); // "now" tick on the time axis, long
    QCOMPARE(pixel(img, 325, 250), bg);

    // Setpoint 100 maps to row 203 - 100 = 103. The line stops at the head column: drawn at x =
    // 326, absent at x = 328.
    trend.setSetpoint(100);
    trend.setSetpointShown(true);
    img = render(trend);
    QCOMPARE(pixel(img, 200, 103), CGraphLegend::kSetpointColour);
    QCOMPARE(pixel(img, 326, 103), CGraphLegend::kSetpointColour);
    QCOMPARE(pixel(img, 328, 103), bg);

    // Range -40 .. 80 spreads 120 degrees over 240 px. The zero row becomes 3 + 80 * 2 = 163.
    trend.setRange(-40, 80); // two pixels per degree: the zero line moves down
    img = render(trend);
    QCOMPARE(pixel(img, 200, 163), scale);
    QCOMPARE(pixel(img, 200, 203), bg);
}

void ControlsRenderTest::trend_traceIsXoredAndScrolls() {
    CGraphLegend trend;
    trend.resize(330, 263);
    // Starts from an empty trend so only the values added here are drawn.
    trend.ClearTrend();
    const QColor bg = CGraphLegend::kBackgroundColour;
    const QColor trace = xorColour(bg, CGraphLegend::kTraceColour);

    // 100 degrees draws from row 203 up to row 103; 150 then extends the same column up to row 53.
    // Row 40 lies above the trace, and column 326 is still empty.
    trend.AddValue(100); // from the zero row up to 100 degrees, at the head column x = 327
    trend.AddValue(150); // faster than the strip moves: same column
    QImage img = render(trend);
    QCOMPARE(pixel(img, 327, 150), trace);
    QCOMPARE(pixel(img, 327, 70), trace);
    QCOMPARE(pixel(img, 326, 150), bg);
    QCOMPARE(pixel(img, 327, 40), bg);
    // The last point is in strip coordinates: x = 327 - 30 = 297, y = 53 - 3 = 50.
    QCOMPARE(trend.lastPoint(), (kv840::TrendPoint{297, 50}));

    // Each scroll tick moves the trace one column left: the head column becomes 325 and the stored
    // x becomes 295.
    trend.scrollTick();
    trend.scrollTick();
    img = render(trend);
    QCOMPARE(pixel(img, 325, 150), trace);
    QCOMPARE(pixel(img, 327, 150), bg);
    QCOMPARE(trend.lastPoint(), (kv840::TrendPoint{295, 50}));

    // Stopping the trend removes the drawn trace.
    trend.StopTrend();
    QCOMPARE(pixel(render(trend), 325, 150), bg);
}

// First and last column of row y in colour c; -1, -1 when none.
QPair<int, int> columnsOnRow(const QImage& img, int y, const QColor& c) {
    int first = -1;
    int last = -1;
    // Unlike columnsWith, this scans a single row and counts every match, gaps included.
    for (int x = 0; x < img.width(); ++x) {
        if (img.pixelColor(x, y) == c) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

void ControlsRenderTest::trend_historyKeptAcrossResizeAndRange() {
    CGraphLegend trend;
    qint64 now = 1'000'000;
    // An injected clock makes the time per column depend only on `now`, not on the wall clock.
    trend.setClock([&now] { return now; });
    trend.resize(330, 263); // 300 columns for ten minutes: 2 s a column, head at x = 327
    trend.ClearTrend();
    const QColor trace = xorColour(CGraphLegend::kBackgroundColour, CGraphLegend::kTraceColour);
    // Twenty seconds of a steady 100 degrees, a value a second, the strip moving every 2 s.
    for (int i = 0; i < 20; ++i) {
        // One value a second with a scroll every second value: ten scroll ticks over twenty
        // seconds. The trace spans about ten columns ending at the head, so its first column falls
        // in 316 .. 319.
        trend.AddValue(100);
        now += 1000;
        if (i % 2 == 1) {
            trend.scrollTick();
        }
    }
    QImage img = render(trend);
    const auto narrow = columnsOnRow(img, 103, trace);
    // Row 103 is 100 degrees on the 203 - t scale.
    QVERIFY2(narrow.first >= 316 && narrow.first <= 319, qPrintable(QString::number(narrow.first)));

    // Twice as wide: a second a column, so the same twenty seconds take twice the columns.
    trend.resize(630, 263);
    // 630 px gives W = 600: 600 s over 600 columns is 1 s a column. The twenty seconds of history
    // are redrawn from column 608 to the head at 627 = 630 - 3.
    img = render(trend);
    QCOMPARE(columnsOnRow(img, 103, trace), qMakePair(608, 627));

    // A new range moves the whole trace to its new row, not only what comes after.
    trend.setRange(-40, 440); // half a pixel per degree: 100 degrees on row 3 + 170
    // Range -40 .. 440 spreads 480 degrees over 240 px. 100 degrees lands 340 / 2 = 170 rows below
    // the top, on row 173, and row 103 no longer holds any trace.
    img = render(trend);
    QCOMPARE(columnsOnRow(img, 173, trace), qMakePair(608, 627));
    QCOMPARE(columnsOnRow(img, 103, trace), qMakePair(-1, -1));

    // ClearTrend empties the stored history, not only the picture.
    trend.ClearTrend();
    QVERIFY(trend.history().empty());
}

void ControlsRenderTest::trend_startStopAndPeriod() {
    CGraphLegend trend;
    trend.resize(20, 20);
    trend.show();
    // A 20 x 20 widget has no strip width, so the start waits; the resize that gives it room
    // starts it.
    trend.StartTrend(); // no room for a strip yet: starts once it has one
    QVERIFY(!trend.isTrendRunning());
    trend.resize(330, 263);
    QVERIFY(trend.isTrendRunning());
    // The scroll period is 600000 ms over W: 600000 / 300 = 2000, and a 430 px widget gives W =
    // 400, so 1500.
    QCOMPARE(trend.scrollPeriodMs(), 2000); // 10 minutes over 300 pixels

    trend.resize(430, 263);
    QCOMPARE(trend.scrollPeriodMs(), 1500);
    trend.StopTrend();
    QVERIFY(!trend.isTrendRunning());
    // After StopTrend a resize does not start the trend again.
    trend.resize(330, 263);
    QVERIFY(!trend.isTrendRunning());
}

void ControlsRenderTest::trend_crosshairWhileButtonHeld() {
    CGraphLegend trend;
    trend.resize(330, 263);
    const QColor cross = CGraphLegend::kCrosshairColour;
    // Pressing shows a crosshair through the press point: a horizontal line across the strip at y
    // = 120 and a vertical one at x = 100.
    sendMouse(trend, QEvent::MouseButtonPress, {100, 120}, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(trend.crosshairShown());
    QImage img = render(trend);
    QCOMPARE(pixel(img, 250, 120), cross);
    QCOMPARE(pixel(img, 100, 60), cross);
    // The vertical line ends at y = 252, the bottom of the time axis ticks; 253 is background.
    QCOMPARE(pixel(img, 100, 252), cross);
    QCOMPARE(pixel(img, 100, 253), CGraphLegend::kBackgroundColour);

    // While the button is held, moving redraws the crosshair at the new point and removes the old
    // line.
    sendMouse(trend, QEvent::MouseMove, {150, 80}, Qt::NoButton, Qt::LeftButton);
    img = render(trend);
    QCOMPARE(pixel(img, 250, 80), cross);
    QCOMPARE(pixel(img, 250, 120), CGraphLegend::kBackgroundColour);

    // x = 5 lies left of the temperature axis at x = 30, so the crosshair is hidden while outside
    // the strip.
    sendMouse(trend, QEvent::MouseMove, {5, 80}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(pixel(render(trend), 250, 80), CGraphLegend::kBackgroundColour); // outside its area

    // Releasing the button hides the crosshair for good.
    sendMouse(trend, QEvent::MouseButtonRelease, {150, 80}, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!trend.crosshairShown());
    QCOMPARE(pixel(render(trend), 250, 80), CGraphLegend::kBackgroundColour);
}

void ControlsRenderTest::trend_zeroSpanStillDraws() {
    CGraphLegend trend;
    trend.resize(330, 223);
    // A zero span must not stop drawing: the axis still shows. At (200, 100) neither trace nor
    // setpoint line appears.
    trend.setRange(0, 0);
    trend.setSetpointShown(true);
    trend.AddValue(50);
    const QImage img = render(trend);
    QCOMPARE(pixel(img, 30, 100), CGraphLegend::kScaleColour);
    QCOMPARE(pixel(img, 200, 100), CGraphLegend::kBackgroundColour);
}

void ControlsRenderTest::pictures_allLoad() {
    // Each listed picture must load; the failing path is printed as the message.
    for (const char* path : kv840::kAllPictures) {
        const QPixmap pm = kv840::loadPicture(QString::fromLatin1(path));
        QVERIFY2(!pm.isNull(), path);
    }
    // Loaded without a size the splash keeps its own 480 x 300, and a requested size of 32 x 32
    // gives exactly that size.
    QCOMPARE(kv840::loadPicture(QString::fromLatin1(kv840::pictures::kSplashEnglish)).size(),
             QSize(480, 300));
    QCOMPARE(kv840::loadPicture(QString::fromLatin1(kv840::icons::kApp), {32, 32}).size(),
             QSize(32, 32));
}

QTEST_MAIN(ControlsRenderTest)
#include "widgets_test.moc"
