/*
 * Keeps one colour value and a changed flag, and paints the whole widget in that colour through
 * kv840::colourFromRef.
 */
#include "rect_color.h"

#include "app_settings.h"

#include <QPainter>

CRectColor::CRectColor(QWidget* parent) : QWidget(parent) {
    // Opaque painting is correct because paintEvent fills every pixel of rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRectColor::setColor(int32_t color, bool changed) {
    m_colour = color;
    m_changed = changed;
    update();
}

void CRectColor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kv840::colourFromRef(static_cast<uint32_t>(m_colour)));
}
