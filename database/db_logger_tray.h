// Shows the database logger's state to the user, on the user-interface
// thread: a notification-area icon with tip and balloon where the desktop has
// a notification area, else a DBLoggerStatus that the main window places
// in its command panel. Also opens the logger's messages, without blocking
// the logger: the box reports back through the message's acknowledgement.
//
// The main window builds one, puts statusWidget() into its layout and calls
// connectTo() with the logger's DBLoggerSignals.
#pragma once

#include "db_logger.h"
#include "db_logger_signals.h"
#include "db_logger_status.h"

#include <QObject>
#include <QPointer>
#include <memory>

class CAppSettings;
class QSystemTrayIcon;
class QWidget;

namespace kv840 {

class DBLoggerTray final : public QObject {
    Q_OBJECT

public:
    // Auto: the notification area when QSystemTrayIcon::isSystemTrayAvailable(),
    // else the status widget. The others force one (tests).
    enum class Mode { Auto, Tray, Window };

    static constexpr int kBalloonTimeMs = 5000;

    // `iconSide`: the status widget's icon size in pixels. The status widget
    // takes the main window's text colour ("gdi_color_text").
    // (The texts arrive with each notice, in the language the logger was given.)
    DBLoggerTray(const CAppSettings& settings, int iconSide, Mode mode = Mode::Auto,
                 QObject* parent = nullptr);
    ~DBLoggerTray() override;

    // The widget for the main window's layout (it stays hidden when the
    // notification area is used). Owned by whoever it is parented to; until
    // then by this object.
    DBLoggerStatus* statusWidget() const { return m_status; }
    // The notification-area icon, or null in window mode.
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    bool usesTray() const { return m_tray != nullptr; }
    LoggerState state() const { return m_state; }

    // Connects the logger's signals to the two slots below, queued.
    void connectTo(const DBLoggerSignals& logger);

public slots:
    void showNotice(const kv840::LoggerNotice& notice);
    void showMessage(const kv840::DBMessage& message, std::shared_ptr<kv840::MessageAck> ack);

private:
    QSystemTrayIcon* m_tray = nullptr;
    QPointer<DBLoggerStatus> m_status;
    LoggerState m_state = LoggerState::Off;
};

} // namespace kv840
