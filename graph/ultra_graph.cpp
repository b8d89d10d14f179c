/*
 * Implements the graph widget around GraphModel. The model calls back through the canvas interface
 * (hasPicture, renderPicture, requestRepaint) whenever it needs a render or a repaint.
 * ensurePicture() sizes the off-screen picture to the widget's device pixels and DPI, lazily from
 * a paint or a save. paintEvent copies that picture and adds the cursor or zoom-box overlay. Mouse
 * and wheel input is turned into device points and key classes and handed to the model, and the
 * pointer shape follows the model's mode.
 */
#include "ultra_graph.h"

#include "ultra_edit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The maximum box: 60 x 20 pixels at the top right corner of the plot area.
constexpr int kBoxWidth = 60;
constexpr int kBoxHeight = 20;

// A magnifying glass with a plus, hot spot in the middle of the lens.
QCursor makeZoomCursor() {
    // The wide white strokes go down first and the narrower black ones on top, giving an outlined
    // glass that shows on light and dark plots alike.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.drawEllipse(QPointF(12, 12), 8, 8);
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QPointF(12, 12), 8, 8);
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.end();
    return QCursor(pixmap, 12, 12);
}

int wholeNumber(double value) {
    if (!(value > INT_MIN)) {
        return INT_MIN;
    }
    return value >= INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

CUltraGraph::CUltraGraph(QWidget* parent) : QWidget(parent), m_zoomCursor(makeZoomCursor()) {
    setObjectName(QStringLiteral("CUltraGraph"));
    // Every paint covers the whole widget with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The destructor clears this pointer again, so the model holds none to the widget while it is
    // torn down.
    m_model.setCanvas(this);

    m_maxEdit = new CUltraEdit(this);
    m_maxEdit->hide();
    connect(m_maxEdit, &CUltraEdit::enterPressed, this, &CUltraGraph::maximumEntered);
}

CUltraGraph::~CUltraGraph() {
    m_model.setCanvas(nullptr);
}

void CUltraGraph::setSeriesColour(int index, std::uint32_t colour) {
    if (CUltraGraphDataArray* s = m_model.series(index)) {
        s->colour = colour;
    }
}

void CUltraGraph::setSeriesVisible(int index, bool visible) {
    if (CUltraGraphDataArray* s = m_model.series(index)) {
        s->visible = visible ? 1 : 0;
    }
}

bool CUltraGraph::ToggleMaxEdit() {
    if (!m_maxEdit) {
        return false;
    }
    // Hiding resets the text to "0" and the manual maximum to 0, which the header calls the
    // automatic maximum. Showing seeds both with the current value maximum, truncated.
    if (!m_maxEdit->isHidden()) {
        m_maxEdit->setText(QString::asprintf("%d", 0));
        m_model.setManualMaximum(0);
        m_maxEdit->hide();
    } else {
        const int maximum = wholeNumber(m_model.valueMaximum());
        m_model.setManualMaximum(maximum);
        m_maxEdit->setText(QString::asprintf("%d", maximum));
        m_maxEdit->show();
    }
    Redraw(true);
    return true;
}

void CUltraGraph::maximumEntered() {
    m_model.setManualMaximum(m_maxEdit->value());
    Redraw(true);
}

void CUltraGraph::setDpi(std::optional<kv840::GraphDpi> dpi) {
    m_dpiOverride = dpi;
    update();
}

kv840::GraphDpi CUltraGraph::effectiveDpi() const {
    if (m_dpiOverride) {
        return *m_dpiOverride;
    }
    // The logical DPI is scaled to device pixels: 96 at a ratio of 1.5 gives 144.
    const qreal ratio = devicePixelRatioF();
    return {qRound(logicalDpiX() * ratio), qRound(logicalDpiY() * ratio)};
}

kv840::GraphPoint CUltraGraph::devicePoint(const QPointF& logical) const {
    const qreal ratio = devicePixelRatioF();
    // floor rather than truncation: at ratio 1.5, logical 10.7 gives 16, and a drag left of the
    // widget at -0.5 gives -1, not 0.
    return {static_cast<int>(std::floor(logical.x() * ratio)),
            static_cast<int>(std::floor(logical.y() * ratio))};
}

void CUltraGraph::ensurePicture() {
    const qreal ratio = devicePixelRatioF();
    const QSize size(qRound(width() * ratio), qRound(height() * ratio));
    const kv840::GraphDpi dpi = effectiveDpi();
    // The picture is rebuilt only when it is missing or its size or DPI changed. An empty size
    // keeps the old picture.
    if (size.isEmpty() ||
        (!m_picture.isNull() && m_picture.size() == size && m_model.metrics().dpi == dpi)) {
        return;
    }
    // The DPI and client size must reach the model before the picture is made, so that the box is
    // placed from the new plot area and the render uses the new metrics.
    m_model.setDpi(dpi);
    m_model.setClientSize(size.width(), size.height());
    m_picture = kv840::GraphRenderer::makePicture(size, m_model);
    placeMaximumBox();
    m_model.render();
}

QImage CUltraGraph::shownPicture() {
    ensurePicture();
    // Shrunk to nothing, the widget keeps the picture of its last size but shows none.
    if (width() <= 0 || height() <= 0) {
        return {};
    }
    return m_picture;
}

void CUltraGraph::paintPicture(QPainter& p) {
    if (!shownPicture().isNull()) {
        // A renderer of its own: the widget's keeps its buffers for the screen.
        kv840::GraphRenderer renderer;
        renderer.paint(p, m_model, m_look);
    }
}

void CUltraGraph::placeMaximumBox() {
    const kv840::PlotArea& a = m_model.plotArea();
    const qreal ratio = devicePixelRatioF();
    // The plot area is in device pixels, so it is divided by the ratio to get widget coordinates.
    // The box's right edge sits on the plot's right edge.
    m_maxEdit->setGeometry(qRound(a.right / ratio) - kBoxWidth, qRound(a.top / ratio), kBoxWidth,
                           kBoxHeight);
}

void CUltraGraph::renderPicture() {
    m_renderer.render(m_picture, m_model, m_look);
    ++m_renderCount;
}

void CUltraGraph::requestRepaint() {
    update();
    updateCursorShape();
}

void CUltraGraph::updateCursorShape() {
    // The armed and dragging modes both show the magnifier; cursor mode shows the default pointer.
    if (m_model.mode() > kv840::kCursorMode) {
        setCursor(m_zoomCursor);
    } else {
        unsetCursor();
    }
}

void CUltraGraph::paintEvent(QPaintEvent*) {
    ensurePicture();
    QPainter p(this);
    // With WA_OpaquePaintEvent nothing else paints the background, so a widget without a picture
    // is filled black here.
    if (m_picture.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // The copy shares the picture's pixels until the overlay writes into it.
    QImage frame = m_picture;
    // The overlay is drawn only while a box is dragged or the cursor lies inside the plot area.
    if (m_model.mode() == kv840::kZoomDragging || m_model.cursorVisible()) {
        kv840::GraphRenderer::drawOverlay(frame, m_model, m_look);
    }
    // The source is the device-pixel picture and the target is the logical widget rect, so one
    // picture pixel lands on one device pixel.
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), frame, QRectF(frame.rect()));
}

void CUltraGraph::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // The vertical delta is preferred, and a horizontal wheel is used only when there is none. Its
    // sign alone reaches the model.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    event->accept();
    if (delta == 0) {
        return;
    }
    const Qt::KeyboardModifiers keys =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    using Keys = kv840::GraphModel::WheelKeys;
    Keys held = Keys::Other;
    // Ctrl or Shift counts only when it is the sole key held and no mouse button is down; any
    // other mix is Other.
    if (event->buttons() == Qt::NoButton) {
        if (keys == Qt::ControlModifier) {
            held = Keys::OnlyCtrl;
        } else if (keys == Qt::ShiftModifier) {
            held = Keys::OnlyShift;
        }
    }
    m_model.wheel(delta > 0, held);
}

void CUltraGraph::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_model.leftButtonDown(devicePoint(event->position()));
        // The press may change the mode, so the pointer shape is updated at once.
        updateCursorShape();
    }
    QWidget::mousePressEvent(event);
}

void CUltraGraph::mouseMoveEvent(QMouseEvent* event) {
    // Dragging counts only with the left button alone and without Shift or Ctrl.
    const bool onlyLeft = event->buttons() == Qt::LeftButton &&
                          !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    if (onlyLeft) {
        m_model.leftDrag(devicePoint(event->position()));
    }
    QWidget::mouseMoveEvent(event);
}

void CUltraGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_model.leftButtonUp(devicePoint(event->position()));
    } else if (event->button() == Qt::RightButton) {
        m_model.rightButtonUp(devicePoint(event->position()));
    }
    // Either release may end a drag or change the mode, so the shape is refreshed after every
    // release.
    updateCursorShape();
    QWidget::mouseReleaseEvent(event);
}
