// The program settings dialog on the offscreen platform: its controls, rules, messages and
// what it writes to "settings.ini".
#include "app_settings.h"
#include "ip_address_edit.h"
#include "language.h"
#include "my_browse.h"
#include "profile_file.h"
#include "recording_prompts.h"
#include "rect_color.h"
#include "settings_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using kv840::MessageIcon;
using kv840::Prompt;
using kv840::PromptAnswer;
using kv840::PromptButtons;
using kv840::rgbColour;

namespace {

/// Answers the dialog's questions and choosers from queues and records every one.
class FakePrompts : public kv840::test::RecordingPrompts<kv840::ISettingsDlgPrompts> {
public:
    // Records the colour the dialog starts the chooser from, then hands out the next queued
    // answer. An empty queue and a queued std::nullopt both return no colour, which the dialog
    // must treat as a cancelled chooser.
    std::optional<int32_t> chooseColour(QWidget*, int32_t initial) override {
        colourStarts.push_back(initial);
        if (colours.empty()) {
            return std::nullopt;
        }
        const auto colour = colours.front();
        colours.pop_front();
        return colour;
    }
    // Records each request, then hands out the next queued file. An empty queue returns an empty
    // string, which acts as a cancel. The browse test relies on this: after a declined new file
    // the chooser opens a second time and finds the queue empty.
    QString chooseSaveFile(QWidget*, const kv840::FileRequest& request) override {
        fileRequests.push_back(request);
        if (files.empty()) {
            return {};
        }
        const QString file = files.front();
        files.pop_front();
        return file;
    }

    // Answers for chooseColour, taken from the front in call order. For example, clicking 1062,
    // 1038, 1039 and 1040 with four queued colours gives each button one colour, in that order.
    std::deque<std::optional<int32_t>> colours;
    std::deque<QString> files;
    // The starting colour of each chooser call, kept even when the answer is a cancel, so a test
    // can check what the chooser was opened with.
    std::vector<int32_t> colourStarts;
    std::vector<kv840::FileRequest> fileRequests;
};

// A file that cannot be opened reads as an empty array, just like an empty file. For that reason
// the reset test first checks that its snapshot is not empty before comparing against it.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init and cleanup run around every slot, so each test gets a fresh temporary directory, settings
// record, language, prompts and port list.
class SettingsDlgTest : public QObject {
    Q_OBJECT

private:
    // Everything the dialog can write lives here: settings.ini, the autostart directory and the
    // default database path. It is deleted last, after the objects that point into it.
    QTemporaryDir* m_dir = nullptr;
    CAppSettings* m_settings = nullptr;
    CLanguage* m_language = nullptr;
    FakePrompts* m_prompts = nullptr;
    QStringList m_ports;
    // Each call to open() replaces this pointer, which destroys any earlier dialog before the new
    // one is used.
    std::unique_ptr<CSettingsDlg> m_dlg;

    // The port scanner lambda reads m_ports when the dialog calls it, not when the environment is
    // built. A test must therefore change m_ports before calling open(). The dialog is shown so
    // that visibility, focus and simulated clicks behave as they would on screen.
    CSettingsDlg& open() {
        SettingsDlgEnv env;
        env.settings = m_settings;
        env.language = m_language;
        env.prompts = m_prompts;
        env.scanSerialPorts = [this] { return m_ports; };
        env.defaultDatabasePath = m_dir->filePath("Database/KV840_db.mdb");
        m_dlg = std::make_unique<CSettingsDlg>(env);
        m_dlg->show();
        return *m_dlg;
    }
    template <typename T>
    T* control(int id) {
        // Controls are found by the object name "ctl" followed by the id. findChild also returns
        // null when the widget has a different type, so a wrong T is fatal too. qFatal stops the
        // whole run instead of letting a null pointer be dereferenced.
        T* widget = m_dlg->findChild<T*>(QStringLiteral("ctl%1").arg(id));
        if (!widget) {
            qFatal("control %d missing", id);
        }
        return widget;
    }
    // QWidget::isEnabled is false when any ancestor is disabled, so a control inside a disabled
    // group counts as disabled as well.
    bool enabled(int id) { return control<QWidget>(id)->isEnabled(); }
    QString iniPath() const { return m_settings->filePath(); }
    // Reads the key from the file on disk, not from m_settings. An absent key yields the
    // "<missing>" marker, which lets a test prove that a refused save wrote nothing.
    QString savedValue(const char* key) const {
        return kv840::ProfileFile::readString(iniPath(), u"SETTINGS", QString::fromLatin1(key),
                                              QStringLiteral("<missing>"));
    }
    // A real mouse click through QTest, so the button's clicked signal and any prompts fire as
    // they would for a user.
    void click(int id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    // Selecting all first makes the typed keys replace the old text instead of appending to it.
    // Every key passes through the edit's validator, so tests see the filtered result.
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

private slots:
    // Every path the record writes to is redirected into the temporary directory. The default port
    // list holds two serial devices.
    void init() {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_settings = new CAppSettings;
        m_settings->setFilePath(m_dir->filePath("settings.ini"));
        m_settings->setAutostartDirectory(m_dir->filePath("autostart"));
        m_settings->setProgramPath("/opt/kv840/KV-840");
        m_language = new CLanguage;
        m_prompts = new FakePrompts;
        m_ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
    }
    // The dialog goes first because its environment holds raw pointers to the prompts, language
    // and settings deleted after it.
    void cleanup() {
        m_dlg.reset();
        delete m_prompts;
        delete m_language;
        delete m_settings;
        delete m_dir;
    }

    // With no ports scanned, the list holds only the two network links. The saved "COM1" matches
    // neither, so index 0 is chosen and the model takes "TCP/IP". This substitution does not set
    // the modified flag.
    void noSerialPortLeavesTheNetworkLinks() {
        m_ports.clear();
        m_settings->com_name = "COM1";
        open();
        auto* list = control<QComboBox>(1011);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("TCP/IP"));
        QCOMPARE(list->itemText(1), QStringLiteral("UDP/IP"));
        QCOMPARE(list->currentIndex(), 0);
        QVERIFY(enabled(1057) && enabled(1058));
        QVERIFY(!enabled(1010) && !enabled(1016));
        QVERIFY(!m_dlg->model().modified());
        QCOMPARE(m_dlg->model().values().com_name, QStringLiteral("TCP/IP"));
    }

    // Four items: the two scanned ports followed by the two network links. "/DEV/TTYUSB0" matches
    // "/dev/ttyUSB0" only when case is ignored, which selects index 1.
    void savedPortIsSelectedIgnoringCase() {
        m_settings->com_name = "/DEV/TTYUSB0";
        open();
        auto* list = control<QComboBox>(1011);
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->itemText(3), QStringLiteral("UDP/IP"));
        QCOMPARE(list->currentIndex(), 1);
        QVERIFY(enabled(1010) && !enabled(1057));
    }

    void typedPseudoTerminalIsKeptAndSaved() {
        // A real pseudo-terminal gives a device path that exists but was never scanned. grantpt
        // and unlockpt make the slave side usable before ptsname names it.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString pty = QString::fromLocal8Bit(::ptsname(master));
        m_settings->com_name = "TCP/IP";
        open();
        auto* list = control<QComboBox>(1011);
        typeInto(list->lineEdit(), pty);
        QCOMPARE(list->currentText(), pty);
        QVERIFY(enabled(1010) && enabled(1014) && !enabled(1057) && !enabled(1058));
        // Saving while the master is still open means the typed device exists at the moment of the
        // save.
        click(1051);
        ::close(master);
        // The path must land both in the file and in the shared record.
        QCOMPARE(savedValue("com_name"), pty);
        QCOMPARE(m_settings->com_name, pty);

        // Reopened, the typed path is still the selected link, so saving an
        // unrelated change does not move the link to the first scanned port.
        open();
        // On reopening, the typed path is added to the list. The network links stay as the last
        // two items, so the item two from the end is "TCP/IP".
        list = control<QComboBox>(1011);
        QCOMPARE(list->currentText(), pty);
        QCOMPARE(list->itemText(list->count() - 2), QStringLiteral("TCP/IP"));
        QCOMPARE(m_dlg->model().values().com_name, pty);
    }

    // The order alternates network and serial links, so every switch is checked in both
    // directions.
    void linkRuleSwitchesSerialAndNetworkControls() {
        open();
        auto* list = control<QComboBox>(1011);
        const int serial[] = {1017, 1010, 1018, 1014, 1019, 1015, 1020, 1016};
        const int network[] = {1059, 1057, 1060, 1058};
        // These controls stay enabled whatever the link, serial or network.
        const int always[] = {1012, 1011, 1021, 1024, 1025, 1028, 1029};
        for (const QString& link : {QStringLiteral("UDP/IP"), QStringLiteral("/dev/ttyUSB0"),
                                    QStringLiteral("TCP/IP"), QStringLiteral("/dev/ttyS0")}) {
            list->setCurrentIndex(list->findText(link));
            // A link counts as serial when it starts with '/'. So "UDP/IP" gives false and
            // "/dev/ttyUSB0" gives true.
            const bool isSerial = link.startsWith('/');
            for (const int id : serial) {
                QVERIFY2(enabled(id) == isSerial, qPrintable(QString("%1 %2").arg(link).arg(id)));
            }
            for (const int id : network) {
                QVERIFY2(enabled(id) != isSerial, qPrintable(QString("%1 %2").arg(link).arg(id)));
            }
            for (const int id : always) {
                QVERIFY(enabled(id));
            }
        }
        // The first switch, from the initial link to UDP/IP, already changed the model.
        QVERIFY(m_dlg->model().modified());
    }

    // With the database switched off in the record, the dependent controls start disabled.
    // Clicking the check box enables all of them and sets db_bEnable to 1.
    void databaseRuleFollowsTheCheckBox() {
        m_settings->db_bEnable = 0;
        open();
        const int ids[] = {1043, 1064, 1044, 1045, 1046};
        for (const int id : ids) {
            QVERIFY(!enabled(id));
        }
        click(1042);
        for (const int id : ids) {
            QVERIFY(enabled(id));
        }
        QVERIFY(m_dlg->model().modified());
        QCOMPARE(m_dlg->model().values().db_bEnable, 1);
    }

    // Trace: typing "0" leaves "1". Typing "5" gives "5". Backspace would empty the edit, so it
    // returns to "1". End then "20" appends, giving "120". The model follows each step.
    void periodNeverStaysZero() {
        m_settings->db_bEnable = 1;
        open();
        auto* period = control<QLineEdit>(1064);
        typeInto(period, "0");
        QCOMPARE(period->text(), QStringLiteral("1"));
        QCOMPARE(m_dlg->model().values().db_dwTime, 1);
        QTest::keyClicks(period, "5"); // the restored 1 is selected and replaced
        QCOMPARE(period->text(), QStringLiteral("5"));
        QTest::keyClick(period, Qt::Key_Backspace);
        QCOMPARE(period->text(), QStringLiteral("1"));
        QTest::keyClick(period, Qt::Key_End);
        QTest::keyClicks(period, "20");
        // After the backspace the text is "1" again, and End moves the caret past it. So "1" plus
        // "20" becomes 120.
        QCOMPARE(m_dlg->model().values().db_dwTime, 120);
        QVERIFY(m_dlg->model().modified());
    }

    void numberEditsTakeDigitsOnly() {
        open();
        auto* address = control<QLineEdit>(1021);
        // Letters, the minus sign and the space are dropped, so "1x2-3 " becomes "123" and the
        // model's modbus_adr is 123.
        typeInto(address, "1x2-3 ");
        QCOMPARE(address->text(), QStringLiteral("123"));
        auto* ip = control<kv840::IpAddressEdit>(1057);
        control<QComboBox>(1011)->setCurrentIndex(2); // "TCP/IP" enables the address
        // The final "0" is refused, leaving 30 in the edit and in the model's first octet.
        typeInto(ip->octetEdit(0), "300");
        QCOMPARE(ip->octetEdit(0)->text(), QStringLiteral("30"));
        QCOMPARE(m_dlg->model().values().tcpOctets[0], 30);
        QCOMPARE(m_dlg->model().values().modbus_adr, 123);
    }

    // Picking a language warns at once with a warning icon and caption row 111. Saving later shows
    // only the information message.
    void languageWarnsAtOnceAndSaveShowsOnlyTheSavedMessage() {
        m_settings->win_language = 0;
        open();
        control<QComboBox>(1056)->setCurrentIndex(1);
        QCOMPARE(m_prompts->rows(), QList<int>({52}));
        QCOMPARE(m_prompts->asked[0].icon, MessageIcon::Warning);
        QCOMPARE(m_prompts->asked[0].captionRow, 111);
        QVERIFY(m_dlg->model().modified());
        // Cleared so that only the messages shown by the save are counted.
        m_prompts->asked.clear();

        click(1051);
        QCOMPARE(m_prompts->rows(), QList<int>({51}));
        QCOMPARE(m_prompts->asked[0].icon, MessageIcon::Information);
        QCOMPARE(savedValue("win_language"), QStringLiteral("1"));
        QVERIFY(!m_dlg->model().modified());
        // The running program keeps its language until it restarts.
        QCOMPARE(m_language->language(), kv840::kLanguageRussian);
    }

    // The chooser starts from the swatch's default colour. The swatch keeps its changed mark after
    // a save.
    void colourChangeWarnsOnEverySave() {
        open();
        m_prompts->colours.push_back(rgbColour(10, 20, 30));
        click(1038);
        QCOMPARE(m_prompts->colourStarts, std::vector<int32_t>({rgbColour(213, 219, 210)}));
        auto* swatch = control<CRectColor>(1035);
        QCOMPARE(swatch->color(), rgbColour(10, 20, 30));
        QVERIFY(swatch->changed());
        QVERIFY(!control<CRectColor>(1063)->changed());
        // Two rounds prove that the second message, with its warning icon, comes back on every
        // save and not only on the first.
        for (int round = 0; round < 2; ++round) {
            m_prompts->asked.clear();
            click(1051);
            QCOMPARE(m_prompts->rows(), QList<int>({51, 52}));
            QCOMPARE(m_prompts->asked[1].icon, MessageIcon::Warning);
        }
        // Colours are written as "r,g,b" in decimal.
        QCOMPARE(savedValue("gdi_color_bk"), QStringLiteral("10,20,30"));
    }

    // A queued std::nullopt stands for the user cancelling the chooser. Neither the swatch nor the
    // model may change.
    void cancelledColourChooserChangesNothing() {
        open();
        m_prompts->colours.push_back(std::nullopt);
        click(1062);
        QVERIFY(!control<CRectColor>(1063)->changed());
        QVERIFY(!m_dlg->model().modified());
    }

    void resetThenExitLeavesTheFileUntouched() {
        m_settings->tcp_adr = "10.0.0.9";
        m_settings->tcp_port = 502;
        m_settings->com_stop = 0;
        m_settings->modbus_responce = 7;
        m_settings->gdi_color_text = rgbColour(1, 2, 3);
        m_settings->db_bEnable = 1;
        m_settings->db_new_path = "/data/kv.mdb";
        m_settings->win_fullscreen = 0;
        // The modified flag is set so that SaveSettings writes the file. A result of 0 is asserted
        // before the bytes are captured.
        m_settings->m_bModified = 1;
        QCOMPARE(m_settings->SaveSettings(), 0);
        const QByteArray before = readAll(iniPath());
        QVERIFY(!before.isEmpty());

        open();
        // Answering No to the question with text row 50 leaves every control as it was. The port
        // still shows 502 and the model stays unmodified.
        m_prompts->answers = {PromptAnswer::No};
        click(1050);
        QCOMPARE(m_prompts->asked.back().textRow, 50);
        QCOMPARE(m_prompts->asked.back().defaultAnswer, PromptAnswer::No);
        QCOMPARE(control<QLineEdit>(1058)->text(), QStringLiteral("502"));
        QVERIFY(!m_dlg->model().modified());

        m_prompts->answers = {PromptAnswer::Yes};
        click(1050);
        QCOMPARE(control<QLineEdit>(1058)->text(), QStringLiteral("23"));
        QCOMPARE(control<kv840::IpAddressEdit>(1057)->octets(), (std::array<int, 4>{127, 0, 0, 1}));
        QCOMPARE(control<QComboBox>(1011)->currentIndex(), 0);
        QCOMPARE(control<QComboBox>(1015)->currentIndex(), 2);
        QCOMPARE(control<QComboBox>(1016)->currentIndex(), 3);
        QCOMPARE(control<QComboBox>(1028)->currentIndex(), 3);
        QCOMPARE(control<CRectColor>(1063)->color(), rgbColour(0, 0, 0));
        QVERIFY(control<CRectColor>(1036)->changed());
        QVERIFY(!control<QCheckBox>(1042)->isChecked());
        QVERIFY(!enabled(1064) && !enabled(1045));
        QVERIFY(control<QCheckBox>(1054)->isChecked());
        QCOMPARE(control<CMyBrowse>(1045)->text(), QString());
        // The language list follows the language the program is running in, not a value stored in
        // the record.
        QCOMPARE(control<QComboBox>(1056)->currentIndex(), m_language->language());
        QVERIFY(m_dlg->model().modified());

        m_prompts->asked.clear();
        // Cancel on the OkCancel warning, whose default answer is Cancel, keeps the dialog open.
        m_prompts->answers = {PromptAnswer::Cancel};
        click(1052);
        QCOMPARE(m_prompts->rows(), QList<int>({49}));
        QCOMPARE(m_prompts->asked[0].buttons, PromptButtons::OkCancel);
        QCOMPARE(m_prompts->asked[0].defaultAnswer, PromptAnswer::Cancel);
        QCOMPARE(m_prompts->asked[0].icon, MessageIcon::Warning);
        QVERIFY(m_dlg->isVisible());

        // Ok closes the dialog as rejected. The file bytes and the record's tcp_port of 502 are
        // unchanged, so the reset touched only the dialog's model.
        m_prompts->answers = {PromptAnswer::Ok};
        click(1052);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
        QCOMPARE(readAll(iniPath()), before);
        QCOMPARE(m_settings->tcp_port, 502);
    }

    // An unmodified dialog closes without a question. After a check box click, a Cancel answer
    // makes close() return false and leaves the dialog open. The file was never created.
    void closeBoxAsksOnlyWhenModified() {
        open();
        QVERIFY(m_dlg->close());
        QVERIFY(m_prompts->asked.empty());

        open();
        control<QCheckBox>(1049)->click();
        m_prompts->answers = {PromptAnswer::Cancel};
        QVERIFY(!m_dlg->close());
        QVERIFY(m_dlg->isVisible());
        QCOMPARE(m_prompts->rows(), QList<int>({49}));
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Escape on the dialog, and Return or Enter in edits, lists and even on the focused save
    // button, must neither close the dialog nor trigger a save.
    void enterAndEscapeDoNotClose() {
        open();
        QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
        QTest::keyClick(control<QLineEdit>(1025), Qt::Key_Return);
        QTest::keyClick(control<QComboBox>(1010), Qt::Key_Enter);
        auto* save = control<QPushButton>(1051);
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Return);
        QTest::keyClick(save, Qt::Key_Escape);
        QVERIFY(m_dlg->isVisible());
        QVERIFY(m_prompts->asked.empty()); // nothing was pressed, nothing was saved
        QVERIFY(!QFile::exists(iniPath()));
    }

    void saveWritesTheStoreKeysAndEncodings() {
        open();
        control<QComboBox>(1011)->setCurrentIndex(3); // "UDP/IP" enables address and port
        auto* ip = control<kv840::IpAddressEdit>(1057);
        // Typed as a user types it: every key to whichever box has the focus.
        m_dlg->activateWindow();
        // QApplication::focusWidget only reports a widget while the window is active, so the test
        // waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        ip->octetEdit(0)->setFocus();
        ip->octetEdit(0)->selectAll();
        for (const char key : QByteArrayLiteral("192.168.7.20")) {
            QVERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        typeInto(control<QLineEdit>(1058), "502");
        // Switching to the serial link /dev/ttyUSB0 after typing the address shows that the
        // disabled network fields are still saved.
        control<QComboBox>(1011)->setCurrentIndex(1);
        control<QComboBox>(1010)->setCurrentIndex(2);
        control<QComboBox>(1014)->setCurrentIndex(2);
        control<QComboBox>(1015)->setCurrentIndex(0);
        control<QComboBox>(1016)->setCurrentIndex(1);
        typeInto(control<QLineEdit>(1021), "17");
        control<QComboBox>(1024)->setCurrentIndex(1);
        typeInto(control<QLineEdit>(1025), "1500");
        // Index 10 is the last item of the 11-item list and is saved as "10".
        control<QComboBox>(1028)->setCurrentIndex(10);
        typeInto(control<QLineEdit>(1029), "9");
        // The colours go to the buttons in click order. 1062 gives gdi_color_text 1,2,3, 1038
        // gives gdi_color_bk 4,5,6, 1039 gives gdi_color_text_value 7,8,9 and 1040 gives
        // gdi_color_bk_value 250,251,252.
        m_prompts->colours = {rgbColour(1, 2, 3), rgbColour(4, 5, 6), rgbColour(7, 8, 9),
                              rgbColour(250, 251, 252)};
        for (const int id : {1062, 1038, 1039, 1040}) {
            click(id);
        }
        click(1042);
        typeInto(control<QLineEdit>(1064), "30");
        typeInto(control<CMyBrowse>(1045)->edit(), "/data/kv 840.mdb");
        // Each click flips one check box. The expected table below lists the states that result.
        for (const int id : {1048, 1049, 1053, 1054}) {
            click(id);
        }
        click(1051);

        // Lists are stored as indices, not item texts. Speed index 2 is saved as "2", not as
        // "9600". Check boxes are stored as "True" or "False".
        const std::pair<const char*, const char*> expected[] = {
            {"tcp_adr", "192.168.7.20"},
            {"tcp_port", "502"},
            {"com_name", "/dev/ttyUSB0"},
            {"com_speed", "2"},
            {"com_parity", "2"},
            {"com_stop", "0"},
            {"com_bits", "1"},
            {"modbus_adr", "17"},
            {"modbus_mode", "1"},
            {"modbus_timeout", "1500"},
            {"modbus_responce", "10"},
            {"modbus_lost_connect", "9"},
            {"win_fullscreen", "0"},
            {"win_multicopy", "1"},
            {"win_autorun", "1"},
            {"win_autoconn", "1"},
            {"win_language", "0"},
            {"gdi_color_text_value", "7,8,9"},
            {"gdi_color_bk_value", "250,251,252"},
            {"gdi_color_text", "1,2,3"},
            {"gdi_color_bk", "4,5,6"},
            {"db_bEnable", "True"},
            {"db_dwTime", "30"},
            {"db_new_path", "/data/kv 840.mdb"},
            // Keys the dialog does not edit are written with the record's values.
            {"db_grp_enablex", "True"},
            {"range_min_4", "-40"},
        };
        for (const auto& [key, value] : expected) {
            QCOMPARE(savedValue(key), QString::fromUtf8(value));
        }
        // Every key of the store, in the store's order, nothing else.
        const QList<QByteArray> lines = readAll(iniPath()).split('\n');
        QCOMPARE(lines.value(0), QByteArray("[SETTINGS]"));
        int line = 1;
        for (const kv840::SettingKey& key : kv840::settingKeys()) {
            QVERIFY2(lines.value(line).startsWith(QByteArray(key.name) + '='), key.name);
            ++line;
        }
        QCOMPARE(lines.value(line), QByteArray());
        QCOMPARE(lines.size(), line + 1);
        // "Automatically start" drives the autostart entry through the store.
        QVERIFY(QFile::exists(m_dir->filePath("autostart/KV-840.desktop")));

        // The file reads back into the same record.
        CAppSettings reread;
        reread.setFilePath(iniPath());
        reread.setAutostartDirectory(m_dir->filePath("autostart"));
        reread.setProgramPath("/opt/kv840/KV-840");
        QCOMPARE(reread.LoadSettings(), 0);
        QCOMPARE(reread.tcp_adr, QStringLiteral("192.168.7.20"));
        QCOMPARE(reread.gdi_color_bk_value, rgbColour(250, 251, 252));
        QCOMPARE(reread.db_bEnable, 1);
        QCOMPARE(reread.m_bModified, 0);
    }

    void mqttGroupEditsItsKeysAndRefusesUnusableTopics() {
        // With no file at all, "<missing>" later proves that none of the refused saves wrote
        // anything.
        QFile::remove(iniPath());
        open();
        // These controls depend on the enable check box alone. 1114 also needs 1112, as checked
        // separately below.
        const int followers[] = {1103, 1105, 1107, 1109, 1111, 1112, 1116, 1118, 1120};
        QVERIFY(!control<QCheckBox>(1101)->isChecked());
        for (const int id : followers) {
            QVERIFY2(!enabled(id), qPrintable(QString::number(id)));
        }
        control<QCheckBox>(1101)->click();
        for (const int id : followers) {
            QVERIFY2(enabled(id), qPrintable(QString::number(id)));
        }
        QVERIFY(!enabled(1114)); // the CA file needs TLS as well
        control<QCheckBox>(1112)->click();
        QVERIFY(enabled(1114));

        typeInto(control<QLineEdit>(1103), "broker.site");
        typeInto(control<QLineEdit>(1105), "8883");
        typeInto(control<QLineEdit>(1107), "desk-7");
        typeInto(control<QLineEdit>(1109), "panel");
        typeInto(control<QLineEdit>(1111), "/etc/kv840/mqtt-password");
        typeInto(control<QLineEdit>(1114), "/etc/kv840/ca.crt");
        typeInto(control<QLineEdit>(1116), "site/hall 2");
        control<QComboBox>(1118)->setCurrentIndex(2);

        // Names a broker would misroute are refused and nothing is stored.
        for (const char* device : {"desk/1", "desk#", "+", "service", ""}) {
            auto* name = control<QLineEdit>(1120);
            // The empty case clears the edit directly, because typing no keys after selectAll
            // would leave the old name in place.
            if (*device == '\0') {
                name->clear();
            } else {
                typeInto(name, QString::fromLatin1(device));
            }
            m_prompts->log.clear();
            click(1051);
            // Each refused save shows exactly one message, whose text is kSettingsMqttInvalid.
            QCOMPARE(m_prompts->log.size(), std::size_t(1));
            QCOMPARE(m_prompts->log[0].text, m_language->text(kv840::row::kSettingsMqttInvalid));
            QCOMPARE(savedValue("mqtt_bEnable"), QStringLiteral("<missing>"));
        }
        // A name with a space is accepted. The single message is the saved notice.
        typeInto(control<QLineEdit>(1120), "desk 1");
        m_prompts->log.clear();
        click(1051);
        QCOMPARE(m_prompts->log.size(), std::size_t(1)); // "saved"
        const std::pair<const char*, const char*> saved[] = {
            {"mqtt_bEnable", "True"},       {"mqtt_host", "broker.site"},
            {"mqtt_port", "8883"},          {"mqtt_client_id", "desk-7"},
            {"mqtt_user", "panel"},         {"mqtt_password_file", "/etc/kv840/mqtt-password"},
            {"mqtt_bTls", "True"},          {"mqtt_ca_file", "/etc/kv840/ca.crt"},
            {"mqtt_prefix", "site/hall 2"}, {"mqtt_qos", "2"},
            {"mqtt_device", "desk 1"},
        };
        for (const auto& [key, value] : saved) {
            QCOMPARE(savedValue(key), QString::fromLatin1(value));
        }
        QCOMPARE(m_settings->mqtt_device, QStringLiteral("desk 1"));

        // Off again, the rest is kept but no longer checked.
        control<QCheckBox>(1101)->click();
        control<QLineEdit>(1103)->clear();
        m_prompts->log.clear();
        click(1051);
        QCOMPARE(savedValue("mqtt_bEnable"), QStringLiteral("False"));
        QCOMPARE(savedValue("mqtt_host"), QString());
    }

    void browseAsksBeforeANewFileAndMarksTheEdit() {
        m_settings->db_bEnable = 1;
        open();
        auto* browse = control<CMyBrowse>(1045);
        const QString existing = m_dir->filePath("existing.mdb");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString fresh = m_dir->filePath("fresh.mdb");

        // A new file declined returns to the chooser, which is then cancelled.
        m_prompts->files = {fresh};
        m_prompts->answers = {PromptAnswer::No};
        QTest::mouseClick(browse->browseButton(), Qt::LeftButton);
        QCOMPARE(m_prompts->fileRequests.size(), size_t(2));
        QCOMPARE(m_prompts->fileRequests[1].startPath, fresh);
        QCOMPARE(browse->text(), QString());
        QVERIFY(!m_dlg->model().modified());
        const kv840::FileRequest& first = m_prompts->fileRequests[0];
        // The default database path is offered without its ".mdb" ending, which is supplied as the
        // default suffix instead.
        QCOMPARE(first.startPath, m_dir->filePath("Database/KV840_db"));
        QCOMPARE(first.defaultSuffix, QStringLiteral("mdb"));
        // The filter is shown in the default language, the one CLanguage starts with.
        QCOMPARE(first.filter, QString::fromUtf8("Файл базы данных (*.mdb);;Все типы файлов (*)"));
        QCOMPARE(m_prompts->asked.back().buttons, PromptButtons::YesNo);
        QVERIFY(m_prompts->asked.back().text.contains(fresh));

        // Accepting the new file fills the edit, marks it modified and sets the model's modified
        // flag.
        m_prompts->files = {fresh};
        m_prompts->answers = {PromptAnswer::Yes};
        QTest::mouseClick(browse->browseButton(), Qt::LeftButton);
        QCOMPARE(browse->text(), fresh);
        QVERIFY(browse->edit()->isModified());
        QVERIFY(m_dlg->model().modified());

        // An existing file is taken without a question.
        m_prompts->asked.clear();
        m_prompts->files = {existing};
        QTest::mouseClick(browse->browseButton(), Qt::LeftButton);
        QCOMPARE(browse->text(), existing);
        QVERIFY(m_prompts->asked.empty());
        QCOMPARE(m_dlg->model().values().db_new_path, existing);
    }

    // The test runs once per language, with the value handed over through QFETCH.
    void bothLanguagesShowTheirTexts_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("Russian") << kv840::kLanguageRussian;
        QTest::newRow("English") << kv840::kLanguageEnglish;
    }
    void bothLanguagesShowTheirTexts() {
        QFETCH(int, language);
        m_language->chooseLanguage(language);
        open();
        // Raw texts may use CRLF line breaks while widgets hold "\n", so rows are normalized
        // before comparing. Label 1046 must keep its line break.
        auto row = [language](int r) {
            return QString::fromUtf8(CLanguage::rawText(r, language))
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        QCOMPARE(m_dlg->windowTitle(), row(111));
        const std::pair<int, int> labels[] = {
            {1012, 118}, {1017, 119}, {1018, 120}, {1019, 121}, {1020, 122},
            {1059, 116}, {1060, 117}, {1022, 123}, {1023, 124}, {1026, 125},
            {1027, 126}, {1030, 127}, {1061, 129}, {1032, 130}, {1033, 131},
            {1034, 132}, {1043, 135}, {1044, 136}, {1046, 137}, {1055, 140},
        };
        for (const auto& [id, r] : labels) {
            QCOMPARE(control<QLabel>(id)->text(), row(r));
        }
        const std::pair<int, int> groups[] = {{1013, 115}, {1031, 128}, {1041, 134}, {1047, 139}};
        for (const auto& [id, r] : groups) {
            QCOMPARE(control<QGroupBox>(id)->title(), row(r));
        }
        // The four colour buttons share text row 133.
        const std::pair<int, int> buttons[] = {
            {1042, 138}, {1048, 141}, {1049, 142}, {1053, 143}, {1054, 144}, {1062, 133},
            {1038, 133}, {1039, 133}, {1040, 133}, {1050, 114}, {1051, 113}, {1052, 112},
        };
        for (const auto& [id, r] : buttons) {
            QCOMPARE(control<QAbstractButton>(id)->text(), row(r));
        }
        auto* parity = control<QComboBox>(1014);
        QCOMPARE(parity->itemText(0), row(75));
        QCOMPARE(parity->itemText(2), row(77));
        auto* languages = control<QComboBox>(1056);
        QCOMPARE(languages->itemText(0), row(60));
        QCOMPARE(languages->itemText(1), row(61));
        QVERIFY(control<QLabel>(1046)->text().contains('\n'));
    }

    void listsHoldTheirItemsAndSelections() {
        m_settings->com_speed = 1;
        m_settings->modbus_responce = 0;
        // Nothing is selected in the list, yet saving writes 7 back unchanged.
        m_settings->com_parity = 7; // beyond the list: nothing selected, value kept
        open();
        auto items = [this](int id) {
            QStringList out;
            auto* list = control<QComboBox>(id);
            for (int i = 0; i < list->count(); ++i) {
                out << list->itemText(i);
            }
            return out;
        };
        QCOMPARE(items(1010), QStringList({"2400", "4800", "9600"}));
        QCOMPARE(items(1015), QStringList({"1", "1.5", "2"}));
        QCOMPARE(items(1016), QStringList({"5", "6", "7", "8"}));
        QCOMPARE(items(1024), QStringList({"RTU", "ASCII"}));
        // Eleven response items ending in "10". A stored 0 selects index 0.
        QCOMPARE(items(1028).size(), 11);
        QCOMPARE(items(1028).last(), QStringLiteral("10"));
        QCOMPARE(control<QComboBox>(1010)->currentIndex(), 1);
        QCOMPARE(control<QComboBox>(1028)->currentIndex(), 0);
        QCOMPARE(control<QComboBox>(1014)->currentIndex(), -1);
        click(1051);
        QCOMPARE(savedValue("com_parity"), QStringLiteral("7"));
    }

    void coloursAndIcons() {
        m_settings->gdi_color_bk = rgbColour(20, 40, 60);
        m_settings->gdi_color_text = rgbColour(200, 100, 50);
        open();
        const QColor background(20, 40, 60);
        const QColor text(200, 100, 50);
        // The record's background and text colours are applied to the window, labels, edits and
        // check boxes.
        QCOMPARE(m_dlg->palette().color(QPalette::Window), background);
        QCOMPARE(control<QLabel>(1012)->palette().color(QPalette::WindowText), text);
        QCOMPARE(control<QLineEdit>(1021)->palette().color(QPalette::Base), background);
        QCOMPARE(control<QLineEdit>(1021)->palette().color(QPalette::Text), text);
        QCOMPARE(control<QCheckBox>(1048)->palette().color(QPalette::WindowText), text);
        // Buttons keep the platform's colours.
        QCOMPARE(control<QPushButton>(1051)->palette().color(QPalette::Button),
                 QApplication::palette().color(QPalette::Button));
        QCOMPARE(control<QPushButton>(1051)->palette().color(QPalette::ButtonText),
                 QApplication::palette().color(QPalette::ButtonText));

        // The swatch paints its whole rectangle in its colour.
        auto* swatch = control<CRectColor>(1063);
        // Opposite corners of the grabbed image must both show the colour. Swatch 1063 shows the
        // text colour, matching the 1062 button writing gdi_color_text.
        const QImage image = swatch->grab().toImage();
        QCOMPARE(image.pixelColor(0, 0), QColor(200, 100, 50));
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(200, 100, 50));

        QVERIFY(!m_dlg->windowIcon().isNull());
        // The icon labels are named "icon" followed by these numbers, the same numbers as the text
        // rows of buttons 1042, 1049, 1053 and 1054.
        for (const int icon : {138, 142, 143, 144}) {
            auto* label = m_dlg->findChild<QLabel*>(QStringLiteral("icon%1").arg(icon));
            QVERIFY(label);
            QVERIFY2(!label->pixmap().isNull(), qPrintable(QString::number(icon)));
        }
        // The browse button keeps its "..." text and also carries an icon.
        auto* browse = control<CMyBrowse>(1045)->browseButton();
        QCOMPARE(browse->text(), QStringLiteral("..."));
        QVERIFY(!browse->icon().isNull());
    }
};

// QTEST_MAIN supplies main and the application object. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsDlgTest)
#include "settings_dlg_test.moc"
