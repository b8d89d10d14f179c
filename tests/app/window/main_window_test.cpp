// The main window against the simulator, end to end: connecting, the channel
// displays and events following the device, link loss, disconnecting, closing,
// the range dialog, the dialog window buttons, and the start-up checks.
#include "db_dialog.h"
#include "db_messages.h"
#include "event_list_view.h"
#include "kv840_app.h"
#include "kv840_dlg.h"
#include "profile_file.h"
#include "progress_window.h"
#include "settdev_dlg.h"
#include "single_instance.h"
#include "temperature_bar.h"
#include "trend_strip.h"
#include "window_factories.h"
#include "window_test_support.h"
#include "xlabel.h"
#include "xled.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv840;
using kv840::test::WindowRig;

namespace {

// Timeout in milliseconds for every QTRY_..._WITH_TIMEOUT wait on the simulator. The QTRY macros
// keep polling the event loop until the condition holds, so a large value costs time only when a
// check is about to fail.
constexpr int kLong = 20000; // generous: the machine is shared

// Registers of the simulator.
constexpr uint16_t kRegRelays = 2;
// Link-mode register. The tests write 2 to enable the load management button (ctl1055) and 1 to
// keep it disabled or disable it again; no other value is exercised.
constexpr uint16_t kRegLinkMode = 27;
// Temperature register of a 1-based channel, 3 + channel: channel 1 is register 4 and channel 4 is
// register 7.
constexpr uint16_t temperatureReg(int channel) {
    return static_cast<uint16_t>(3 + channel);
}
// Use register, one 14-register block per channel starting at 31: channel 1 gives 31, channel 2
// gives 31 + 14 = 45, and channel 3 gives 59. In the rows below, 0 switches a channel off and 2
// gives the PID caption.
constexpr uint16_t useReg(int channel) {
    return static_cast<uint16_t>(31 + 14 * (channel - 1));
}
// The setpoint follows the use register of the same block: channel 1 gives 32 and channel 2 gives
// 46. Values are raw 16-bit words, so a negative setpoint is written in two's complement.
constexpr uint16_t setpointReg(int channel) {
    return static_cast<uint16_t>(32 + 14 * (channel - 1));
}

// Finds a window child by the object name "ctl<id>"; id 1000 looks up "ctl1000". findChild returns
// nullptr when no child has that name or type. Callers dereference the result directly, so the
// name and the type must both match the window's control.
template <typename T>
T* control(QWidget& window, int id) {
    return window.findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// Gives the expected colour from RGB components. QColor equality compares the spec as well as the
// value, so the displays must report plain RGB colours for QCOMPARE to match.
QColor rgbOf(int r, int g, int b) {
    return QColor(r, g, b);
}

// Event rows as the list shows them, top first: "text|active".
QStringList shownEvents(CKV840Dlg& window) {
    QStringList rows;
    // ctl1063 is the event list view; its model is read directly, in the order the view shows the
    // rows.
    auto* view = control<kv840::EventListView>(window, 1063);
    for (int r = 0; r < view->model().rowCount(); ++r) {
        const CListDataItem& item = view->model().item(r);
        // The expected strings end in "|1" for an active row and "|0" for a past one, so a cleared
        // event stays listed with 0.
        rows << QStringLiteral("%1|%2").arg(item.text).arg(item.active);
    }
    return rows;
}

// Catches the help file that F1 asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in arrival order. Tests compare the count to check that the desktop was asked exactly
    // once.
    QList<QUrl> urls;
public slots:
    // While the handler is registered for the scheme, QDesktopServices calls this slot by the name
    // "open" instead of launching a viewer.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// QtTest runs the private slots in declaration order. Each name_data slot supplies rows to the
// slot of the same name without the suffix, and that slot then runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void connectRunsOffTheWindowThreadAndIdentifies();
    void channelFollowsDevice_data();
    void channelFollowsDevice();
    void linkLossAfterSilence();
    void eventsAreDetectedWhileTheDisplayIsFrozen();
    void disconnectReturnsEveryDisplayToIdle();
    void failedConnectReportsAndStaysIdle_data();
    void failedConnectReportsAndStaysIdle();
    void settingsDialogChangeAppliesAtNextConnect();
    void closeWhileConnectedAsksFirst();
    void closeDuringConnectIsTakenAfterIt();
    void deviceParametersWindowFollowsTheLink();
    void databaseViewerOpensOnceBesideTheWindow();
    void keysDoNotCloseAndF1OpensHelp();
    void rangeDialogWritesSettings();
    void loadManagementWindowSlot();
    void commandButtonsOpenTheirWindows();
    void libraryVersionIsChecked();
    void startupRefusesSecondCopy_data();
    void startupRefusesSecondCopy();
    void layoutScrollsAndGrows();
    void commandPanelFitsEveryLanguage_data();
    void commandPanelFitsEveryLanguage();
    void eventListDrawsActiveRowsFirst();
    void progressWindowHolder();
};

// OnConnect has to hand the sequence to another thread and return at once. The test checks
// isLinkBusy right away, then waits for the progress window to appear and vanish before it checks
// the connected state.
void MainWindowTest::connectRunsOffTheWindowThreadAndIdentifies() {
    WindowRig rig;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    w.OnConnect();
    // OnConnect returned at once: the window shows the progress of the sequence.
    QVERIFY(w.isLinkBusy());
    // The progress window exists only while the sequence runs. Seeing it first proves the sequence
    // showed its progress before it ended.
    QTRY_VERIFY_WITH_TIMEOUT(w.findChild<kv840::ProgressWindow*>() != nullptr, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isLinkBusy(), kLong);
    QVERIFY(w.isConnected());
    // No prompt at all means identification passed without an error box.
    QVERIFY(rig.prompts.asked.empty());
    QCOMPARE(w.findChild<kv840::ProgressWindow*>(), nullptr);
    // ctl1000 is both the connect and the disconnect button, and its text flips with the session.
    // The settings button ctl1005 locks while connected.
    QCOMPARE(control<QPushButton>(w, 1000)->text(), QStringLiteral("Disconnect"));
    QVERIFY(!control<QPushButton>(w, 1005)->isEnabled());
    QVERIFY(w.channelGroup(1)->trend()->isTrendRunning());

    // The link icon and the ID/firmware part of the title come from the first polls, so the test
    // waits for them. The simulator answers ID 2 and firmware 55 unless a test sets otherwise.
    QTRY_COMPARE_WITH_TIMEOUT(w.shownLinkIcon(), LinkIcon::Success, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(w.windowTitle().contains(QStringLiteral("ID:[2]   FW:[55]")), kLong);
    // The poll rate shows once the poller has measured it.
    const QRegularExpression speed(QStringLiteral("Speed:\\[(\\d+\\.\\d\\d)\\] par\\./sec"));
    // The regex captures a number with exactly two decimals: "Speed:[12.34] par./sec" yields
    // 12.34. The title is read twice, and if the second read does not match, the capture is empty,
    // converts to 0.0 and the wait retries.
    QTRY_VERIFY_WITH_TIMEOUT(speed.match(w.windowTitle()).hasMatch() &&
                                 speed.match(w.windowTitle()).captured(1).toDouble() > 0.0,
                             kLong);
    // ctl1003 has to leave its zero text once the session clock runs. The following check requires
    // it still to begin with "000:00:", so only its last field may have moved.
    QTRY_VERIFY_WITH_TIMEOUT(control<QLabel>(w, 1003)->text() != QStringLiteral("000:00:00"),
                             kLong);
    QVERIFY(control<QLabel>(w, 1003)->text().startsWith(QStringLiteral("000:00:")));
}

// One device setup per row: register writes applied to the simulator before the rig starts, plus
// an optional sensor fault. faultChannel is 1-based like the display channels and becomes the
// simulator's 0-based index when applied. With 0, fault is ignored.
struct ChannelCase {
    QList<QPair<int, int>> registers;
    int faultChannel = 0; // 1..4, 0 for none
    kv840sim::SensorFault fault = kv840sim::SensorFault::None;
};
// Registers the struct as a Qt meta-type, which QTest::addColumn and QFETCH need for a custom
// column type.
Q_DECLARE_METATYPE(ChannelCase)

void MainWindowTest::channelFollowsDevice_data() {
    QTest::addColumn<ChannelCase>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("unit");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("faultBlinking");
    QTest::addColumn<QString>("event"); // the top row of the event list, or empty

    // The value display's four backgrounds: above the setpoint, below it, on a sensor fault, and
    // with the channel off.
    const QColor exceeded = rgbOf(252, 255, 106);
    const QColor within = rgbOf(116, 255, 106);
    const QColor fault = rgbOf(255, 129, 106);
    const QColor idle = rgbOf(213, 219, 210); // "gdi_color_bk_value"
    // The other channels keep the default of 20, so only the named channel raises an event. Its 35
    // against a setpoint of 30 gives the exceeded colour and an active row.
    QTest::newRow("setpoint exceeded")
        << ChannelCase{{{temperatureReg(1), 35}, {setpointReg(1), 30}}} << 1 << "35" << true
        << exceeded << "Channel 1 - off control (auto)" << false
        << "Exceeding the set point channel 1|1";
    QTest::newRow("within setpoint")
        << ChannelCase{{{temperatureReg(1), 25}, {setpointReg(1), 30}}} << 1 << "25" << true
        << within << "Channel 1 - off control (auto)" << false << "";
    // As signed 16-bit words, 0xFFF1 is -15 and 0xFFF6 is -10. A reading 5 below a negative
    // setpoint is expected to show as exceeded, in the exceeded colour, with an active row.
    QTest::newRow("negative setpoint exceeded downwards")
        << ChannelCase{{{temperatureReg(2), 0xFFF1 /* -15 */}, {setpointReg(2), 0xFFF6}}} << 2
        << "-15" << true << exceeded << "Channel 2 - off control (auto)" << false
        << "Exceeding the set point channel 2|1";
    // With the use register at 0, the reading of 80 is not shown. The display reads OFF without a
    // unit, on the idle background, and the caption loses its control part.
    QTest::newRow("channel off") << ChannelCase{{{useReg(2), 0}, {temperatureReg(2), 80}}} << 2
                                 << "OFF" << false << idle << "Channel 2 - off" << false << "";
    // Use 2 with link mode 2 gives the PID caption marked manual. Link mode 2 also enables the
    // load management button that is checked at the end.
    QTest::newRow("PID under manual load control")
        << ChannelCase{{{useReg(3), 2}, {kRegLinkMode, 2}, {temperatureReg(3), 20}}} << 3 << "20"
        << true << within << "Channel 3 - PID control (manual)" << false << "";
    // An empty register list leaves every channel at 20 and sets the fault on channel 3 (simulator
    // index 2). A fault code replaces the number, so the unit is off and the bar stays at 0.
    QTest::newRow("sensor short circuit")
        << ChannelCase{{}, 3, kv840sim::SensorFault::Short} << 3 << "FCC" << false << fault
        << "Channel 3 - off control (auto)" << true << "The closure of the sensor channel 3|1";
    QTest::newRow("sensor breakage")
        << ChannelCase{{}, 4, kv840sim::SensorFault::Break} << 4 << "FOC" << false << fault
        << "Channel 4 - off control (auto)" << true << "Breakage sensor channel 4|1";
}

void MainWindowTest::channelFollowsDevice() {
    QFETCH(ChannelCase, device);
    QFETCH(int, channel);
    QFETCH(QString, value);
    QFETCH(bool, unit);
    QFETCH(QColor, background);
    QFETCH(QString, caption);
    QFETCH(bool, faultBlinking);
    QFETCH(QString, event);

    // Registers are written before start() and connect(), so the first polled values already
    // reflect the case.
    WindowRig rig;
    // Every channel measuring 20 degrees below its setpoint of 30 unless the case says otherwise.
    for (int n = 1; n <= 4; ++n) {
        rig.sim.setReg(temperatureReg(n), 20);
    }
    // These writes come after the defaults, so a case can override a channel's temperature.
    for (const auto& [reg, v] : device.registers) {
        rig.sim.setReg(static_cast<uint16_t>(reg), static_cast<uint16_t>(v));
    }
    if (device.faultChannel != 0) {
        // setSensorFault takes a 0-based index, so faultChannel 3 becomes index 2.
        rig.sim.setSensorFault(device.faultChannel - 1, device.fault);
    }
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    kv840::ChannelGroup* group = rig.window->channelGroup(channel);
    // Only caption and value are waited for. The remaining checks are made without waiting, so
    // colour, lamp and bar must be in place by the time the text is.
    QTRY_COMPARE_WITH_TIMEOUT(group->caption()->text(), caption, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(group->valueDisplay()->text(), value, kLong);
    // suffixOff is the inverse of the "unit" column.
    QCOMPARE(!group->valueDisplay()->suffixOff(), unit);
    QCOMPARE(group->valueDisplay()->backgroundColour(), background);
    QCOMPARE(group->valueDisplay()->textColour(), rgbOf(128, 0, 0)); // "gdi_color_text_value"
    QCOMPARE(group->faultLamp()->isBlinking(), faultBlinking);
    // When a unit shows, the bar follows the numeric text: "35" gives 35.0f and "-15" gives
    // -15.0f. For OFF and for fault codes it must rest at 0.
    QCOMPARE(group->bar()->value(), unit ? value.toFloat() : 0.0f);
    const QStringList events = shownEvents(*rig.window);
    // An empty expected event means no row at all, not merely no active row. The failure message
    // lists whatever rows appeared.
    if (event.isEmpty()) {
        QVERIFY2(events.isEmpty(), qPrintable(events.join(", ")));
    } else {
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.first(), event);
    }
    // Remote load control (register 27 = 2) is what opens the load management button.
    const bool manual = device.registers.contains(qMakePair(int(kRegLinkMode), 2));
    QCOMPARE(control<QPushButton>(*rig.window, 1055)->isEnabled(), manual);
}

void MainWindowTest::linkLossAfterSilence() {
    WindowRig rig;
    // The relay lamp lit here has to go dark on link loss below.
    rig.sim.setReg(kRegRelays, 0b10); // channel 1's relay on
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    CKV840Dlg& w = *rig.window;
    QTRY_VERIFY_WITH_TIMEOUT(w.channelGroup(1)->loadRelayLamp()->isOn(), kLong);
    QCOMPARE(w.shownLinkIcon(), LinkIcon::Success);

    // While silent, the simulator stops answering. The loss event is waited for with the long
    // timeout because it appears only after a stretch without replies.
    rig.sim.setSilent(true);
    const QString lost = QStringLiteral("No communication with the device!|1");
    QTRY_VERIFY_WITH_TIMEOUT(shownEvents(w).contains(lost), kLong);
    QCOMPARE(w.shownLinkIcon(), LinkIcon::Failure);
    // On link loss every channel falls back to the off display with a blinking fault lamp and a
    // dark relay lamp, not only the channel whose relay was on.
    for (int n = 1; n <= 4; ++n) {
        kv840::ChannelGroup* group = w.channelGroup(n);
        QVERIFY(group->faultLamp()->isBlinking());
        QVERIFY(!group->loadRelayLamp()->isOn());
        QCOMPARE(group->valueDisplay()->text(), QStringLiteral("OFF"));
        QCOMPARE(group->caption()->text(), QStringLiteral("Channel %1 - off").arg(n));
    }
    QVERIFY(w.isConnected()); // the link is lost, the session is not ended

    rig.sim.setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(w.shownLinkIcon(), LinkIcon::Success, kLong);
    // On recovery the active row goes away, and a past row (|0) of the same event stays in the
    // list.
    QTRY_VERIFY_WITH_TIMEOUT(!shownEvents(w).contains(lost), kLong);
    QVERIFY(shownEvents(w).contains(QStringLiteral("No communication with the device!|0")));
    // Channel 2 never had a fault of its own, so its lamp going dark shows the link-loss blinking
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!w.channelGroup(2)->faultLamp()->isOn(), kLong);
}

void MainWindowTest::eventsAreDetectedWhileTheDisplayIsFrozen() {
    WindowRig rig;
    rig.sim.setReg(temperatureReg(1), 25);
    rig.sim.setReg(setpointReg(1), 30);
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    CKV840Dlg& w = *rig.window;
    QTRY_COMPARE_WITH_TIMEOUT(w.channelGroup(1)->valueDisplay()->text(), QStringLiteral("25"),
                              kLong);

    // A modal dialog of the window: the displays stand still, the poller does not.
    QDialog modal(&w);
    modal.setModal(true);
    modal.show();
    // show() on a modal dialog does not block, so the test keeps running while the dialog is the
    // active modal widget. This wait uses QTRY_COMPARE's default timeout.
    QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
    rig.sim.setReg(temperatureReg(1), 35);
    // Bit mask of the channel-1 setpoint event. The live mask is compared whole, so no other event
    // may be raised at the same time.
    const uint32_t exceeded = kv840::event::setpointExceeded(1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.core->live().eventMask.load(), exceeded, kLong);
    // Both the event detector and the main session's latest values have to advance while the modal
    // is up. poll::temperature(1) indexes channel 1's temperature slot in that array.
    QTRY_COMPARE_WITH_TIMEOUT(
        rig.core->connection().mainSession().latest().values[kv840::poll::temperature(1)], 35,
        kLong);
    // Once the poller is proven to hold the new value, the display gets time to refresh and must
    // still show the old 25 and no new event row.
    QTest::qWait(200); // a number of refresh periods
    QCOMPARE(w.channelGroup(1)->valueDisplay()->text(), QStringLiteral("25"));
    QVERIFY(!shownEvents(w).contains(QStringLiteral("Exceeding the set point channel 1|1")));

    // Closing the modal lets the display catch up with both the value and the pending event.
    modal.close();
    QTRY_COMPARE_WITH_TIMEOUT(w.channelGroup(1)->valueDisplay()->text(), QStringLiteral("35"),
                              kLong);
    QTRY_VERIFY_WITH_TIMEOUT(
        shownEvents(w).contains(QStringLiteral("Exceeding the set point channel 1|1")), kLong);
}

void MainWindowTest::disconnectReturnsEveryDisplayToIdle() {
    WindowRig rig;
    // 0b11110 sets bits 1 through 4 of the relay register, so relay lamps can be lit before the
    // disconnect; all of them must be dark after it.
    rig.sim.setReg(kRegRelays, 0b11110);
    rig.sim.setReg(kRegLinkMode, 2);
    rig.sim.setReg(temperatureReg(1), 90);
    // Index 1 is channel 2, the group waited on below.
    rig.sim.setSensorFault(1, kv840sim::SensorFault::Break);
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    CKV840Dlg& w = *rig.window;
    QTRY_VERIFY_WITH_TIMEOUT(w.channelGroup(2)->faultLamp()->isBlinking(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(w, 1055)->isEnabled(), kLong);
    QVERIFY(!shownEvents(w).isEmpty());

    // On a connected window OnConnect takes the disconnect path; waitIdle returns once the
    // background sequence is over.
    w.OnConnect();
    QVERIFY(rig.waitIdle());
    QVERIFY(!w.isConnected());
    QCOMPARE(control<QPushButton>(w, 1000)->text(), QStringLiteral("Connect"));
    QVERIFY(control<QPushButton>(w, 1005)->isEnabled());
    QVERIFY(!control<QPushButton>(w, 1055)->isEnabled());
    QCOMPARE(w.shownLinkIcon(), LinkIcon::Idle);
    // Disconnecting empties the event list, past rows included.
    QVERIFY(shownEvents(w).isEmpty());
    QCOMPARE(w.findChild<kv840::ProgressWindow*>(), nullptr);
    for (int n = 1; n <= 4; ++n) {
        kv840::ChannelGroup* group = w.channelGroup(n);
        QCOMPARE(group->caption()->text(), QStringLiteral("Channel %1").arg(n));
        QCOMPARE(group->valueDisplay()->text(), QStringLiteral("OFF"));
        QVERIFY(group->valueDisplay()->suffixOff());
        QVERIFY(!group->faultLamp()->isOn());
        QVERIFY(!group->faultLamp()->isBlinking());
        QVERIFY(!group->loadRelayLamp()->isOn());
        QCOMPARE(group->bar()->value(), 0.0f);
        QVERIFY(!group->trend()->isTrendRunning());
    }
    // A clock tick after disconnecting must leave the session time at zero.
    w.OnClockTick();
    QCOMPARE(control<QLabel>(w, 1003)->text(), QStringLiteral("000:00:00"));
    // The title keeps its fixed prefix and drops the device part.
    QVERIFY(w.windowTitle().startsWith(QStringLiteral("Control panel KV-840   ")));
    QVERIFY(!w.windowTitle().contains(QStringLiteral("ID:[")));
}

void MainWindowTest::failedConnectReportsAndStaysIdle_data() {
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("message");
    const QString identify = QStringLiteral("Error identification device. Connection impossible.");
    // A closed port gives the IP connection message. A wrong ID, or firmware other than 55 (both
    // 49 and 60 are tried), gives the identification message.
    QTest::newRow("nothing listening") << 2 << 55 << false << "Error connect IP.";
    QTest::newRow("not a KV-840") << 3 << 55 << true << identify;
    QTest::newRow("firmware 49") << 2 << 49 << true << identify;
    QTest::newRow("firmware 60") << 2 << 60 << true << identify;
}

void MainWindowTest::failedConnectReportsAndStaysIdle() {
    QFETCH(int, deviceId);
    QFETCH(int, firmware);
    QFETCH(bool, listening);
    QFETCH(QString, message);
    WindowRig rig;
    rig.sim.setDeviceId(static_cast<uint16_t>(deviceId));
    rig.sim.setFirmware(static_cast<uint16_t>(firmware));
    QVERIFY(rig.start());
    if (!listening) {
        // start() has already given the window the simulator's address, so stopping the simulator
        // afterwards leaves nothing listening there.
        rig.sim.stop(); // the port is closed again: nothing answers there
    }
    CKV840Dlg& w = *rig.window;
    w.OnConnect();
    QVERIFY(rig.waitIdle());
    QVERIFY(!w.isConnected());
    // Exactly one error box per failed attempt; startsWith allows extra detail after the fixed
    // text.
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
    const auto& shown = rig.prompts.asked.front();
    QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
    QCOMPARE(shown.caption, QStringLiteral("Error"));
    QCOMPARE(shown.icon, MessageIcon::Error);
    QCOMPARE(control<QPushButton>(w, 1000)->text(), QStringLiteral("Connect"));
    QVERIFY(control<QPushButton>(w, 1005)->isEnabled());
    QCOMPARE(w.findChild<kv840::ProgressWindow*>(), nullptr);
    // deviceId stays 0, so nothing from a rejected device reaches the live data.
    QCOMPARE(rig.core->live().deviceId.load(), 0);
}

// A loopback TCP port with nothing listening on it.
int closedTcpPort() {
    // sin_port is left 0 by the value-initialisation, so bind asks the kernel for a free port and
    // getsockname reads back the one it chose.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // sin_port is in network byte order, hence ntohs.
        port = ntohs(address.sin_port);
    }
    // The socket is closed without ever listening, so nothing answers on that port afterwards. Any
    // failed call leaves port at 0, which the caller rejects.
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

void MainWindowTest::settingsDialogChangeAppliesAtNextConnect() {
    WindowRig rig;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    const int closedPort = closedTcpPort();
    QVERIFY(closedPort > 0);

    // Through the program settings dialog: another port, Save (its message
    // box answered), Exit.
    bool saved = false;
    // The zero-delay timer fires inside the dialog's own event loop, because the click below
    // returns only once the dialog has ended. If the dialog or its port field is missing, the
    // lambda returns and saved stays false.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* port =
            dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("ctl1058")) : nullptr;
        if (port == nullptr) {
            return;
        }
        // selectAll before typing makes the new number replace the old port text instead of being
        // appended to it.
        port->selectAll();
        QTest::keyClicks(port, QString::number(closedPort));
        // Save raises a message box with its own event loop. This nested timer is queued before
        // the Save click so that it fires inside that box and accepts it.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->accept();
            }
        });
        // ctl1051 saves and ctl1052 leaves the dialog; saved is set only after the Save click has
        // returned.
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1051"))->click();
        saved = true;
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1052"))->click();
    });
    control<QPushButton>(w, 1005)->click();
    QVERIFY(saved);
    // The new port is in the settings object as soon as the dialog closes, and the next OnConnect
    // tries it.
    QCOMPARE(rig.settings.tcp_port, closedPort);

    // The next connection uses the new port, where nothing answers.
    w.OnConnect();
    QVERIFY(rig.waitIdle());
    QVERIFY(!w.isConnected());
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
    QVERIFY(rig.prompts.asked.front().text.startsWith(QStringLiteral("Error connect IP.")));
}

void MainWindowTest::closeWhileConnectedAsksFirst() {
    WindowRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    CKV840Dlg& w = *rig.window;

    // Standing answers are keyed by button set, so any Yes/No question is answered No here.
    rig.prompts.standing[kv840::PromptButtons::YesNo] = kv840::PromptAnswer::No;
    w.close();
    QVERIFY(rig.waitIdle());
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
    const auto& asked = rig.prompts.asked.front();
    QCOMPARE(asked.buttons, kv840::PromptButtons::YesNo);
    // The question has to default to No, which keeps the session.
    QCOMPARE(asked.defaultAnswer, kv840::PromptAnswer::No);
    QCOMPARE(asked.caption, QStringLiteral("Warning"));
    QCOMPARE(asked.icon, MessageIcon::Warning);
    QVERIFY(asked.text.startsWith(QStringLiteral("To exit the program must complete a session")));
    QVERIFY(w.isVisible());
    QVERIFY(w.isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(w.shownLinkIcon(), LinkIcon::Success, kLong);

    rig.prompts.standing[kv840::PromptButtons::YesNo] = kv840::PromptAnswer::Yes;
    // With Yes standing, the second question ends the session, hides the window and sets the
    // dialog result to Accepted.
    control<QPushButton>(w, 1017)->click(); // Exit behaves like the close box
    QVERIFY(rig.waitIdle());
    QCOMPARE(rig.prompts.asked.size(), size_t{2});
    QVERIFY(!w.isConnected());
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void MainWindowTest::closeDuringConnectIsTakenAfterIt() {
    WindowRig rig;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    w.OnConnect();
    QVERIFY(w.isLinkBusy());
    w.close(); // while the connect sequence runs
    // The close request is held rather than dropped: the window stays visible while the sequence
    // runs, then asks the usual question once. No standing answer is set, so the hidden window
    // shows the rig's default reply ends it.
    QVERIFY(w.isVisible());
    // Once connected, the usual question; Yes disconnects and ends the window.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kLong);
    QVERIFY(!w.isConnected());
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
    QCOMPARE(rig.prompts.asked.front().buttons, kv840::PromptButtons::YesNo);
}

void MainWindowTest::deviceParametersWindowFollowsTheLink() {
    WindowRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    CKV840Dlg& w = *rig.window;
    // Without registered factories the dialog-window buttons open nothing (see
    // commandButtonsOpenTheirWindows); this call installs the real windows.
    kv840::registerWindowFactories(*rig.core, w.dialogWindows());

    control<QPushButton>(w, 1001)->click();
    QVERIFY(w.dialogWindows().isOpen(DialogWindow::DeviceParameters));
    QPointer<QWidget> window = w.dialogWindows().window(DialogWindow::DeviceParameters);
    QVERIFY(qobject_cast<CSettDevDlg*>(window.data()) != nullptr);
    // One worker per open window. The count follows the window's life and must drop to 0 when it
    // closes.
    QCOMPARE(rig.core->workers().deviceParameters.running(), 1);
    // The reading that starts with the window ends before the second press.
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<CSettDevDlg*>(window.data())->isBusy(), kLong);

    control<QPushButton>(w, 1001)->click(); // raises the open window, makes no second one
    QCOMPARE(w.dialogWindows().window(DialogWindow::DeviceParameters), window.data());
    // Counting top-level widgets of the class catches a second window that the registry would not
    // know about.
    int parameterWindows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        parameterWindows += qobject_cast<CSettDevDlg*>(top) != nullptr ? 1 : 0;
    }
    QCOMPARE(parameterWindows, 1);

    w.OnConnect(); // disconnecting closes it without a question
    QVERIFY(rig.waitIdle());
    // A QPointer becomes null only once the object is deleted, so this wait proves the window was
    // destroyed and not just hidden.
    QTRY_VERIFY(window.isNull());
    QVERIFY(!w.dialogWindows().isOpen(DialogWindow::DeviceParameters));
    QCOMPARE(rig.core->workers().deviceParameters.running(), 0);
}

void MainWindowTest::databaseViewerOpensOnceBesideTheWindow() {
    WindowRig rig;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    kv840::registerWindowFactories(*rig.core, w.dialogWindows());

    control<QPushButton>(w, 1074)->click();
    QVERIFY(w.dialogWindows().isOpen(DialogWindow::DatabaseViewer));
    QPointer<QWidget> viewer = w.dialogWindows().window(DialogWindow::DatabaseViewer);
    QVERIFY(qobject_cast<CDBDialog*>(viewer.data()) != nullptr);
    // The viewer is a separate top-level window, not embedded in the main one, and it opens
    // without a connection.
    QVERIFY(viewer->isWindow());
    QCOMPARE(rig.core->workers().databaseViewer.running(), 1);
    control<QPushButton>(w, 1074)->click(); // raises it
    int viewers = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        viewers += qobject_cast<CDBDialog*>(top) != nullptr ? 1 : 0;
    }
    QCOMPARE(viewers, 1);
    // The main window stays usable meanwhile.
    QVERIFY(w.isEnabled());
    // Closing the viewer on its own must delete it and stop its worker.
    viewer->close();
    QTRY_VERIFY(viewer.isNull());
    QCOMPARE(rig.core->workers().databaseViewer.running(), 0);
}

void MainWindowTest::keysDoNotCloseAndF1OpensHelp() {
    WindowRig rig;
    // The Russian choice decides the help file name checked below.
    rig.language.chooseLanguage(kLanguageRussian);
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Escape closes a plain QDialog and Return/Enter trigger its default button. Here the window
    // must ignore all three keys and start no connection.
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Enter);
    QVERIFY(w.isVisible());
    QVERIFY(!w.isConnected());
    QVERIFY(!w.isLinkBusy());

    // No help file beside the program: the user is told where it should be.
    const QString help = rig.dir.filePath(QStringLiteral("kv840rus.html"));
    // With no file at that path, the window warns and names the path it looked for.
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
    QVERIFY(rig.prompts.asked.front().text.contains(help));
    QCOMPARE(rig.prompts.asked.front().icon, MessageIcon::Warning);

    QFile file(help);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    UrlCatcher catcher;
    // Registering a handler for "file" routes QDesktopServices::openUrl to catcher.open. It is
    // unset straight after, so later code opens nothing.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTest::keyClick(&w, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.front().toLocalFile(), help);
    // The count is still 1: the second F1 found the file and raised no new warning.
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
}

void MainWindowTest::rangeDialogWritesSettings() {
    WindowRig rig;
    for (int n = 1; n <= 4; ++n) {
        rig.sim.setReg(temperatureReg(n), 20);
    }
    QVERIFY(rig.start());
    QVERIFY(rig.connect());
    CKV840Dlg& w = *rig.window;
    kv840::ChannelGroup* group = w.channelGroup(2);
    QTRY_COMPARE_WITH_TIMEOUT(group->valueDisplay()->text(), QStringLiteral("20"), kLong);

    // Inside the dialog: the displays stand still while it is open, then Save.
    QString shownWhileOpen;
    bool dialogSeen = false;
    // Schedules the answer before the double-click opens the dialog. button, maximum and minimum
    // are copied into the inner lambda because answer() returns before the timer fires. The other
    // names refer to this test's locals, which outlive the dialog.
    auto answer = [&](const char* button, int maximum, int minimum) {
        QTimer::singleShot(0, [&, button, maximum, minimum] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Any other modal, or none, leaves dialogSeen false, so the check after the
            // double-click fails.
            if (dialog == nullptr || dialog->objectName() != QStringLiteral("rangeDialog")) {
                return;
            }
            dialogSeen = true;
            // The temperature changes while the dialog is open. After 1.5 s of polling, the
            // display must still read the old 20.
            rig.sim.setReg(temperatureReg(2), 44);
            QTest::qWait(1500);
            shownWhileOpen = group->valueDisplay()->text();
            dialog->findChild<QSlider*>(QStringLiteral("maxSlider2"))->setValue(maximum);
            dialog->findChild<QSlider*>(QStringLiteral("minSlider2"))->setValue(minimum);
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
    };

    answer("saveButton", 150, -20);
    // The double-click on the bar opens the range dialog and returns only after the timer's lambda
    // has clicked a button.
    QTest::mouseDClick(group->bar(), Qt::LeftButton);
    QVERIFY(dialogSeen);
    QCOMPARE(shownWhileOpen, QStringLiteral("20"));
    QTRY_COMPARE_WITH_TIMEOUT(group->valueDisplay()->text(), QStringLiteral("44"), kLong);
    QCOMPARE(rig.settings.range_max_2, 150);
    QCOMPARE(rig.settings.range_min_2, -20);
    // m_bModified back at 0 goes with Save having written the file, which is read back
    // independently below.
    QCOMPARE(rig.settings.m_bModified, 0);
    kv840::ProfileFile file(rig.settings.filePath());
    QVERIFY(file.load());
    // Compared as optionals, so each key must both be present in the file and hold the value.
    QCOMPARE(file.intValue(u"SETTINGS", u"range_max_2"), std::optional<int32_t>(150));
    QCOMPARE(file.intValue(u"SETTINGS", u"range_min_2"), std::optional<int32_t>(-20));
    QCOMPARE(group->bar()->maximum(), 150.0f);
    QCOMPARE(group->bar()->minimum(), -20.0f);
    QCOMPARE(group->trend()->maximum(), 150.0f);
    QCOMPARE(group->trend()->minimum(), -20.0f);
    // Only channel 2 changed; channel 1 keeps its maximum of 200.
    QCOMPARE(w.channelGroup(1)->bar()->maximum(), 200.0f);

    // Cancel keeps everything as it was.
    dialogSeen = false;
    // The sliders are moved to 10 and -40 before Cancel, so the unchanged settings show that
    // Cancel discards moved values.
    answer("cancelButton", 10, -40);
    QTest::mouseDClick(group->bar(), Qt::LeftButton);
    QVERIFY(dialogSeen);
    QCOMPARE(rig.settings.range_max_2, 150);
    QCOMPARE(group->bar()->maximum(), 150.0f);
}

void MainWindowTest::loadManagementWindowSlot() {
    WindowRig rig;
    // Link mode 1: connected, but not under remote load control.
    rig.sim.setReg(kRegLinkMode, 1);
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    int made = 0;
    // A counting factory stands in for the real window so the test sees how many windows were
    // made. owner is the parent the registry passes in.
    w.dialogWindows().setFactory(DialogWindow::LoadManagement, [&made](QWidget* owner) {
        ++made;
        auto* window = new QWidget(owner, Qt::Window);
        window->setObjectName(QStringLiteral("loadWindow"));
        return window;
    });
    auto* button = control<QPushButton>(w, 1055);
    QVERIFY(!button->isEnabled()); // disabled at start
    QVERIFY(rig.connect());
    // After 1.5 s of polling with mode 1, the button must still be disabled.
    QTest::qWait(1500);
    QVERIFY(!button->isEnabled());
    rig.sim.setReg(kRegLinkMode, 2);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kLong);

    button->click();
    button->click(); // the open window comes to the front, no second one
    QCOMPARE(made, 1);
    QPointer<QWidget> opened = w.dialogWindows().window(DialogWindow::LoadManagement);
    QVERIFY(opened && opened->isVisible());
    QVERIFY(w.dialogWindows().isOpen(DialogWindow::LoadManagement));

    // Closing must delete the window and free its slot, so the next click makes a new one and made
    // becomes 2.
    opened->close();
    QTRY_VERIFY(opened.isNull());
    QVERIFY(!w.dialogWindows().isOpen(DialogWindow::LoadManagement));
    button->click();
    QCOMPARE(made, 2);
    opened = w.dialogWindows().window(DialogWindow::LoadManagement);

    // Going back to mode 1 disables the button but leaves the open window alone; only the
    // disconnect closes it.
    rig.sim.setReg(kRegLinkMode, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isEnabled(), kLong);
    // Disconnecting closes the window.
    w.OnConnect();
    QVERIFY(rig.waitIdle());
    QVERIFY(opened.isNull());
    QVERIFY(!w.dialogWindows().isOpen(DialogWindow::LoadManagement));
}

void MainWindowTest::commandButtonsOpenTheirWindows() {
    WindowRig rig;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;

    // About, and its Help going through the window's help.
    QFile help(rig.dir.filePath(QStringLiteral("kv840eng.html")));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QString modalName;
    // The About dialog runs modal. Its Help button goes through the window's help, which finds the
    // file just created and hands its URL to catcher.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        modalName = dialog != nullptr ? dialog->objectName() : QString();
        if (dialog != nullptr) {
            // Both findChild results are used unchecked, so the dialog must carry buttons with
            // these exact names.
            dialog->findChild<QPushButton*>(QStringLiteral("helpButton"))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
        }
    });
    control<QPushButton>(w, 1064)->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(modalName, QStringLiteral("aboutDialog"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.front().toLocalFile(), rig.dir.filePath(QStringLiteral("kv840eng.html")));

    // Program settings, modal, while disconnected.
    const char* settingsClass = nullptr;
    // reject() ends the settings dialog without saving; only its class name is recorded.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            settingsClass = dialog->metaObject()->className();
            dialog->reject();
        }
    });
    control<QPushButton>(w, 1005)->click();
    // QTest compares const char* by content, not by pointer.
    QCOMPARE(settingsClass, "CSettingsDlg");

    // Windows that are not there yet: the buttons open nothing and say nothing.
    control<QPushButton>(w, 1001)->click();
    QVERIFY(!w.dialogWindows().isOpen(DialogWindow::DeviceParameters));
    QVERIFY(rig.prompts.asked.empty());

    // A window whose factory fails is reported.
    w.dialogWindows().setFactory(DialogWindow::DeviceParameters,
                                 [](QWidget*) -> QWidget* { return nullptr; });
    // A factory that returns nullptr is reported through the prompts with the fixed text below.
    control<QPushButton>(w, 1001)->click();
    QCOMPARE(rig.prompts.asked.size(), size_t{1});
    QCOMPARE(rig.prompts.asked.front().text, QStringLiteral("Error thread run."));

    // The database viewer closes with the main window.
    w.dialogWindows().setFactory(DialogWindow::DatabaseViewer,
                                 [](QWidget* owner) { return new QWidget(owner, Qt::Window); });
    control<QPushButton>(w, 1074)->click();
    QPointer<QWidget> viewer = w.dialogWindows().window(DialogWindow::DatabaseViewer);
    QVERIFY(viewer && viewer->isVisible());
    // Disconnected, requestClose asks nothing and hides the window. Windows opened through the
    // registry are deleted along with it.
    w.requestClose();
    QVERIFY(!w.isVisible());
    QTRY_VERIFY(viewer.isNull());
    QCOMPARE(rig.core->live().connected.load(), 0);
    QCOMPARE(rig.window->dialogWindows().isOpen(DialogWindow::DatabaseViewer), false);
}

void MainWindowTest::libraryVersionIsChecked() {
    // Builds the core and window by hand instead of through WindowRig, so the library version can
    // be injected through MainWindowEnv.
    kv840::test::RecordingPrompts<> prompts;
    CAppSettings settings;
    settings.setDefaults();
    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    PanelCore core(settings, language);
    kv840::MainWindowEnv env;
    env.prompts = &prompts;
    // A reported version of 21 is refused: OnInitDialog returns false after exactly one error box.
    env.ioVersion = [] { return 21; };
    CKV840Dlg window(core, env);
    QVERIFY(!window.OnInitDialog());
    QCOMPARE(prompts.asked.size(), size_t{1});
    QCOMPARE(prompts.asked.front().text, QStringLiteral("Error lum_io.dll version."));
    QCOMPARE(prompts.asked.front().caption, QStringLiteral("Error"));
    QCOMPARE(prompts.asked.front().icon, MessageIcon::Error);

    env.ioVersion = {}; // the library this test is linked with
    CKV840Dlg real(core, env);
    QVERIFY(real.OnInitDialog());
}

void MainWindowTest::startupRefusesSecondCopy_data() {
    QTest::addColumn<int>("multicopy");
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("message");
    // Qt's own standard buttons follow the chosen language in the windows that run.
    QTest::addColumn<QString>("qtCancel");
    // In these rows language 1 is English and 0 is Russian; 5 has no texts of its own and gets the
    // Russian ones.
    QTest::newRow("second copy refused")
        << 0 << 1 << false << "Discovered running the second copy. Running impossible."
        << "";
    QTest::newRow("unknown language reads Russian")
        << 0 << 5 << false << "Обнаружен запуск второй копии. Запуск невозможен."
        << "";
    QTest::newRow("several copies allowed") << 1 << 1 << true << ""
                                            << "Cancel";
    QTest::newRow("several copies, Russian") << 1 << 0 << true << ""
                                             << "Отмена";
}

void MainWindowTest::startupRefusesSecondCopy() {
    QFETCH(int, multicopy);
    QFETCH(int, language);
    QFETCH(bool, runs);
    QFETCH(QString, message);
    QFETCH(QString, qtCancel);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds only this row's four keys, with CRLF line ends.
    file.write(QStringLiteral("[SETTINGS]\r\nwin_multicopy=%1\r\nwin_language=%2\r\n"
                              "win_autoconn=0\r\nwin_fullscreen=0\r\n")
                   .arg(multicopy)
                   .arg(language)
                   .toUtf8());
    file.close();
    // appSettings() is process-wide. Pointing it at the temporary file makes the app read this
    // row's keys, and the autostart directory is kept inside the same temporary dir.
    appSettings().setFilePath(path);
    appSettings().setAutostartDirectory(dir.filePath(QStringLiteral("autostart")));

    // The copy already running.
    kv840::SingleInstanceLock running;
    // Holding the lock in the same directory the app is given makes this process the copy that is
    // already running.
    QCOMPARE(running.acquire(dir.path().toStdString()),
             kv840::SingleInstanceLock::Result::Acquired);

    kv840::test::RecordingPrompts<> prompts;
    bool ran = false;
    kv840::AppEnv env;
    env.lockDirectory = dir.path();
    env.prompts = &prompts;
    // A zero splash time keeps start-up from waiting.
    env.splashTime = std::chrono::milliseconds(0);
    QString cancelShown;
    // Stands in for running the window. It records that it was reached and reads Qt's translated
    // "Cancel" while the chosen language is in force.
    env.runMainWindow = [&ran, &cancelShown](CKV840Dlg&) {
        ran = true;
        cancelShown = QCoreApplication::translate("QPlatformTheme", "Cancel");
    };
    CKV840App app(env);
    // InitInstance returns false in every row, a completed run included, so the rows are told
    // apart by outcome() and exitCode(): 0 after a run, 1 for a refused copy.
    QVERIFY(!app.InitInstance());
    QCOMPARE(ran, runs);
    if (runs) {
        QCOMPARE(cancelShown, qtCancel);
    }
    QCOMPARE(app.outcome(), runs ? CKV840App::Outcome::Ran : CKV840App::Outcome::SecondCopy);
    QCOMPARE(app.exitCode(), runs ? 0 : 1);
    if (message.isEmpty()) {
        QVERIFY(prompts.asked.empty());
    } else {
        QCOMPARE(prompts.asked.size(), size_t{1});
        QCOMPARE(prompts.asked.front().text, message);
        QCOMPARE(prompts.asked.front().icon, MessageIcon::Error);
    }
}

void MainWindowTest::layoutScrollsAndGrows() {
    WindowRig rig;
    // win_fullscreen 1 has to start the window maximised; the state is then reset so the resizes
    // below take effect.
    rig.settings.win_fullscreen = 1;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    QVERIFY(w.windowState().testFlag(Qt::WindowMaximized));
    w.setWindowState(Qt::WindowNoState);
    auto* scroll = w.findChild<QScrollArea*>(QStringLiteral("mainScroll"));
    QVERIFY(scroll != nullptr);

    // Smaller than the design size: the contents keep it and scroll.
    const QSize design = w.designSize();
    // Half the design size each way. The inner widget keeps the design size, so both scroll bars
    // get a range.
    w.resize(design.width() / 2, design.height() / 2);
    QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->widget()->size(), design);

    // Larger: no scrolling, and the channel groups take the room.
    w.resize(design);
    // At exactly the design size the horizontal bar's range falls to 0.
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    const QSize groupAtDesign = w.channelGroup(1)->size();
    // 400 px wider and 300 px taller: group 1 must gain over 150 px of width and 100 px of height,
    // and its trend must grow wider than half the group's design width plus 150.
    w.resize(design + QSize(400, 300));
    QTRY_VERIFY(w.channelGroup(1)->width() > groupAtDesign.width() + 150);
    QVERIFY(w.channelGroup(1)->height() > groupAtDesign.height() + 100);
    // The four share the room evenly (to the pixel the grid rounds).
    QVERIFY(qAbs(w.channelGroup(4)->width() - w.channelGroup(1)->width()) <= 1);
    QVERIFY(qAbs(w.channelGroup(4)->height() - w.channelGroup(1)->height()) <= 1);
    QVERIFY(w.channelGroup(1)->trend()->width() > groupAtDesign.width() / 2 + 150);
}

void MainWindowTest::commandPanelFitsEveryLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("loggerIcon");
    QTest::newRow("English") << kLanguageEnglish << false;
    QTest::newRow("English, logging icon") << kLanguageEnglish << true;
    QTest::newRow("Russian") << kLanguageRussian << false;
    QTest::newRow("Russian, logging icon") << kLanguageRussian << true;
}

// Where the desktop has no notification area the logging icon joins the
// command panel: no text may be cut for it, and the buttons of the lower rows
// stay in the columns of the top row.
void MainWindowTest::commandPanelFitsEveryLanguage() {
    QFETCH(int, language);
    QFETCH(bool, loggerIcon);
    WindowRig rig;
    rig.language.chooseLanguage(language);
    // withLogger puts the logging icon into the command panel, and the status widget must exist
    // exactly when it is set.
    rig.withLogger = loggerIcon;
    QVERIFY(rig.start());
    CKV840Dlg& w = *rig.window;
    auto* panel = w.findChild<QWidget*>(QStringLiteral("commandPanel"));
    QVERIFY(panel != nullptr);
    auto* status = w.findChild<QWidget*>(QStringLiteral("databaseLoggerStatus"));
    QCOMPARE(status != nullptr, loggerIcon);
    if (loggerIcon) {
        // The balloon's text shows beside the icon for a while: it must fit too.
        const TextSource& texts = rig.core->texts();
        // An Active notice built from the core's own texts. Raising it through loggerSignals has
        // to make the status widget visible with its longer text.
        const LoggerNotice active{LoggerState::Active, texts.text(row::kDbTrayTitle),
                                  texts.text(row::kDbTrayTitle), texts.text(row::kDbTrayActive)};
        rig.loggerSignals.loggerStateChanged(active);
        QTRY_VERIFY(status->isVisible());
    }
    w.OnClockTick(); // the date and time are in their label
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("ctl1002"))->text().isEmpty());
    QTest::qWait(50); // the layout settles

    // A control's rectangle in panel coordinates: mapTo(panel, QPoint()) gives its top-left inside
    // the panel. A missing control yields a null QRect.
    const auto cell = [&](int id) {
        auto* widget = w.findChild<QWidget*>(QStringLiteral("ctl%1").arg(id));
        return widget == nullptr ? QRect() : QRect(widget->mapTo(panel, QPoint()), widget->size());
    };
    auto* box = w.findChild<QWidget*>(QStringLiteral("connectionBox"));
    QVERIFY(box != nullptr);
    const QRect boxRect(box->mapTo(panel, QPoint()), box->size());
    // The date shares its cell with the logging icon, at the cell's right.
    const QRect dateCell =
        loggerIcon ? cell(1002).united(QRect(status->mapTo(panel, QPoint()), status->size()))
                   : cell(1002);
    // Columns: (box, date) under Device parameters, Connect and About under
    // Database, Settings and Exit under Load management.
    const QList<QList<QRect>> columns = {{cell(1001), boxRect, dateCell},
                                         {cell(1074), cell(1000), cell(1064)},
                                         {cell(1055), cell(1005), cell(1017)}};
    // Each lower cell must start and end within 1 px of the top cell of its column; the failure
    // message prints both spans.
    for (const QList<QRect>& column : columns) {
        for (const QRect& r : column.mid(1)) {
            QVERIFY2(qAbs(r.left() - column[0].left()) <= 1 &&
                         qAbs(r.right() - column[0].right()) <= 1,
                     qPrintable(QStringLiteral("%1..%2 under %3..%4")
                                    .arg(r.left())
                                    .arg(r.right())
                                    .arg(column[0].left())
                                    .arg(column[0].right())));
        }
    }
    // A label narrower than its size hint would cut its text. The three labels are checked in the
    // chosen language, ctl1002 holding the date and time.
    for (int id : {1067, 1003, 1002}) {
        auto* label = w.findChild<QLabel*>(QStringLiteral("ctl%1").arg(id));
        QVERIFY(label != nullptr);
        QVERIFY2(label->width() >= label->sizeHint().width(),
                 qPrintable(QStringLiteral("ctl%1 '%2': %3 of %4 px")
                                .arg(id)
                                .arg(label->text())
                                .arg(label->width())
                                .arg(label->sizeHint().width())));
    }
    // The same check for every command button, so no caption is cut in either language.
    for (int id : {1001, 1074, 1055, 1000, 1005, 1064, 1017}) {
        auto* button = w.findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }
    // The icon must lie wholly inside the panel and overlap none of the listed labels.
    if (loggerIcon) {
        const QRect icon(status->mapTo(panel, QPoint()), status->size());
        QVERIFY(panel->rect().contains(icon));
        for (int id : {1067, 1003, 1002, 1068}) {
            QVERIFY2(!icon.intersects(cell(id)), qPrintable(QString::number(id)));
        }
    }
}

// Built without the main window: the event list and its view work on their own.
void MainWindowTest::eventListDrawsActiveRowsFirst() {
    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    LanguageTexts texts(language);
    CListErrors events(texts, SystemClock::instance());
    kv840::EventListView view;
    view.resize(500, 120);
    view.attach(events);
    // Raised in this order: short circuit 1, exceeded 1, breakage 2; then the short circuit
    // clears. The expected order has the active rows newest first and the cleared row after them.
    events.RaiseEvents(event::shortCircuit(1), true);
    events.RaiseEvents(event::setpointExceeded(1), true);
    events.RaiseEvents(event::breakage(2), true);
    events.ClearEvents(event::shortCircuit(1), true);

    QStringList texts3;
    for (int r = 0; r < view.model().rowCount(); ++r) {
        texts3 << view.model().item(r).text;
    }
    QCOMPARE(texts3, QStringList({"Breakage sensor channel 2", "Exceeding the set point channel 1",
                                  "The closure of the sensor channel 1"}));
    // Column widths are fixed shares of the viewport, using integer division: a 498 px viewport
    // gives 498*70/100 = 348 and 498*27/100 = 134.
    QCOMPARE(view.columnWidth(0), view.viewport()->width() * 70 / 100);
    QCOMPARE(view.columnWidth(1), view.viewport()->width() * 27 / 100);

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    auto pixel = [&](int row, int column) {
        const QRect cell = view.visualRect(view.model().index(row, column));
        // Samples each cell at its horizontal centre, just below its top edge, from a grab of the
        // viewport.
        return QColor(shot.pixel(cell.center().x(), cell.top() + 2));
    };
    QCOMPARE(pixel(0, 1), QColor(255, 147, 149)); // active breakage row
    QCOMPARE(pixel(1, 1), QColor(255, 237, 147)); // active exceeded row
    QCOMPARE(pixel(2, 1), QColor(191, 193, 255)); // past row: the list's background

    // ClearAll removes past rows as well, leaving the model empty.
    events.ClearAll();
    QCOMPARE(view.model().rowCount(), 0);
}

void MainWindowTest::progressWindowHolder() {
    QWidget owner;
    ProgressHolder holder;
    SetProgressText(QStringLiteral("ignored"), holder); // no window: nothing happens
    ShowProgressWindow(QStringLiteral("Link"), holder, &owner);
    // The QPointer watches the first window, so its deletion on replacement can be seen.
    QPointer<kv840::ProgressWindow> first = holder.data();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->windowTitle(), QStringLiteral("Link"));
    QCOMPARE(first->text(), QString());
    SetProgressText(QStringLiteral("Open port..."), holder);
    QCOMPARE(first->text(), QStringLiteral("Open port..."));

    ShowProgressWindow(QString(), holder, &owner); // replaces the open one
    QVERIFY(first.isNull());
    QVERIFY(!holder.isNull());
    QCOMPARE(holder->text(), QString());
    DestroyProgressWindow(holder);
    QVERIFY(holder.isNull());
    // No progress window is left among owner's children: the replaced one was deleted, not merely
    // hidden.
    QVERIFY(owner.findChildren<kv840::ProgressWindow*>().isEmpty());
}

// QTEST_MAIN provides main() with an application object. The .moc include is needed because
// UrlCatcher and MainWindowTest declare Q_OBJECT in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
