#include "db_logger_tray.h"

#include "app_settings.h"
#include "db_icons.h"
#include "db_logger_status.h"
#include "db_message_box.h"
#include "dialog_style.h"

#include <QSystemTrayIcon>

namespace kv840 {

DBLoggerTray::DBLoggerTray(const CAppSettings& settings, int iconSide, Mode mode, QObject* parent)
    : QObject(parent) {
    initDatabaseIcons();
    const bool tray =
        mode == Mode::Tray || (mode == Mode::Auto && QSystemTrayIcon::isSystemTrayAvailable());
    if (tray) {
        tray_ = new QSystemTrayIcon(this);
        tray_->setObjectName(QStringLiteral("databaseLoggerTray"));
    }
    status_ = new DBLoggerStatus(iconSide);
    status_->setTextColour(DialogColours::fromSettings(settings).text);
    status_->setBalloonTime(std::chrono::milliseconds(kBalloonTimeMs));
}

DBLoggerTray::~DBLoggerTray() {
    // The window that took the widget deletes it; an unplaced one goes with us.
    if (status_ != nullptr && status_->parent() == nullptr) {
        delete status_;
    }
}

void DBLoggerTray::connectTo(const DBLoggerSignals& logger) {
    connect(&logger, &DBLoggerSignals::stateChanged, this, &DBLoggerTray::showNotice,
            Qt::QueuedConnection);
    connect(&logger, &DBLoggerSignals::messageRaised, this, &DBLoggerTray::showMessage,
            Qt::QueuedConnection);
}

void DBLoggerTray::showNotice(const LoggerNotice& notice) {
    state_ = notice.state;
    if (tray_ == nullptr) {
        if (status_ != nullptr) {
            status_->showNotice(notice);
        }
        return;
    }
    if (notice.state == LoggerState::Off) {
        tray_->hide();
        return;
    }
    tray_->setIcon(loggerIcon(notice.state));
    tray_->setToolTip(notice.tip);
    tray_->show();
    tray_->showMessage(notice.balloonTitle, notice.balloonText,
                       notice.state == LoggerState::Active ? QSystemTrayIcon::Information
                                                           : QSystemTrayIcon::Critical,
                       kBalloonTimeMs);
}

void DBLoggerTray::showMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) {
    openDBMessageBox(message, [ack = std::move(ack)] {
        if (ack) {
            ack->acknowledge();
        }
    });
}

} // namespace kv840
