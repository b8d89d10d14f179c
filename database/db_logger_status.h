// The logging state in the main window, for desktops without a notification
// area: the state's icon (its tip as tool tip) and, for a few seconds after a
// change, the balloon text beside it. Hidden while the logger is off.
#pragma once

#include "db_logger.h"

#include <QTimer>
#include <QWidget>
#include <chrono>

class QLabel;

namespace kv840 {

class DBLoggerStatus final : public QWidget {
    Q_OBJECT

public:
    // `iconSide`: the icon's square size in pixels (the link icon's, say).
    explicit DBLoggerStatus(int iconSide, QWidget* parent = nullptr);

    void showNotice(const LoggerNotice& notice);
    LoggerState state() const { return m_state; }
    // The balloon text while it is shown; empty otherwise. The balloon is a
    // small window of its own below the icon, like the notification area's,
    // so that it never takes room from the widgets beside the icon.
    QString balloonText() const;
    // The balloon's colours (the main window's interface colours).
    void setColours(const QColor& text, const QColor& background);
    // How long the balloon text stays (the tray's balloon time).
    void setBalloonTime(std::chrono::milliseconds time) { m_balloonTimer.setInterval(time); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showBalloon();

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QTimer m_balloonTimer;
    LoggerState m_state = LoggerState::Off;
    int m_iconSide;
};

} // namespace kv840
