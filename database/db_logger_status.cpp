/*
 * Shows the logger's state inside the main window as an icon label, with a separate frameless
 * tool-tip label as the balloon. showNotice sets the icon, the tips and the balloon text, and
 * starts a single-shot timer. The balloon is placed only while that timer runs, the text is
 * non-empty and the widget is visible, so showEvent retries the placement when the widget becomes
 * visible later. The timeout hides the balloon, and so does hiding the widget.
 */
#include "db_logger_status.h"

#include "db_icons.h"
#include "svg_pixmap.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kv840 {

DBLoggerStatus::DBLoggerStatus(int iconSide, QWidget* parent)
    : QWidget(parent), m_iconSide(iconSide) {
    setObjectName(QStringLiteral("databaseLoggerStatus"));
    initDatabaseIcons();
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("databaseLoggerIcon"));
    m_icon->setFixedSize(iconSide, iconSide);
    // A window of its own with this widget as parent, so it floats over neighbouring widgets yet
    // is deleted with this one.
    m_text = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_text->setObjectName(QStringLiteral("databaseLoggerText"));
    m_text->setAutoFillBackground(true);
    m_text->setFrameShape(QFrame::Box);
    m_text->setMargin(3);
    m_text->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon);
    m_balloonTimer.setSingleShot(true);
    m_balloonTimer.setInterval(std::chrono::milliseconds(5000));
    connect(&m_balloonTimer, &QTimer::timeout, m_text, &QLabel::hide);
    // Starts hidden; the first notice that is not Off shows it.
    hide();
}

void DBLoggerStatus::showNotice(const LoggerNotice& notice) {
    m_state = notice.state;
    // Stopped first so that an Off notice leaves balloonText() empty and a new notice restarts the
    // full interval.
    m_balloonTimer.stop();
    if (notice.state == LoggerState::Off) {
        m_text->clear();
        m_text->hide();
        hide();
        return;
    }
    m_icon->setPixmap(loadPicture(QString::fromLatin1(loggerIconPath(notice.state)),
                                  QSize(m_iconSide, m_iconSide)));
    m_icon->setToolTip(notice.tip);
    setToolTip(notice.tip);
    m_text->setText(notice.balloonText);
    m_balloonTimer.start();
    show();
    showBalloon();
}

void DBLoggerStatus::showBalloon() {
    if (!m_balloonTimer.isActive() || m_text->text().isEmpty() || !isVisible()) {
        return;
    }
    m_text->adjustSize();
    // Below the icon, its right edge on the icon's: the icon sits at the
    // right of whatever holds it.
    const QPoint corner = m_icon->mapToGlobal(QPoint(m_icon->width(), m_icon->height()));
    // Example: with the icon's bottom-right corner at global (500, 40) and a 120-pixel-wide
    // balloon, the balloon goes to (380, 42).
    m_text->move(corner.x() - m_text->width(), corner.y() + 2);
    m_text->show();
}

void DBLoggerStatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placed (and so shown) after the notice came: the balloon follows.
    showBalloon();
}

void DBLoggerStatus::hideEvent(QHideEvent* event) {
    m_text->hide();
    QWidget::hideEvent(event);
}

QString DBLoggerStatus::balloonText() const {
    return m_balloonTimer.isActive() ? m_text->text() : QString();
}

void DBLoggerStatus::setColours(const QColor& text, const QColor& background) {
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, background);
    m_text->setPalette(palette);
}

} // namespace kv840
