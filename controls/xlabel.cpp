/*
 * Paints a label's text, plus the optional suffix, into an off-screen frame over its own or the
 * system button background, then copies the frame to the widget. Text changes also update the size
 * hint, which measures the displayed text with a margin. Alignment bits choose both the line
 * alignment inside the text block and the block's position in the widget.
 */
#include "xlabel.h"

#include <QPainter>

namespace {

// Turns "\r\n" into "\n" so that each line break counts as one; single "\n" breaks are left as
// they are.
QString normalisedBreaks(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

CXLabel::CXLabel(QWidget* parent) : CXLabel(QString(), parent) {}

CXLabel::CXLabel(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text), m_textColour(palette().color(QPalette::WindowText)),
      m_backgroundColour(palette().color(QPalette::Button)) {
    setObjectName(QStringLiteral("xlabel"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CXLabel::setText(const QString& text) {
    if (text != m_text) {
        m_text = text;
        updateGeometry();
        update();
    }
}

void CXLabel::setSuffix(const QString& suffix) {
    if (suffix != m_suffix) {
        m_suffix = suffix;
        update();
    }
}

void CXLabel::setSuffixOff(bool off) {
    if (off != m_suffixOff) {
        m_suffixOff = off;
        update();
    }
}

QString CXLabel::displayText() const {
    return normalisedBreaks(m_suffixOff ? m_text : m_text + m_suffix);
}

void CXLabel::setTextColour(const QColor& c) {
    if (c != m_textColour) {
        m_textColour = c;
        update();
    }
}

void CXLabel::setBackgroundColour(const QColor& c) {
    // Passes through even for an equal colour when the system background is on, so the label
    // switches to its own colour.
    if (c != m_backgroundColour || m_systemBackground) {
        m_backgroundColour = c;
        m_systemBackground = false;
        update();
    }
}

void CXLabel::setSystemBackground(bool on) {
    if (on != m_systemBackground) {
        m_systemBackground = on;
        update();
    }
}

void CXLabel::setAlignment(int bits) {
    if (bits != m_alignment) {
        m_alignment = bits;
        update();
    }
}

void CXLabel::SetFontSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    f.setBold(true);
    setFont(f);
    updateGeometry();
    update();
}

QSize CXLabel::sizeHint() const {
    // Measures the suffix as well unless it is switched off, and adds a margin of 8 x 6 pixels.
    const QSize text = fontMetrics().size(0, displayText());
    return text + QSize(8, 6);
}

QSize CXLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 2, fontMetrics().height()};
}

void CXLabel::paintEvent(QPaintEvent*) {
    // A zero-size widget gives a null image, and the early return below then paints nothing.
    if (m_frame.size() != size()) {
        m_frame = QImage(size(), QImage::Format_RGB32);
    }
    if (m_frame.isNull()) {
        return;
    }
    {
        QPainter p(&m_frame);
        drawBackground(p);
        drawText(p);
    }
    QPainter(this).drawImage(0, 0, m_frame);
}

void CXLabel::drawBackground(QPainter& p) {
    p.fillRect(rect(), m_systemBackground ? palette().color(QPalette::Button) : m_backgroundColour);
}

void CXLabel::drawText(QPainter& p) {
    const QString text = displayText();
    if (text.isEmpty()) {
        return;
    }
    p.setFont(font());
    p.setPen(m_textColour);
    // Centre wins over right, and anything else is left aligned; this sets only how lines align
    // with each other within the text block.
    const int lineAlign =
        (m_alignment & kv840::label_align::kHCenter)
            ? Qt::AlignHCenter
            : ((m_alignment & kv840::label_align::kRight) ? Qt::AlignRight : Qt::AlignLeft);
    // The text block's size with its line breaks, which alignText uses to place the whole block
    // inside the widget.
    const QSize measured = p.fontMetrics().boundingRect(rect(), lineAlign, text).size();
    const kv840::TextOrigin o =
        kv840::alignText(width(), height(), measured.width(), measured.height(), m_alignment);
    p.drawText(QRect(QPoint(o.x, o.y), measured), lineAlign | Qt::AlignTop, text);
}
