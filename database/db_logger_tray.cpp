/*
 * Sends logger notices either to a notification-area icon or, when there is none, to a
 * DBLoggerStatus widget, and turns logger messages into non-modal boxes whose closing acknowledges
 * the message. The tray icon is a child of this object. The status widget is made without a parent
 * and held through a QPointer, so the pointer goes null once a window that took the widget deletes
 * it.
 */
#include "db_logger_tray.h"

#include "app_settings.h"
#include "db_icons.h"
#include "db_logger_status.h"
#include "db_message_box.h"
#include "dialog_style.h"
#include "settings_dialog_colours.h"

#include <QSystemTrayIcon>

namespace kv840 {

DBLoggerTray::DBLoggerTray(const CAppSettings& settings, int iconSide, Mode mode, QObject* parent)
    : QObject(parent) {
    initDatabaseIcons();
    // Window mode, or Auto without a notification area, leaves m_tray null, and the status widget
    // does the showing.
    const bool tray =
        mode == Mode::Tray || (mode == Mode::Auto && QSystemTrayIcon::isSystemTrayAvailable());
    if (tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setObjectName(QStringLiteral("databaseLoggerTray"));
    }
    m_status = new DBLoggerStatus(iconSide);
    const DialogColours colours = dialogColoursOf(settings);
    m_status->setColours(colours.text, colours.background);
    m_status->setBalloonTime(std::chrono::milliseconds(kBalloonTimeMs));
}

DBLoggerTray::~DBLoggerTray() {
    // The window that took the widget deletes it; an unplaced one goes with us.
    if (m_status != nullptr && m_status->parent() == nullptr) {
        delete m_status;
    }
}

void DBLoggerTray::connectTo(const DBLoggerSignals& logger) {
    connect(&logger, &DBLoggerSignals::stateChanged, this, &DBLoggerTray::showNotice,
            Qt::QueuedConnection);
    connect(&logger, &DBLoggerSignals::messageRaised, this, &DBLoggerTray::showMessage,
            Qt::QueuedConnection);
}

void DBLoggerTray::showNotice(const LoggerNotice& notice) {
    m_state = notice.state;
    // The status widget handles Off itself by hiding.
    if (m_tray == nullptr) {
        if (m_status != nullptr) {
            m_status->showNotice(notice);
        }
        return;
    }
    if (notice.state == LoggerState::Off) {
        m_tray->hide();
        return;
    }
    m_tray->setIcon(loggerIcon(notice.state));
    m_tray->setToolTip(notice.tip);
    m_tray->show();
    // Active gets the information icon; every other state is shown as critical.
    m_tray->showMessage(notice.balloonTitle, notice.balloonText,
                        notice.state == LoggerState::Active ? QSystemTrayIcon::Information
                                                            : QSystemTrayIcon::Critical,
                        kBalloonTimeMs);
}

void DBLoggerTray::showMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) {
    // The acknowledgement is moved into the closing callback, so it lives until the user closes
    // the box.
    openDBMessageBox(message, [ack = std::move(ack)] {
        if (ack) {
            ack->acknowledge();
        }
    });
}

} // namespace kv840
