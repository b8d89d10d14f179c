/*
 * Shows a borderless splash window with the picture for a language and closes it with an Accepted
 * result when a single-shot timer runs out. The constructor loads the picture and sizes the window
 * to it. showEvent centres the window on the primary screen and starts the timer. Enter and Escape
 * are swallowed so that the splash stays up for its full time.
 */
#include "welcome_dlg.h"

#include "dialog_style.h"
#include "kv840_icons.h"
#include "language.h"
#include "svg_pixmap.h"
#include "text_rows.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {} // namespace

CWelcomeDlg::CWelcomeDlg(int languageIndex, std::chrono::milliseconds showTime, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_showTime(showTime) {
    kv840::initResources();
    setObjectName(QStringLiteral("welcomeDialog"));
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kApp)));
    setWindowTitle(lang().text(kv840::row::kProductName));
    // An unknown language index gives an empty path, so no picture is loaded and the window keeps
    // its default size.
    const QString path = picturePath(languageIndex);
    if (!path.isEmpty()) {
        m_picture = kv840::loadPicture(path);
    }
    if (!m_picture.isNull()) {
        setFixedSize(m_picture.size());
    }
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &QDialog::accept);
}

QString CWelcomeDlg::picturePath(int languageIndex) {
    switch (languageIndex) {
    case kv840::kLanguageRussian:
        return QString::fromLatin1(kv840::pictures::kSplashRussian);
    case kv840::kLanguageEnglish:
        return QString::fromLatin1(kv840::pictures::kSplashEnglish);
    default:
        return {};
    }
}

// Centred on the full screen geometry. For example, a 1920 x 1080 screen and a 600 x 400 picture
// give (660, 340).
void CWelcomeDlg::placeOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (m_picture.isNull() || screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    move(area.left() + area.width() / 2 - m_picture.width() / 2,
         area.top() + area.height() / 2 - m_picture.height() / 2);
}

void CWelcomeDlg::showEvent(QShowEvent* event) {
    placeOnScreen();
    // The timer starts on each show, so the time counts from when the window appears.
    m_closeTimer.start(m_showTime);
    QDialog::showEvent(event);
}

void CWelcomeDlg::paintEvent(QPaintEvent*) {
    if (!m_picture.isNull()) {
        QPainter(this).drawPixmap(0, 0, m_picture);
    }
}

void CWelcomeDlg::keyPressEvent(QKeyEvent* event) {
    // Escape must not cut the splash short with a rejected result.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
