#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <chrono>

// Splash window shown before the main window: the picture of the current language in a
// borderless window, centred on the primary screen and on top of all others. It closes itself
// (result Accepted) when its time is up.
class CWelcomeDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kShowTime{4000};

    // languageIndex 0 shows the Russian picture, 1 the English one, anything else none.
    explicit CWelcomeDlg(int languageIndex, std::chrono::milliseconds showTime = kShowTime,
                         QWidget* parent = nullptr);

    const QPixmap& picture() const { return m_picture; }
    // Resource path of the picture for a language; empty for an unknown index.
    static QString picturePath(int languageIndex);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeOnScreen();

    QPixmap m_picture;
    QTimer m_closeTimer;
    std::chrono::milliseconds m_showTime;
};
