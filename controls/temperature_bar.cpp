/*
 * Paints a channel's thermometer bar from the geometry that TemperatureBarModel computes. Each
 * paint builds a model for the current size and range. It makes sure a cached background image
 * (fill, scale and empty tube) exists at the widget's size, copies that into a reusable frame,
 * draws the fill segments and marks onto the frame, and puts the frame on screen. Range,
 * background, tube and scale changes drop the cached background; value, setpoint and fill colour
 * changes only repaint.
 */
#include "temperature_bar.h"

#include "paint_helpers.h"
#include "temperature_bar_model.h"

#include <QMouseEvent>
#include <QPainter>

using kv840::TemperatureBarModel;

namespace {

// Equals the tube width of 12 columns; anything narrower is only filled with the background.
constexpr int kMinWidth = 12;
// Leaves the model two rows between its top and bottom margins: a height of 12 gives rows 5 to 7.
constexpr int kMinHeight = 2 * TemperatureBarModel::kMargin + 2;

} // namespace

CTemperatureBar::CTemperatureBar(QWidget* parent)
    : QWidget(parent), m_background(palette().color(QPalette::Button)) {
    setObjectName(QStringLiteral("temperatureBar"));
    // Every pixel is painted from the off-screen frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTemperatureBar::~CTemperatureBar() = default;

void CTemperatureBar::setRange(float minimum, float maximum) {
    // An unchanged range returns early, so the cached background is not rebuilt.
    if (minimum == m_minimum && maximum == m_maximum) {
        return;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    invalidateBackground();
}

void CTemperatureBar::setValue(float value) {
    if (value != m_value) {
        m_value = value;
        update();
    }
}

void CTemperatureBar::setSetpoint(float setpoint) {
    if (setpoint != m_setpoint) {
        m_setpoint = setpoint;
        update();
    }
}

void CTemperatureBar::setBackgroundColour(const QColor& c) {
    m_background = c;
    invalidateBackground();
}

void CTemperatureBar::setTubeColour(const QColor& c) {
    m_tube = c;
    invalidateBackground();
}

void CTemperatureBar::setNormalFillColour(const QColor& c) {
    m_normalFill = c;
    update();
}

void CTemperatureBar::setOverFillColour(const QColor& c) {
    m_overFill = c;
    update();
}

void CTemperatureBar::setScaleColour(const QColor& c) {
    m_scale = c;
    invalidateBackground();
}

QSize CTemperatureBar::sizeHint() const {
    return {56, 250};
}

QSize CTemperatureBar::minimumSizeHint() const {
    return {40, 60};
}

void CTemperatureBar::invalidateBackground() {
    // A null image never matches size(), so the next paint rebuilds it in ensureBackground.
    m_backgroundImage = QImage();
    update();
}

void CTemperatureBar::resizeEvent(QResizeEvent* event) {
    // ensureBackground would also notice the new size; clearing here releases the old image
    // straight away.
    m_backgroundImage = QImage();
    QWidget::resizeEvent(event);
}

void CTemperatureBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
    // The base class still receives every double-click, whatever the button.
    QWidget::mouseDoubleClickEvent(event);
}

void CTemperatureBar::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    // A control too small for a tube gets a plain fill, and no cache is built.
    if (width() < kMinWidth || height() < kMinHeight) {
        screen.fillRect(rect(), m_background);
        return;
    }
    // The model covers the whole widget in local coordinates, with its origin at 0, 0.
    const TemperatureBarModel model(0, 0, width(), height(), m_minimum, m_maximum);
    ensureBackground(model);
    // Reallocating only on a size change is enough, because the background copy overwrites every
    // pixel of the frame.
    if (m_frame.size() != size()) {
        m_frame = QImage(size(), QImage::Format_RGB32);
    }
    {
        QPainter p(&m_frame);
        p.drawImage(0, 0, m_backgroundImage);
        drawFill(p, model);
        drawMarks(p, model);
    }
    screen.drawImage(0, 0, m_frame);
}

void CTemperatureBar::ensureBackground(const TemperatureBarModel& model) {
    if (m_backgroundImage.size() == size()) {
        return;
    }
    // The fill covers every pixel of the RGB32 image before the scale and tube go on top.
    m_backgroundImage = QImage(size(), QImage::Format_RGB32);
    m_backgroundImage.fill(m_background);
    QPainter p(&m_backgroundImage);
    drawScale(p, model);
    drawTube(p, model);
}

void CTemperatureBar::drawScale(QPainter& p, const TemperatureBarModel& model) {
    kv840::vLine(p, TemperatureBarModel::kScaleX, model.innerBottom(), model.innerTop(), m_scale);
    const QFont font = kv840::pointFont(m_backgroundImage, 8, true);
    p.setFont(font);
    p.setPen(m_scale);
    const int textHeight = QFontMetrics(font).height();
    for (const kv840::BarTick& tick : model.ticks()) {
        const int end =
            tick.isLong ? TemperatureBarModel::kLongTickEnd : TemperatureBarModel::kShortTickEnd;
        kv840::hLine(p, TemperatureBarModel::kScaleX, end, tick.y, m_scale);
        if (tick.isLong) {
            // The box is two text heights tall around tick.y, so vertical centring puts the label
            // on the tick row.
            const QRect box(TemperatureBarModel::kLabelX, tick.y - textHeight,
                            width() - TemperatureBarModel::kLabelX, 2 * textHeight);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::number(tick.label));
        }
    }
}

void CTemperatureBar::drawTube(QPainter& p, const TemperatureBarModel& model) {
    // The tube covers rows innerTop to innerBottom, exclusive, in the 12 columns from the left
    // edge.
    kv840::fillCylinderColumns(
        p, QRect(0, model.innerTop(), TemperatureBarModel::kTubeWidth, model.height()), m_tube);
}

void CTemperatureBar::drawFill(QPainter& p, const TemperatureBarModel& model) {
    // At most two segments come back: a normal part and an over part beyond the setpoint. Both are
    // drawn over the empty tube on every paint.
    for (const kv840::BarSegment& seg : model.fill(m_value, m_setpoint)) {
        const QColor& c = seg.kind == kv840::BarFill::Normal ? m_normalFill : m_overFill;
        kv840::fillCylinderColumns(
            p, QRect(0, seg.top, TemperatureBarModel::kTubeWidth, seg.bottom - seg.top), c);
    }
}

void CTemperatureBar::drawMarks(QPainter& p, const TemperatureBarModel& model) {
    // Without a scale, level() would put both marks on the bottom row, so none are drawn.
    if (!model.hasScale()) {
        return;
    }
    // The value mark is drawn after the setpoint mark, so it shows when both fall on one row.
    kv840::hLine(p, 0, TemperatureBarModel::kMarkEnd, model.level(m_setpoint), kSetpointMarkColour);
    kv840::hLine(p, 0, TemperatureBarModel::kMarkEnd, model.level(m_value), kValueMarkColour);
}
