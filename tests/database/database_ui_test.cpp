// The logger's presenter on the offscreen platform: the status widget and
// the tray icon follow the states the worker sends from its thread, and its
// messages open a box that reports back when closed.
#include "app_settings.h"
#include "db_icons.h"
#include "db_logger_signals.h"
#include "db_logger_status.h"
#include "db_logger_tray.h"
#include "language.h"
#include "language_texts.h"
#include "svg_pixmap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace kv840;

namespace {

// For Off the field after the tip is left empty; every other state carries "Database KV-840"
// there.
LoggerNotice notice(LoggerState state, const QString& tip, const QString& text) {
    return LoggerNotice{state, tip, state == LoggerState::Off ? QString() : "Database KV-840",
                        text};
}

// Emits from a thread of its own, as the logger does.
template <typename Work>
void fromWorker(Work work) {
    // Joining only ends the worker. The checks that follow use QTRY_ macros, which spin the event
    // loop until the presenter has caught up.
    std::thread worker(work);
    worker.join();
}

// Renders a state's icon at side×side, so it can be compared pixel for pixel with what the label
// shows.
QImage iconImage(LoggerState state, int side) {
    return loadPicture(QString::fromLatin1(loggerIconPath(state)), QSize(side, side)).toImage();
}

// Returns the first visible box named "databaseMessage", or nullptr when none is open.
QMessageBox* openMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box != nullptr && box->objectName() == "databaseMessage" && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

class DatabaseUiTest : public QObject {
    Q_OBJECT

private slots:
    // Icons must load before any tray is built; the default settings are shared by the first three
    // tests.
    void initTestCase() {
        QVERIFY(initDatabaseIcons());
        m_settings.setDefaults();
    }

    void statusWidgetShowsTheThreeStates() {
        // In Window mode there is a status widget and no tray icon. The widget stays hidden until
        // a state other than Off arrives.
        DBLoggerTray tray(m_settings, 16, DBLoggerTray::Mode::Window);
        QVERIFY(!tray.usesTray());
        DBLoggerSignals logger;
        tray.connectTo(logger);
        DBLoggerStatus* status = tray.statusWidget();
        QVERIFY(status != nullptr);
        QVERIFY(status->isHidden());
        auto* icon = status->findChild<QLabel*>("databaseLoggerIcon");
        QVERIFY(icon != nullptr);

        fromWorker([&] {
            logger.loggerStateChanged(notice(LoggerState::Active, "Database KV-840", "Write data"));
        });
        QTRY_COMPARE(tray.state(), LoggerState::Active);
        QVERIFY(!status->isHidden());
        QCOMPARE(status->toolTip(), QString("Database KV-840"));
        QCOMPARE(status->balloonText(), QString("Write data"));
        QCOMPARE(icon->pixmap().toImage(), iconImage(LoggerState::Active, 16));
        // The text goes like a balloon does; the icon stays.
        status->setBalloonTime(std::chrono::milliseconds(20));
        fromWorker(
            [&] { logger.loggerStateChanged(notice(LoggerState::Error, "Error", "Error")); });
        QTRY_COMPARE(tray.state(), LoggerState::Error);
        QCOMPARE(status->toolTip(), QString("Error"));
        QCOMPARE(icon->pixmap().toImage(), iconImage(LoggerState::Error, 16));
        QVERIFY(iconImage(LoggerState::Error, 16) != iconImage(LoggerState::Active, 16));
        QTRY_COMPARE(status->balloonText(), QString());
        QVERIFY(!status->isHidden());

        fromWorker([&] { logger.loggerStateChanged(notice(LoggerState::Off, {}, {})); });
        QTRY_COMPARE(tray.state(), LoggerState::Off);
        QVERIFY(status->isHidden());
    }

    void trayIconCarriesIconTipAndGoesAway() {
        // In Tray mode the state shows on the tray icon, and the status widget stays hidden.
        DBLoggerTray tray(m_settings, 16, DBLoggerTray::Mode::Tray);
        QVERIFY(tray.usesTray());
        QSystemTrayIcon* icon = tray.trayIcon();
        QVERIFY(icon != nullptr);
        DBLoggerSignals logger;
        tray.connectTo(logger);
        fromWorker([&] {
            logger.loggerStateChanged(notice(LoggerState::Active, "Database KV-840", "Write data"));
        });
        QTRY_COMPARE(tray.state(), LoggerState::Active);
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->icon().isNull());
        QCOMPARE(icon->toolTip(), QString("Database KV-840"));
        QVERIFY(tray.statusWidget()->isHidden());

        fromWorker(
            [&] { logger.loggerStateChanged(notice(LoggerState::Error, "Error", "Error")); });
        QTRY_COMPARE(icon->toolTip(), QString("Error"));
        QVERIFY(icon->isVisible());
        fromWorker([&] { logger.loggerStateChanged(notice(LoggerState::Off, {}, {})); });
        QTRY_VERIFY(!icon->isVisible());
    }

    void messageOpensABoxAndClosingItAnswersTheWorker() {
        DBLoggerTray tray(m_settings, 16, DBLoggerTray::Mode::Window);
        DBLoggerSignals logger;
        tray.connectTo(logger);
        // The worker and the box share the acknowledgement object; it is marked only once the
        // box's Ok is clicked.
        auto ack = std::make_shared<MessageAck>();
        const DBMessage message{154,
                                "Cannot add data to database.\r\n\r\nSQLite:\r\ndisk I/O error",
                                "Database KV-840"};
        fromWorker([&] { logger.loggerMessage(message, ack); });
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        // The CRLF line ends of the message come out as LF in the box.
        QCOMPARE(box->text(), QString("Cannot add data to database.\n\nSQLite:\ndisk I/O error"));
        QCOMPARE(box->windowTitle(), QString("Database KV-840"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The box stays on top but is not modal, so it blocks no other window.
        QVERIFY(!box->isModal());
        QVERIFY(!ack->acknowledged());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(ack->acknowledged());
        QTRY_VERIFY(openMessageBox() == nullptr);
    }

    void unusableFolderShowsItsMessageAndTheErrorStateAtOnce() {
        QTemporaryDir dir;
        CLanguage language;
        language.chooseLanguage(kLanguageEnglish);
        const LanguageTexts texts(language);
        CAppSettings settings;
        settings.setDefaults();
        // The folder two levels down does not exist, so creating the database there fails.
        settings.db_new_path = dir.filePath("missing/deeper/KV840_db.mdb");
        settings.db_dwTime = 1;
        LiveState live;
        live.pollStatus.tableRead.store(1); // the poller has read the device
        DBLoggerSignals signalling;
        DBLoggerTray tray(settings, 16, DBLoggerTray::Mode::Window);
        tray.connectTo(signalling);
        DBLoggerThread logger(settings, live, texts, signalling);
        WorkerSlot slot;
        // Starts the logger's body in a worker slot, as the application does.
        QVERIFY(startWorker(slot, logger.body()));

        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        QVERIFY(box->text().startsWith("Not possible to create folder for database."));
        // Nobody has to close the box for the state to show the fault.
        QTRY_COMPARE(tray.state(), LoggerState::Error);
        QCOMPARE(tray.statusWidget()->toolTip(), QString("Error"));
        QVERIFY(openMessageBox() == box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        // Closing the box does not stop the worker; it keeps running.
        QCOMPARE(slot.running(), 1);
        // Tried again every period, but not said again.
        QTest::qWait(1500);
        QVERIFY(openMessageBox() == nullptr);
        QCOMPARE(tray.state(), LoggerState::Error);

        // Clearing the running flag asks the worker to stop; stopWorker then waits for it, after
        // which the state falls back to Off.
        slot.setRunning(0);
        stopWorker(slot);
        QTRY_COMPARE(tray.state(), LoggerState::Off);
    }

private:
    CAppSettings m_settings;
};

QTEST_MAIN(DatabaseUiTest)
#include "database_ui_test.moc"
