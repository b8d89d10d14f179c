// The load management window on the offscreen platform, against the simulator
// over a real lum_io link: its controls in both languages, the power boxes
// and their check, the commands, a silent device, the program-logic reset,
// and the main window's button that opens it.
#include "cool_button.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "load_manual_dlg.h"
#include "load_num_edit.h"
#include "lum_io.h"
#include "recording_prompts.h"
#include "recording_registers.h"
#include "window_factories.h"
#include "window_test_support.h"
#include "xlabel.h"
#include "xled.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Upper bound in milliseconds for every QTRY_*_WITH_TIMEOUT wait below; the waits end as soon as
// their condition holds, so a large value only costs time when a test fails.
constexpr int kLong = 20000; // generous: the machine is shared

// Looks up a child by the object name "ctl<id>"; a missing one stops the whole run through qFatal,
// so callers never get a null pointer back.
template <typename T>
T* control(QWidget& window, int id) {
    T* w = window.findChild<T*>(QStringLiteral("ctl%1").arg(id));
    if (w == nullptr) {
        qFatal("missing control %d", id);
    }
    return w;
}

// Control ids per channel, 1 to 4: ON is 1039 to 1042, OFF 1043 to 1046, SET 1035 to 1038, the
// power box 1047, 1049, 1051, 1053 with its spin one above it (1048 to 1054), and the channel
// label 1057 to 1060. For example, channel 2's ON is 1040. The ranges never overlap, and 1056
// (Close) lies between them.
int onId(int channel) {
    return 1038 + channel;
}
int offId(int channel) {
    return 1042 + channel;
}
int setId(int channel) {
    return 1034 + channel;
}
int powerId(int channel) {
    return 1045 + 2 * channel;
}
int labelId(int channel) {
    return 1056 + channel;
}

} // namespace

// Each slot gets a fresh PanelCore from init() and loses it in cleanup(); m_io records the
// register writes the window makes, and m_messages records every message it raises.
class LoadWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buildsEveryControlInBothLanguages_data();
    void buildsEveryControlInBothLanguages();
    void startValuesComeFromTheLastPoll();
    void onAndOffWriteTheirRegisters();
    void refusedPowerKeepsThePreviousValue();
    void emptiedBoxHoldsZero();
    void boxTakesDigitsOnly();
    void setWritesTheIntegerPartOfWhatWasTyped();
    void spinStepsWithinTheRange();
    void manualControlStaysChecked();
    void openingStopsTheProgramInTheSettingsFile();
    void enterAndEscapeDoNotClose();
    void silentDeviceLeavesTheWindowLive();
    void closingDoesNotWaitForEveryAttempt();
    void mainWindowButtonOpensRaisesAndCloses();
    void messageLeavesTheMainWindowLive();

private:
    void goOnline();
    std::unique_ptr<CDialogManualControl> makeWindow();
    CNumEdit* powerBox(QWidget& window, int channel) {
        return control<CNumEdit>(window, powerId(channel));
    }

    QTemporaryDir m_dir;
    CAppSettings m_settings;
    CLanguage m_language;
    std::unique_ptr<kv840::PanelCore> m_core;
    std::unique_ptr<kv840sim::Simulator> m_sim;
    kv840::test::RecordingRegisters m_io;
    kv840::test::RecordingPrompts<> m_messages;
};

// Settings are reset and pointed into the temporary directory before the core is built, so the
// core sees these values and no test reads or writes a settings file outside m_dir.
void LoadWindowTest::init() {
    m_language.chooseLanguage(kv840::kLanguageEnglish);
    m_settings.setDefaults();
    m_settings.setFilePath(m_dir.filePath(QStringLiteral("settings.ini")));
    m_settings.setAutostartDirectory(m_dir.filePath(QStringLiteral("autostart")));
    // With 3 here, the silent-device test expects exactly three write attempts for one command.
    m_settings.modbus_responce = 3;
    m_settings.m_bModified = 0;
    // Removing the file lets each test start with no saved settings, even when an earlier test
    // saved some.
    QFile::remove(m_settings.filePath());
    m_core = std::make_unique<kv840::PanelCore>(m_settings, m_language);
    m_io.clear();
    // Replacing the recorder drops the messages and any hook left by the previous test.
    m_messages = kv840::test::RecordingPrompts<>{};
}

// The link is closed first and the core destroyed last, so neither the link nor the core outlives
// the simulator it talks to.
void LoadWindowTest::cleanup() {
    TCP_Close();
    m_sim.reset();
    m_core.reset();
}

// Only the tests that write to a device call this; the others build the window with no link at
// all.
void LoadWindowTest::goOnline() {
    m_sim = std::make_unique<kv840sim::Simulator>();
    QVERIFY(m_sim->startTcp());
    // The main-window test turns the model back on when it needs the device to act on a command.
    m_sim->setThermalModelRunning(false);
    m_sim->setReg(27, 2);
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(200);
    const std::wstring address = L"127.0.0.1";
    QCOMPARE(TCP_Open(address.c_str(), m_sim->tcpPort()), 0);
}

// The window is owned by a unique_ptr, so leaving the caller's scope destroys it; several tests
// rely on that to release the worker.
std::unique_ptr<CDialogManualControl> LoadWindowTest::makeWindow() {
    auto window = std::make_unique<CDialogManualControl>(*m_core, m_io, &m_messages);
    window->show();
    return window;
}

void LoadWindowTest::buildsEveryControlInBothLanguages_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts"); // title, 2P, PID, ON, OFF, SET, channel 3, Close
    QTest::addColumn<QStringList>("logic"); // Start, Stop, state, program 1, program 2
    QTest::newRow("English") << int{kv840::kLanguageEnglish}
                             << QStringList{"Load management", "2P",   "PID", "ON", "OFF", "SET",
                                            "- Channel 3 -",   "Close"}
                             << QStringList{"Start", "Stop", "Status: disabled", "Program 1",
                                            "Program 2"};
    QTest::newRow("Russian")
        << int{kv840::kLanguageRussian}
        << QStringList{"Управление нагрузкой", "2П",     "ПИД", "Включить", "Выключить", "Задать",
                       "- Канал 3 -",          "Закрыть"}
        << QStringList{"Старт", "Стоп", "Состояние: отключена", "Программа 1", "Программа 2"};
}

// The window lives in the inner scope so that, once the scope ends, the test can check that the
// window is gone and that the load-management worker is released.
void LoadWindowTest::buildsEveryControlInBothLanguages() {
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, logic);
    m_language.chooseLanguage(language);
    QPointer<CDialogManualControl> guard;
    {
        auto window = makeWindow();
        guard = window.get();
        QCOMPARE(window->windowTitle(), texts[0]);
        QCOMPARE(control<QGroupBox>(*window, 1061)->title(), texts[1]);
        QCOMPARE(control<QGroupBox>(*window, 1062)->title(), texts[2]);
        for (int c = 1; c <= 4; ++c) {
            for (auto [id, text] : {std::pair{onId(c), texts[3]}, std::pair{offId(c), texts[4]},
                                    std::pair{setId(c), texts[5]}}) {
                auto* button = control<CCoolButton>(*window, id);
                QCOMPARE(button->text(), text);
                QVERIFY(button->isEnabled());
                QVERIFY(button->hasIcons());
            }
            QVERIFY(control<QLabel>(*window, labelId(c))->isEnabled());
            QVERIFY(powerBox(*window, c)->isEnabled());
            QVERIFY(control<QWidget>(*window, powerId(c) + 1)->isEnabled());
        }
        QCOMPARE(control<QLabel>(*window, labelId(3))->text(), texts[6]);
        // The channel 1 label is derived from the channel 3 text: "- Channel 3 -" becomes "-
        // Channel 1 -".
        QCOMPARE(control<QLabel>(*window, labelId(1))->text(),
                 QString(texts[6]).replace(u'3', u'1'));
        QCOMPARE(control<QPushButton>(*window, 1056)->text(), texts[7]);

        // The program-logic group: shown, disabled, its own texts untranslated.
        auto* manual = control<QCheckBox>(*window, 1079);
        auto* byLogic = control<QCheckBox>(*window, 1080);
        // These three texts are compared with the Russian strings in both rows of the data.
        QCOMPARE(manual->text(), QString::fromUtf8("Ручное управление"));
        QCOMPARE(byLogic->text(), QString::fromUtf8("Управление программной логикой"));
        QCOMPARE(control<QLabel>(*window, 1087)->text(), QString::fromUtf8("Выберите тип логики:"));
        QVERIFY(manual->isChecked() && manual->isEnabled());
        QVERIFY(!byLogic->isChecked() && !byLogic->isEnabled());
        auto* programs = control<QComboBox>(*window, 1083);
        QCOMPARE(programs->count(), 2);
        QCOMPARE(programs->itemText(0), logic[3]);
        QCOMPARE(programs->itemText(1), logic[4]);
        QCOMPARE(programs->currentIndex(), 0);
        QVERIFY(!programs->isEnabled());
        auto* info = control<QTextEdit>(*window, 1082);
        QVERIFY(!info->isEnabled() && info->isReadOnly());
        QCOMPARE(info->toPlainText(), language == kv840::kLanguageEnglish
                                          ? QStringLiteral("Information")
                                          : QString::fromUtf8("Информация"));
        for (auto [id, text] : {std::pair{1084, logic[0]}, std::pair{1085, logic[1]}}) {
            auto* button = control<CCoolButton>(*window, id);
            QCOMPARE(button->text(), text);
            QVERIFY(!button->isEnabled());
            QVERIFY(button->hasIcons());
        }
        auto* state = control<CXLabel>(*window, 1086);
        QCOMPARE(state->text(), logic[2]);
        QCOMPARE(state->textColour(), QColor(54, 18, 255));
        QCOMPARE(state->backgroundColour(), QColor(255, 242, 209));
        QVERIFY(state->font().bold());
        QCOMPARE(state->font().pointSize(), 10);

        // The window is open for the rest of the program while it lives.
        QCOMPARE(m_core->workers().loadManagement.running(), 1);
        QVERIFY(m_core->workers().loadManagement.hasHandle());
        QVERIFY(m_messages.asked.empty());
    }
    QVERIFY(guard.isNull());
    QCOMPARE(m_core->workers().loadManagement.running(), 0);
    QVERIFY(!m_core->workers().loadManagement.hasHandle());
}

// The values 1, 0 and 55 are shown as given. The 150 is outside 0 to 100, so its box shows "0" and
// exactly one warning is raised.
void LoadWindowTest::startValuesComeFromTheLastPoll() {
    kv840::PollTable& table = m_core->live().pollTable;
    const int32_t polled[] = {1, 0, 55, 150};
    for (int c = 1; c <= 4; ++c) {
        table.entry(kv840::poll::loadOutput(c)).value.store(polled[c - 1]);
    }
    // The window is built without being shown, so the test can check that nothing was asked yet.
    auto window = std::make_unique<CDialogManualControl>(*m_core, m_io, &m_messages);
    // The refusal of the 150 waits until the window is on screen.
    QVERIFY(m_messages.asked.empty());
    window->show();
    QTRY_COMPARE(m_messages.asked.size(), size_t{1});
    QCOMPARE(m_messages.asked[0].text, QStringLiteral("The value should range from 0 to 100."));
    QCOMPARE(m_messages.asked[0].caption, QStringLiteral("Warning"));
    QCOMPARE(m_messages.asked[0].icon, kv840::MessageIcon::Warning);
    const QStringList shown{"1", "0", "55", "0"};
    for (int c = 1; c <= 4; ++c) {
        QCOMPARE(powerBox(*window, c)->text(), shown[c - 1]);
        QCOMPARE(window->powerValue(c), shown[c - 1].toInt());
    }
    // Read once, at the start.
    table.entry(kv840::poll::loadOutput(3)).value.store(20);
    QTest::qWait(50);
    QCOMPARE(powerBox(*window, 3)->text(), QStringLiteral("55"));
    QCOMPARE(m_messages.asked.size(), size_t{1});
}

// Channel c writes register 7 + c, so channel 3's ON goes to register 10 and channel 4's OFF to
// register 11.
void LoadWindowTest::onAndOffWriteTheirRegisters() {
    goOnline();
    // Register 11 starts at 1, so the OFF write is seen as a change to 0 rather than a value that
    // was already there.
    m_sim->setReg(11, 1);
    auto window = makeWindow();
    control<QPushButton>(*window, onId(3))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->reg(10), uint16_t{1}, kLong);
    control<QPushButton>(*window, offId(4))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->reg(11), uint16_t{0}, kLong);
    // The test waits until no write is under way before comparing the recorded list, so no command
    // is still pending.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isWriting(), kLong);
    QCOMPARE(m_io.writes(), (std::vector<std::pair<int, int>>{{10, 1}, {11, 0}}));
    QVERIFY(m_messages.asked.empty());
}

// Channel 2 writes register 9.
void LoadWindowTest::refusedPowerKeepsThePreviousValue() {
    goOnline();
    auto window = makeWindow();
    CNumEdit* box = powerBox(*window, 2);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("40"));
    QCOMPARE(window->powerValue(2), 40);

    // Pasted whole: the 40 stays.
    box->selectAll();
    box->insert(QStringLiteral("150"));
    QCOMPARE(box->text(), QStringLiteral("40"));
    QCOMPARE(window->powerValue(2), 40);
    QTRY_COMPARE(m_messages.asked.size(), size_t{1});
    QCOMPARE(m_messages.asked[0].text, QStringLiteral("The value should range from 0 to 100."));

    control<QPushButton>(*window, setId(2))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->reg(9), uint16_t{40}, kLong);

    // Typed key by key: "15" was the last valid number when the 0 came.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("150"));
    QCOMPARE(box->text(), QStringLiteral("15"));
    QCOMPARE(window->powerValue(2), 15);
    QTRY_COMPARE(m_messages.asked.size(), size_t{2});
    control<QPushButton>(*window, setId(2))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->reg(9), uint16_t{15}, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isWriting(), kLong);
    QCOMPARE(m_io.writes(), (std::vector<std::pair<int, int>>{{9, 40}, {9, 15}}));
}

// Register 9 starts at 30, so writing 0 is a visible change.
void LoadWindowTest::emptiedBoxHoldsZero() {
    goOnline();
    m_sim->setReg(9, 30);
    m_core->live().pollTable.entry(kv840::poll::loadOutput(2)).value.store(30);
    auto window = makeWindow();
    CNumEdit* box = powerBox(*window, 2);
    QCOMPARE(box->text(), QStringLiteral("30"));
    box->setFocus();
    box->end(false);
    // Two Backspaces from the end remove both digits of "30". The empty box counts as 0 and raises
    // no warning.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
    QCOMPARE(window->powerValue(2), 0);
    control<QPushButton>(*window, setId(2))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->reg(9), uint16_t{0}, kLong);
    QVERIFY(m_messages.asked.empty());
}

void LoadWindowTest::boxTakesDigitsOnly() {
    auto window = makeWindow();
    CNumEdit* box = powerBox(*window, 1);
    box->setFocus();
    // Typed key by key: what the box shows and the number it holds. Digits on
    // both sides of a dropped key are never joined; '.' goes in and the
    // number is its integer part.
    const struct {
        const char* typed;
        const char* shown;
        int32_t value;
    } cases[] = {
        {"2.5", "2.5", 2}, {"42", "42", 42}, {"4a2", "4", 4}, {"2,5", "2", 2},
        {"-5", "", 0},     {"7 9", "7", 7},  {".5", ".5", 0}, {"1.2.3", "1.2.3", 1},
    };
    // Each case first empties the box, so nothing held over from the previous case affects it. For
    // example, after "4a2" the box holds 4.
    for (const auto& c : cases) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QCOMPARE(box->text(), QString::fromLatin1(c.shown));
        QCOMPARE(window->powerValue(1), c.value);
    }
    // Moving the cursor ends the hold after a dropped key.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("4x"));
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("2"));
    QCOMPARE(box->text(), QStringLiteral("42"));
    // Pasted text with anything but digits and '.' is refused whole.
    box->insert(QStringLiteral("7x"));
    QCOMPARE(box->text(), QStringLiteral("42"));
    // Editing keys still work.
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->text(), QStringLiteral("4"));
    QCOMPARE(window->powerValue(1), 4);
    QVERIFY(m_messages.asked.empty());
}

// "2.5" in channel 3's box produces exactly one write: register 10 gets 2.
void LoadWindowTest::setWritesTheIntegerPartOfWhatWasTyped() {
    goOnline();
    auto window = makeWindow();
    CNumEdit* box = powerBox(*window, 3);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("2.5"));
    control<QPushButton>(*window, setId(3))->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_io.writes().size() == 1, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isWriting(), kLong);
    QCOMPARE(m_io.writes(), (std::vector<std::pair<int, int>>{{10, 2}}));
    QCOMPARE(m_sim->reg(10), uint16_t{2});
}

// Channel 4 starts at 99. Up gives 100, a second up stays at 100, and down returns to 99.
void LoadWindowTest::spinStepsWithinTheRange() {
    m_core->live().pollTable.entry(kv840::poll::loadOutput(4)).value.store(99);
    auto window = makeWindow();
    auto* spin = control<kv840::params::PowerSpin>(*window, powerId(4) + 1);
    CNumEdit* box = powerBox(*window, 4);
    spin->upButton()->click();
    QCOMPARE(box->text(), QStringLiteral("100"));
    spin->upButton()->click();
    QCOMPARE(box->text(), QStringLiteral("100"));
    QCOMPARE(window->powerValue(4), 100);
    spin->downButton()->click();
    QCOMPARE(box->text(), QStringLiteral("99"));
    QCOMPARE(window->powerValue(4), 99);

    CNumEdit* first = powerBox(*window, 1);
    // Channel 1 starts from an empty box. Down gives 0, not a negative number, and up then gives
    // 1.
    first->clear();
    auto* firstSpin = control<kv840::params::PowerSpin>(*window, powerId(1) + 1);
    firstSpin->downButton()->click();
    QCOMPARE(first->text(), QStringLiteral("0"));
    firstSpin->upButton()->click();
    QCOMPARE(first->text(), QStringLiteral("1"));
    QCOMPARE(window->powerValue(1), 1);
    QVERIFY(m_messages.asked.empty());
}

// Neither a real mouse click nor click() unchecks the box, and the program-logic controls stay
// disabled afterwards.
void LoadWindowTest::manualControlStaysChecked() {
    auto window = makeWindow();
    auto* manual = control<QCheckBox>(*window, 1079);
    QTest::mouseClick(manual, Qt::LeftButton);
    QVERIFY(manual->isChecked());
    manual->click();
    QVERIFY(manual->isChecked());
    QVERIFY(!control<QCheckBox>(*window, 1080)->isEnabled());
    QVERIFY(!control<QComboBox>(*window, 1083)->isEnabled());
    QVERIFY(!control<QWidget>(*window, 1084)->isEnabled());
    QVERIFY(!control<QWidget>(*window, 1085)->isEnabled());
}

// The settings are saved with program 2 (index 1) enabled and started, then read back into a
// separate object. fromFile shows what the file holds, not what is in memory.
void LoadWindowTest::openingStopsTheProgramInTheSettingsFile() {
    m_settings.manctrl_bStartProg = 1;
    m_settings.manctrl_bEnableProg = 1;
    m_settings.manctrl_iProg = 1;
    m_settings.m_bModified = 1;
    QCOMPARE(m_settings.SaveSettings(), 0);
    CAppSettings fromFile;
    fromFile.setFilePath(m_settings.filePath());
    fromFile.setAutostartDirectory(m_settings.autostartDirectory());
    fromFile.LoadSettings();
    QCOMPARE(fromFile.manctrl_bStartProg, 1);

    // Opening the window selects the saved program in the combo box and clears the enable flag in
    // memory. It also rewrites the file with the program stopped, while keeping the program index.
    auto window = makeWindow();
    QCOMPARE(control<QComboBox>(*window, 1083)->currentIndex(), 1);
    QCOMPARE(control<QTextEdit>(*window, 1082)->toPlainText(), QStringLiteral("Information"));
    QCOMPARE(m_settings.manctrl_bEnableProg, 0);
    fromFile.LoadSettings();
    QCOMPARE(fromFile.manctrl_bStartProg, 0);
    QCOMPARE(fromFile.manctrl_iProg, 1);
}

void LoadWindowTest::enterAndEscapeDoNotClose() {
    auto window = makeWindow();
    // Each key goes to the window, the power box and the Close button in turn. None of them closes
    // the window; only clicking Close hides it.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(window.get(), key);
        QVERIFY(window->isVisible());
        QTest::keyClick(powerBox(*window, 1), key);
        QVERIFY(window->isVisible());
        QTest::keyClick(control<QPushButton>(*window, 1056), key);
        QVERIFY(window->isVisible());
    }
    control<QPushButton>(*window, 1056)->click();
    QVERIFY(!window->isVisible());
}

void LoadWindowTest::silentDeviceLeavesTheWindowLive() {
    goOnline();
    DLL_SetIOTimeout(200);
    m_sim->setSilent(true);
    auto window = makeWindow();
    control<QPushButton>(*window, onId(3))->click();
    // The write counts as under way right after the click returns, before the device has had any
    // chance to answer.
    QVERIFY(window->isWriting());
    // The window's thread keeps serving events while the device keeps silent.
    bool served = false;
    // The timer fires only if the window's event loop runs, and it records whether the write was
    // still under way at that moment.
    QTimer::singleShot(10, window.get(), [&] { served = window->isWriting(); });
    QTRY_VERIFY_WITH_TIMEOUT(served, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isWriting(), kLong);
    // Three attempts follow from modbus_responce = 3 set in init(), and they end in a single error
    // message.
    QCOMPARE(m_io.writeAttemptsOf(10), 3);
    QCOMPARE(m_messages.asked.size(), size_t{1});
    QCOMPARE(m_messages.asked[0].text,
             QStringLiteral("Error write value to device!\r\nNo answer from the device within the "
                            "answer timeout."));
    QCOMPARE(m_messages.asked[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_messages.asked[0].icon, kv840::MessageIcon::Error);
}

// With 50 attempts of 300 ms each, the command could take about 15 s. The window is closed after
// the first attempt, and the test checks that at most two attempts were made.
void LoadWindowTest::closingDoesNotWaitForEveryAttempt() {
    goOnline();
    DLL_SetIOTimeout(300);
    m_sim->setSilent(true);
    m_settings.modbus_responce = 50;
    // The window is created with new because WA_DeleteOnClose makes it delete itself on Close; the
    // guard turning null shows that it happened.
    auto* window = new CDialogManualControl(*m_core, m_io, &m_messages);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<CDialogManualControl> guard(window);
    control<QPushButton>(*window, onId(1))->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_io.writeAttemptsOf(8) >= 1, kLong);
    control<QPushButton>(*window, 1056)->click();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kLong);
    QVERIFY(m_io.writeAttemptsOf(8) <= 2);
    QCOMPARE(m_core->workers().loadManagement.running(), 0);
    // The short wait gives a late failure message the chance to appear, and the test checks that
    // none does.
    QTest::qWait(50);
    QVERIFY(m_messages.asked.empty());
}

// The main window's "Load management" button with the program's factory, end
// to end: the window switches a load and the main window's lamp follows.
void LoadWindowTest::mainWindowButtonOpensRaisesAndCloses() {
    // The rig brings its own core, so the fixture's core is dropped first.
    m_core.reset();
    kv840::test::WindowRig rig;
    rig.sim.setReg(27, 2);
    QVERIFY(rig.start());
    CKV840Dlg& main = *rig.window;
    kv840::PanelCore& core = *rig.core;
    // The program's own factories, so that a button left unwired fails here.
    kv840::registerWindowFactories(core, main.dialogWindows());
    QVERIFY(rig.connect());
    auto* button = main.findChild<QPushButton*>(QStringLiteral("ctl1055"));
    QVERIFY(button != nullptr);
    // The button becomes enabled only once the connection is up.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kLong);

    button->click();
    QPointer<CDialogManualControl> opened = qobject_cast<CDialogManualControl*>(
        main.dialogWindows().window(kv840::DialogWindow::LoadManagement));
    QVERIFY(opened != nullptr);
    QVERIFY(opened->isVisible());
    QVERIFY(opened->isWindow());
    QCOMPARE(core.workers().loadManagement.running(), 1);
    // A second click returns the same window, and it appears exactly once among the top-level
    // widgets.
    button->click(); // raises the open one
    QCOMPARE(main.dialogWindows().window(kv840::DialogWindow::LoadManagement), opened.data());
    QCOMPARE(QApplication::topLevelWidgets().count(opened.data()), 1);

    // The device carries the command out; the poller brings it to the lamp.
    rig.sim.setThermalModelRunning(true);
    // The lamp belongs to channel 1, whose commands go to register 8.
    CXLed* lamp = main.channelGroup(1)->loadRelayLamp();
    QVERIFY(!lamp->isOn());
    control<QPushButton>(*opened, onId(1))->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.reg(8), uint16_t{1}, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(lamp->isOn(), kLong);
    control<QPushButton>(*opened, offId(1))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!lamp->isOn(), kLong);
    QVERIFY(rig.prompts.asked.empty());

    // Disconnecting closes it.
    main.OnConnect();
    QVERIFY(rig.waitIdle());
    QVERIFY(opened.isNull());
    QCOMPARE(core.workers().loadManagement.running(), 0);
}

// A message of the load window is modal to that window alone: the main
// window's buttons keep working while it is up. The click goes in as the
// platform's input, which a modal window would hold back.
void LoadWindowTest::messageLeavesTheMainWindowLive() {
    // Same setup as the previous test: the rig's own core, the program's factories and a live
    // connection, with the load window opened through the main window's button.
    m_core.reset();
    kv840::test::WindowRig rig;
    rig.sim.setReg(27, 2);
    QVERIFY(rig.start());
    CKV840Dlg& main = *rig.window;
    kv840::registerWindowFactories(*rig.core, main.dialogWindows());
    QVERIFY(rig.connect());
    auto* open = main.findChild<QPushButton*>(QStringLiteral("ctl1055"));
    QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), kLong);
    open->click();
    QPointer<QWidget> window = main.dialogWindows().window(kv840::DialogWindow::LoadManagement);
    QVERIFY(window != nullptr);
    // This is the main window's connect button; after a successful disconnect its text reads
    // "Connect".
    auto* disconnect = main.findChild<QPushButton*>(QStringLiteral("ctl1000"));
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    bool boxSeen = false;
    bool gaveUp = false;
    int ticks = 0;
    QTimer watcher;
    watcher.setInterval(50);
    // Every 50 ms the watcher looks for the load window's message box. On first sight it clicks
    // Disconnect through the main window's platform handle. After 100 further ticks, about 5 s, it
    // gives up and presses OK itself.
    connect(&watcher, &QTimer::timeout, &main, [&] {
        QMessageBox* box = window.isNull()
                               ? nullptr
                               : window->findChild<QMessageBox*>(QStringLiteral("loadMessageBox"));
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (!boxSeen) {
            boxSeen = true;
            const QPoint at = disconnect->mapTo(&main, disconnect->rect().center());
            QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, at);
            return;
        }
        // The click went nowhere: let the message go so that the test ends.
        if (++ticks > 100) {
            gaveUp = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start();
    // The range message comes up from the event loop and runs until it is
    // answered or its window goes.
    control<CNumEdit>(*window, powerId(1))->setText(QStringLiteral("150"));
    QTRY_VERIFY_WITH_TIMEOUT(boxSeen, kLong);
    // The test passes only if the load window closes while its message is still up, meaning the
    // click reached the main window and the watcher did not need to give up.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || gaveUp, kLong);
    watcher.stop();
    QVERIFY(!gaveUp);
    QVERIFY(rig.waitIdle());
    // Disconnecting closed the load window, and its message with it.
    QVERIFY(window.isNull());
    QCOMPARE(disconnect->text(), QStringLiteral("Connect"));
}

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(LoadWindowTest)
#include "load_window_test.moc"
