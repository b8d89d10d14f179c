#include "db_logger_status.h"

#include "db_icons.h"
#include "svg_pixmap.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kv840 {

DBLoggerStatus::DBLoggerStatus(int iconSide, QWidget* parent)
    : QWidget(parent), iconSide_(iconSide) {
    setObjectName(QStringLiteral("databaseLoggerStatus"));
    initDatabaseIcons();
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("databaseLoggerIcon"));
    icon_->setFixedSize(iconSide, iconSide);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("databaseLoggerText"));
    text_->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon_);
    layout->addWidget(text_);
    balloonTimer_.setSingleShot(true);
    balloonTimer_.setInterval(std::chrono::milliseconds(5000));
    connect(&balloonTimer_, &QTimer::timeout, text_, &QLabel::hide);
    hide();
}

void DBLoggerStatus::showNotice(const LoggerNotice& notice) {
    state_ = notice.state;
    balloonTimer_.stop();
    if (notice.state == LoggerState::Off) {
        text_->clear();
        text_->hide();
        hide();
        return;
    }
    icon_->setPixmap(loadPicture(QString::fromLatin1(loggerIconPath(notice.state)),
                                 QSize(iconSide_, iconSide_)));
    icon_->setToolTip(notice.tip);
    setToolTip(notice.tip);
    text_->setText(notice.balloonText);
    text_->show();
    balloonTimer_.start();
    show();
}

QString DBLoggerStatus::balloonText() const {
    return text_->isVisibleTo(this) ? text_->text() : QString();
}

void DBLoggerStatus::setTextColour(const QColor& colour) {
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, colour);
    text_->setPalette(palette);
}

} // namespace kv840
