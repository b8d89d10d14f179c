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
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("databaseLoggerText"));
    m_text->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
    m_balloonTimer.setSingleShot(true);
    m_balloonTimer.setInterval(std::chrono::milliseconds(5000));
    connect(&m_balloonTimer, &QTimer::timeout, m_text, &QLabel::hide);
    hide();
}

void DBLoggerStatus::showNotice(const LoggerNotice& notice) {
    m_state = notice.state;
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
    m_text->show();
    m_balloonTimer.start();
    show();
}

QString DBLoggerStatus::balloonText() const {
    return m_text->isVisibleTo(this) ? m_text->text() : QString();
}

void DBLoggerStatus::setTextColour(const QColor& colour) {
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_text->setPalette(palette);
}

} // namespace kv840
