// The parameters window, its grid and the firmware and confirmation dialogs on
// the offscreen platform, against the simulator over a real lum_io link. The
// window's questions are answered by a script, except where the message boxes
// themselves are under test.
#include "kv840sim/simulator.h"
#include "language.h"
#include "language_texts.h"
#include "lum_io.h"
#include "param_file.h"
#include "param_grid_view.h"
#include "params_prompts.h"
#include "progress_window.h"
#include "recording_registers.h"
#include "scripted_prompts.h"
#include "settdev_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>

using kv840::PromptAnswer;
using kv840::params::ParamGridModel;
using kv840::test::child;
using kv840::test::ScriptedPrompts;

namespace {

// QVERIFY and QCOMPARE return from this helper on failure and mark the running test failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The grid's open value editor; editors closed earlier may still wait for
// their deferred deletion.
QLineEdit* openEditor(QWidget& grid) {
    // Only a visible editor counts, since editors already closed may still be child objects until
    // deleted.
    for (QLineEdit* editor : grid.findChildren<QLineEdit*>(QStringLiteral("valueEditor"))) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs these slots in declared order, with init before and cleanup after each.
class ParamsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buildsTheGridInBothLanguages_data();
    void buildsTheGridInBothLanguages();
    void onlineOpensWithTheDeviceValuesWhileTheEventLoopRuns();
    void editOutsideTheRangeShowsTheMessageAndKeepsTheValue();
    void rangeMessageBoxTakesTheFocusWithoutASecondMessage();
    void writeOnlyChangedSendsTheEditedRegisters();
    void readFailureCancelStillReportsCompletion();
    void outOfRangeFileValueIsNotWritten();
    void saveAndLoadFiles();
    void largeFileLoadsOffTheWindowThread();
    void refusedFileLoadsNothing();
    void failedSaveAsksOnceForTheWholeFile();
    void factoryResetKeepsTheMarksAndTheCloseCheckAsks();
    void enterAndEscapeDoNotClose();
    void openOrRaiseAndDestroy();
    void destroyedWhileAQuestionIsUp();
    void destroyedWhileAReadRuns();

private:
    // A window on `live`; online ones wait for their opening read.
    std::unique_ptr<CSettDevDlg> makeWindow(int offlineFirmware = 57);
    void goOnline();
    bool waitIdle(CSettDevDlg& window);
    QModelIndex valueIndex(CSettDevDlg& window, int reg);
    QString shown(CSettDevDlg& window, int reg);
    bool marked(CSettDevDlg& window, int reg);
    void edit(CSettDevDlg& window, int reg, const QString& text);

    QTemporaryDir m_dir;
    std::unique_ptr<kv840sim::Simulator> m_sim;
    CAppSettings m_settings;
    kv840::LanguageTexts m_texts{lang()};
    kv840::LiveState m_live;
    kv840::WorkerSlot m_slot;
    kv840::test::RecordingRegisters m_io;
    ScriptedPrompts m_prompts;
};

// Each test starts in English, offline, with firmware 0, empty request logs and fresh prompts.
void ParamsWindowTest::init() {
    lang().chooseLanguage(kv840::kLanguageEnglish);
    m_settings.setDefaults();
    m_settings.modbus_responce = 2;
    m_live.connected.store(0);
    m_live.firmware.store(0);
    m_io.clear();
    // A fresh ScriptedPrompts restores the standing answers: Yes to yes/no, Cancel to failures.
    m_prompts = ScriptedPrompts{};
}

// The open window goes first, before the TCP link and the simulator it may still be talking to.
void ParamsWindowTest::cleanup() {
    CSettDevDlg::destroyOpenWindow();
    TCP_Close();
    m_sim.reset();
}

// Windows made after this open online with firmware 55 and read all 66 registers on opening.
void ParamsWindowTest::goOnline() {
    m_sim = std::make_unique<kv840sim::Simulator>();
    QVERIFY(m_sim->startTcp());
    m_sim->setThermalModelRunning(false);
    // The simulator's thermal model is stopped, so the registers hold the values the tests set.
    DLL_SetIOMode(0);
    // Generous: a retried read on a loaded machine would change the counts of reads
    // these tests compare.
    DLL_SetIOTimeout(1000);
    const std::wstring address = L"127.0.0.1";
    QCOMPARE(TCP_Open(address.c_str(), m_sim->tcpPort()), 0);
    m_live.connected.store(1);
    m_live.firmware.store(55);
}

// offlineFirmware is used only offline. Online, the window takes firmware 55 from live, as the
// online test checks against the default 57.
std::unique_ptr<CSettDevDlg> ParamsWindowTest::makeWindow(int offlineFirmware) {
    auto window = std::make_unique<CSettDevDlg>(m_settings, m_texts, m_live, m_slot, m_io,
                                                offlineFirmware, &m_prompts);
    window->show();
    return window;
}

bool ParamsWindowTest::waitIdle(CSettDevDlg& window) {
    // The opening read starts from the event loop.
    QTest::qWait(1);
    // Waits up to 20 s for the opening read, a file task or a loop to end.
    return QTest::qWaitFor([&] { return !window.isBusy(); }, 20000);
}

// Turns a register into its cell position, then into the model index of the value column.
QModelIndex ParamsWindowTest::valueIndex(CSettDevDlg& window, int reg) {
    return window.model().cellIndex(
        static_cast<std::size_t>(kv840::params::cellIndex(window.model().cells(), reg)),
        ParamGridModel::ValueColumn);
}

QString ParamsWindowTest::shown(CSettDevDlg& window, int reg) {
    return valueIndex(window, reg).data().toString();
}

bool ParamsWindowTest::marked(CSettDevDlg& window, int reg) {
    // The mark is read through the model's own role, apart from the bold font.
    return valueIndex(window, reg).data(ParamGridModel::IsChangedRole).toBool();
}

// Types `text` into the value's editor and presses Enter, as the user would.
void ParamsWindowTest::edit(CSettDevDlg& window, int reg, const QString& text) {
    auto& grid = window.grid();
    const QModelIndex index = valueIndex(window, reg);
    // The value cell is made current, its editor opened, the old text selected and replaced, and
    // Return commits it.
    grid.setCurrentIndex(index);
    grid.edit(index);
    auto* editor = openEditor(grid);
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void ParamsWindowTest::buildsTheGridInBothLanguages_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("firstGroup");
    QTest::addColumn<QString>("sensor3");
    QTest::addColumn<QString>("readAll");
    QTest::newRow("en") << int(kv840::kLanguageEnglish) << "Settings KV-840"
                        << "General settings"
                        << "ct.3 : Sensor type"
                        << "Read all settings from device";
    QTest::newRow("ru") << int(kv840::kLanguageRussian) << QString::fromUtf8("Параметры KV-840")
                        << QString::fromUtf8("Общие параметры")
                        << QString::fromUtf8("ct.3 : Тип используемого датчика")
                        << QString::fromUtf8("Прочитать все параметры с устройства");
}

// Offline, the grid holds 7 group rows, each expanded and spanning all columns, with 66 parameters
// beneath them.
void ParamsWindowTest::buildsTheGridInBothLanguages() {
    QFETCH(int, language);
    QFETCH(QString, caption);
    QFETCH(QString, firstGroup);
    QFETCH(QString, sensor3);
    QFETCH(QString, readAll);
    lang().chooseLanguage(language);
    auto window = makeWindow(57);
    QVERIFY(!window->isOnline());
    QCOMPARE(window->firmware(), 57);
    QCOMPARE(window->windowTitle(), caption);

    ParamGridModel& model = window->model();
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.index(0, 0).data().toString(), firstGroup);
    int parameters = 0;
    for (int g = 0; g < model.rowCount(); ++g) {
        parameters += model.rowCount(model.groupIndex(g));
        QVERIFY(window->grid().isExpanded(model.groupIndex(g)));
        QVERIFY(window->grid().isFirstColumnSpanned(g, QModelIndex()));
    }
    QCOMPARE(parameters, 66);
    QCOMPARE(window->model()
                 .cellIndex(static_cast<std::size_t>(kv840::params::cellIndex(model.cells(), 72)),
                            ParamGridModel::NameColumn)
                 .data()
                 .toString(),
             sensor3);
    // Offline, register 26 shows the firmware chosen for the window, 57. Hundredths show their
    // default as 1.00.
    QCOMPARE(shown(*window, 26), QStringLiteral("57"));
    QCOMPARE(shown(*window, 41), QStringLiteral("1.00"));
    // Disabled parameters offer no editor.
    QVERIFY(!(model.flags(valueIndex(*window, 23)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(valueIndex(*window, 32)) & Qt::ItemIsEditable);

    auto& grid = window->grid();
    QVERIFY(grid.isHeaderHidden());
    // The first column takes 80% of the viewport's width.
    QCOMPARE(grid.header()->sectionSize(0), grid.viewport()->width() * 80 / 100);

    // Offline: reading and writing need the device.
    QCOMPARE(child<QPushButton>(*window, "ctl1004")->text().replace(u'\n', u' '), readAll);
    QVERIFY(!child<QPushButton>(*window, "ctl1004")->isEnabled());
    QVERIFY(!child<QPushButton>(*window, "ctl1069")->isEnabled());
    QVERIFY(child<QPushButton>(*window, "ctl1008")->isEnabled());
    QVERIFY(child<QCheckBox>(*window, "ctl1006")->isChecked());

    // The description area follows the current parameter.
    grid.setCurrentIndex(valueIndex(*window, 44));
    // Three lines for register 44: its name, a line with its range [0 - 16] and a line that names
    // Pt100.
    const QStringList lines = window->description().lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0],
             model.cells()[static_cast<std::size_t>(kv840::params::cellIndex(model.cells(), 44))]
                 .name());
    QVERIFY(lines[1].contains(QStringLiteral("[0 - 16]")));
    QVERIFY(lines[2].contains(QStringLiteral("Pt100")));
    QVERIFY(window->description().height() >= 6 * window->fontMetrics().height());
    // The open window holds the worker slot.
    QCOMPARE(m_slot.running(), 1);
    QTRY_VERIFY(window->grab().width() > 0);
}

void ParamsWindowTest::onlineOpensWithTheDeviceValuesWhileTheEventLoopRuns() {
    goOnline();
    m_sim->setReg(32, 0xFFCE);
    m_sim->setReg(41, 57);
    // 66 slow answers: the read takes a good second.
    m_sim->setAnswerDelay(std::chrono::milliseconds(15));
    std::unique_ptr<CSettDevDlg> window;
    int ticksWhileBusy = 0;
    QTimer timer;
    // Every 20 ms the timer counts a tick if the window is busy; at least five ticks show the
    // window thread kept running.
    connect(&timer, &QTimer::timeout, this, [&] {
        if (window && window->isBusy()) {
            ++ticksWhileBusy;
        }
    });
    timer.start(20);
    bool progressGoneAtMessage = false;
    // Records whether the progress window is gone when the completion message is shown.
    m_prompts.onAsk = [&](const kv840::Prompt& prompt) {
        if (kv840::test::promptKind(prompt) == QLatin1String("message")) {
            progressGoneAtMessage = window->findChild<kv840::ProgressWindow*>() == nullptr;
        }
    };

    window = makeWindow();
    QVERIFY(window->isOnline());
    QCOMPARE(window->firmware(), 55);
    // QTRY because the opening read starts from the event loop, not in the constructor.
    QTRY_VERIFY(window->isBusy());
    auto* progress = window->findChild<kv840::ProgressWindow*>();
    QVERIFY(progress != nullptr);
    QCOMPARE(progress->windowTitle(), QStringLiteral("Link"));
    QCOMPARE(progress->text(), QStringLiteral("Read value. Please wait..."));
    QVERIFY(child<QPushButton>(*window, "ctl1004")->isEnabled());

    QVERIFY(waitIdle(*window));
    QCOMPARE(shown(*window, 32), QStringLiteral("-50"));
    QCOMPARE(shown(*window, 41), QStringLiteral("0.57"));
    QCOMPARE(shown(*window, 26), QStringLiteral("55"));
    // One read per register, with none repeated.
    QCOMPARE(m_io.readRegisters().size(), 66u);
    QCOMPARE(m_prompts.texts("message"), QStringList{"Read parameter from device complete."});
    QCOMPARE(m_prompts.log.back().caption, QStringLiteral("Settings KV-840"));
    QVERIFY(progressGoneAtMessage);
    // The user-interface thread kept running its timers all the while.
    QVERIFY2(ticksWhileBusy >= 5, qPrintable(QString::number(ticksWhileBusy)));
}

void ParamsWindowTest::editOutsideTheRangeShowsTheMessageAndKeepsTheValue() {
    auto window = makeWindow(55);
    auto& grid = window->grid();
    // 201 is one above register 32's maximum, so the grid gets the range message and the value and
    // mark stay as they were.
    edit(*window, 32, QStringLiteral("201"));
    QTRY_COMPARE(m_prompts.texts("plain"), QStringList{"Value must be between -50 and 200."});
    QCOMPARE(shown(*window, 32), QStringLiteral("30"));
    QVERIFY(!marked(*window, 32));
    // The editor stays open with the entry, for the user to correct.
    auto* editor = openEditor(grid);
    QVERIFY(editor != nullptr);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("201"));

    editor->selectAll();
    // 200 is the maximum and is accepted, since both bounds are allowed.
    QTest::keyClicks(editor, QStringLiteral("200"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(shown(*window, 32), QStringLiteral("200"));
    QVERIFY(marked(*window, 32));
    QTRY_VERIFY(openEditor(grid) == nullptr);
    // The accepted commit brings no second message.
    QCOMPARE(m_prompts.texts("plain").size(), 1);

    // 2.01 is above 2.00, the hundredths maximum, and the message shows the bounds with two
    // decimals.
    edit(*window, 41, QStringLiteral("2.01"));
    QTRY_COMPARE(m_prompts.texts("plain").size(), 2);
    QCOMPARE(m_prompts.texts("plain").last(),
             QStringLiteral("Value must be between 0.50 and 2.00."));
    editor = openEditor(grid);
    QVERIFY(editor != nullptr);
    QTest::keyClick(editor, Qt::Key_Escape); // the grid's usual way out of an edit
    QTRY_VERIFY(openEditor(grid) == nullptr);
    // Escape drops the entry, so 41 keeps 1.00 and the window stays open.
    QCOMPARE(shown(*window, 41), QStringLiteral("1.00"));
    QVERIFY(window->isVisible());

    edit(*window, 41, QStringLiteral("0.5"));
    QCOMPARE(shown(*window, 41), QStringLiteral("0.50"));
    QVERIFY(marked(*window, 41));
    // A changed value is drawn bold, disabled rows offer no editor.
    QVERIFY(valueIndex(*window, 41).data(Qt::FontRole).value<QFont>().bold());
    // The test also requires this warning from the view when the read-only register 26 is asked to
    // edit.
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    grid.edit(valueIndex(*window, 26));
    QVERIFY(openEditor(grid) == nullptr);
}

// The real range message over the real grid: the box takes the focus from the
// editor, and that must not commit the entry a second time.
void ParamsWindowTest::rangeMessageBoxTakesTheFocusWithoutASecondMessage() {
    // Made without scripted prompts, so the real range message box comes up.
    CSettDevDlg window(m_settings, m_texts, m_live, m_slot, m_io, 55);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList seen;
    QPointer<QMessageBox> last;
    QTimer closer;
    // Each new visible modal box is recorded once and closed with OK; last keeps the same box from
    // counting twice.
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box != last && box->isVisible()) {
            last = box;
            seen << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(20);
    edit(window, 32, QStringLiteral("500"));
    QTRY_COMPARE(seen.size(), 1);
    QTest::qWait(200); // and no second one follows
    closer.stop();
    QCOMPARE(seen, QStringList{"Value must be between -50 and 200."});
    QCOMPARE(shown(window, 32), QStringLiteral("30"));
    // The rejected entry leaves register 32 at its default 30, unmarked, with its editor still
    // open holding 500.
    QVERIFY(!marked(window, 32));
    auto* editor = openEditor(window.grid());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QStringLiteral("500"));
}

void ParamsWindowTest::writeOnlyChangedSendsTheEditedRegisters() {
    goOnline();
    auto window = makeWindow();
    QVERIFY(waitIdle(*window));
    // Logs are cleared after the opening read, so only the write's requests and messages are
    // compared.
    m_io.clear();
    m_prompts.log.clear();
    edit(*window, 32, QStringLiteral("45"));
    edit(*window, 41, QStringLiteral("1.25"));
    QVERIFY(marked(*window, 32));

    child<QPushButton>(*window, "ctl1069")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_io.writes(), (std::vector<std::pair<int, int>>{{32, 45}, {41, 125}}));
    QCOMPARE(m_sim->reg(32), 45);
    QCOMPARE(m_sim->reg(41), 125);
    QVERIFY(!marked(*window, 32));
    QVERIFY(!marked(*window, 41));
    QCOMPARE(m_prompts.texts("message"), QStringList{"Write parameter to device complete."});

    // Nothing changed: nothing sent, and the completion message all the same.
    m_io.clear();
    // With nothing marked nothing is sent, yet the completion message comes all the same.
    child<QPushButton>(*window, "ctl1069")->click();
    QVERIFY(waitIdle(*window));
    QVERIFY(m_io.writes().empty());
    QCOMPARE(m_prompts.texts("message").size(), 2);

    // Without the check: the 62 enabled parameters.
    child<QCheckBox>(*window, "ctl1006")->click();
    child<QPushButton>(*window, "ctl1069")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_io.writes().size(), 62u);

    // After a successful write the window closes without asking.
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(!m_prompts.kinds().contains("yesno"));
}

void ParamsWindowTest::readFailureCancelStillReportsCompletion() {
    goOnline();
    m_io.failReads(40, 2);
    // Cancel on register 40's failure still ends with the completion message, and 41 is never
    // read.
    m_prompts.answers = {PromptAnswer::Cancel};
    auto window = makeWindow();
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_prompts.kinds(), (QStringList{"failure", "message"}));
    QCOMPARE(
        m_prompts.log[0].text,
        QStringLiteral("Error read value 'address:40'\r\n\"Sh.1 : Shift characteristic\"\r\nNo "
                       "answer from the device within the answer timeout."));
    QCOMPARE(m_prompts.log[0].caption, QStringLiteral("Warning"));
    QCOMPARE(m_prompts.log[1].text, QStringLiteral("Read parameter from device complete."));
    QCOMPARE(m_io.readsOf(41), 0);

    // Try Again reads the same register again.
    m_prompts.log.clear();
    m_io.clear();
    m_io.failReads(40, 2);
    m_prompts.answers = {PromptAnswer::TryAgain};
    // Two failures and Try Again make three reads of 40, and the read then goes on to 86.
    child<QPushButton>(*window, "ctl1004")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_io.readsOf(40), 3);
    QCOMPARE(m_io.readsOf(86), 1);

    // Continue keeps the shown value and unmarks it.
    edit(*window, 40, QStringLiteral("-3"));
    QVERIFY(marked(*window, 40));
    m_io.failReads(40, 2);
    m_prompts.answers = {PromptAnswer::Continue};
    child<QPushButton>(*window, "ctl1004")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(shown(*window, 40), QStringLiteral("-3"));
    QVERIFY(!marked(*window, 40));
}

void ParamsWindowTest::outOfRangeFileValueIsNotWritten() {
    goOnline();
    auto window = makeWindow();
    QVERIFY(waitIdle(*window));
    const QString path = m_dir.filePath(QStringLiteral("range.kv840"));
    // The file holds a [KV840config] section of register=raw pairs. Loading it shows 250 for
    // register 32 and marks both cells.
    writeFile(path, "[KV840config]\n32=250\n33=5\n");
    m_prompts.openName = path;
    child<QPushButton>(*window, "ctl1009")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(shown(*window, 32), QStringLiteral("250"));
    QVERIFY(marked(*window, 32));
    QVERIFY(marked(*window, 33));
    QCOMPARE(m_prompts.texts("message").last(), QStringLiteral("Settings file load."));

    m_io.clear();
    m_prompts.log.clear();
    child<QPushButton>(*window, "ctl1069")->click();
    QVERIFY(waitIdle(*window));
    // Only 33 is sent. Register 32 gets a Warning message before the completion message, and the
    // device keeps its 30.
    QCOMPARE(m_io.writes(), (std::vector<std::pair<int, int>>{{33, 5}}));
    QCOMPARE(m_sim->reg(32), 30);
    QVERIFY(marked(*window, 32));
    QCOMPARE(m_prompts.texts("message"),
             (QStringList{"Error write value 'address:32'\r\n\"SP.1 : Setting temperature\"\r\n"
                          "Value must be between -50 and 200.",
                          "Write parameter to device complete."}));
    QCOMPARE(m_prompts.log[0].caption, QStringLiteral("Warning"));
}

void ParamsWindowTest::saveAndLoadFiles() {
    // Offline with firmware 55. Saving needs no device.
    auto window = makeWindow(55);
    edit(*window, 32, QStringLiteral("45"));
    edit(*window, 41, QStringLiteral("0.57"));
    const QString path = m_dir.filePath(QStringLiteral("set.kv840"));
    m_prompts.saveName = path;
    child<QPushButton>(*window, "ctl1008")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_prompts.kinds(), (QStringList{"save", "message"}));
    // The proposed file name is eight digits, and the filter and suffix arrive joined by '|'.
    QVERIFY(QRegularExpression("^\\d{8}$").match(m_prompts.log[0].text).hasMatch());
    QCOMPARE(m_prompts.log[0].caption, QStringLiteral("Settings file KV-840 (*.kv840)|kv840"));
    QCOMPARE(m_prompts.log[1].text, QStringLiteral("Settings file saved."));
    QCOMPARE(m_prompts.log[1].caption, QStringLiteral("Settings KV-840"));
    const QByteArray saved = readFile(path);
    // The file holds raw values: 0.57 as 57, and register 26 as the firmware 55.
    QVERIFY(saved.contains("\n32=45\n"));
    QVERIFY(saved.contains("\n41=57\n"));
    QVERIFY(saved.contains("\n26=55\n"));
    // A save removes the marks, so the close after it asks nothing.
    QVERIFY(!marked(*window, 32));
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(!m_prompts.kinds().contains("yesno"));

    // Into an offline window built for another firmware version.
    auto other = makeWindow(59);
    m_prompts.log.clear();
    m_prompts.openName = path;
    child<QPushButton>(*other, "ctl1009")->click();
    QVERIFY(waitIdle(*other));
    QCOMPARE(shown(*other, 32), QStringLiteral("45"));
    QCOMPARE(shown(*other, 41), QStringLiteral("0.57"));
    QCOMPARE(shown(*other, 26), QStringLiteral("55"));
    QVERIFY(marked(*other, 26));
    QCOMPARE(m_prompts.texts("message"), QStringList{"Settings file load."});

    // Cancelled file dialogs do nothing; an unreadable file says so.
    m_prompts.log.clear();
    // An empty name stands for a cancelled dialog: only the chooser is logged.
    m_prompts.openName.clear();
    child<QPushButton>(*other, "ctl1009")->click();
    QVERIFY(waitIdle(*other));
    QCOMPARE(m_prompts.kinds(), QStringList{"open"});
    // A directory cannot be read as a file. An Error message names the path, and the values stay
    // as they were.
    m_prompts.openName = m_dir.path(); // a directory
    child<QPushButton>(*other, "ctl1009")->click();
    QVERIFY(waitIdle(*other));
    QCOMPARE(m_prompts.log.back().caption, QStringLiteral("Error"));
    QVERIFY(m_prompts.log.back().text.contains(m_dir.path()));
    QCOMPARE(shown(*other, 32), QStringLiteral("45"));
}

// Ten megabytes of junk keys around one parameter: read off the window's
// thread, which keeps serving events meanwhile.
void ParamsWindowTest::largeFileLoadsOffTheWindowThread() {
    auto window = makeWindow(55);
    QByteArray bytes = "[KV840config]\n";
    bytes.reserve(11 * 1024 * 1024);
    // Junk keys fill about 10 MB, with the one real entry 32=45 after the junk key numbered
    // 300000.
    for (int i = 0; bytes.size() < 10 * 1024 * 1024; ++i) {
        bytes += "junk" + QByteArray::number(i) + "=1\n";
        if (i == 300000) {
            bytes += "32=45\n";
        }
    }
    const QString path = m_dir.filePath(QStringLiteral("large.kv840"));
    writeFile(path, bytes);
    m_prompts.openName = path;
    bool servedWhileBusy = false;
    child<QPushButton>(*window, "ctl1009")->click();
    // The zero timer fires at the event loop's first turn after the click. Busy then shows the
    // load runs on another thread.
    QTimer::singleShot(0, window.get(), [&] { servedWhileBusy = window->isBusy(); });
    QVERIFY(waitIdle(*window));
    QVERIFY(servedWhileBusy);
    QCOMPARE(shown(*window, 32), QStringLiteral("45"));
    QVERIFY(marked(*window, 32));
    QCOMPARE(m_prompts.texts("message"), QStringList{"Settings file load."});
}

// A file that leaves doubt about what it holds changes nothing and says why.
void ParamsWindowTest::refusedFileLoadsNothing() {
    auto window = makeWindow(55);
    // 33 is edited first, to show that each refused file keeps that edit and leaves 32 at its
    // default.
    edit(*window, 33, QStringLiteral("12"));
    const QString path = m_dir.filePath(QStringLiteral("bad.kv840"));
    m_prompts.openName = path;
    // Each file's bytes come with a word its error message must contain. The explicit length keeps
    // bytes past the embedded NUL, where a C string would end.
    const std::pair<QByteArray, const char*> files[] = {
        {QByteArray("[KV840config]\n32=4\0"
                    "5\n33=7\n",
                    22),
         "key 32"},
        {"[KV840config]\n32=40\n32=250\n", "given twice"},
        {"", "no parameter"},
        {"[SETTINGS]\ncom_name=COM1\n", "no parameter"},
    };
    for (const auto& [bytes, fault] : files) {
        writeFile(path, bytes);
        m_prompts.log.clear();
        child<QPushButton>(*window, "ctl1009")->click();
        QVERIFY(waitIdle(*window));
        QCOMPARE(m_prompts.log.back().caption, QStringLiteral("Error"));
        QVERIFY2(m_prompts.log.back().text.contains(QLatin1String(fault)),
                 qPrintable(m_prompts.log.back().text));
        QCOMPARE(shown(*window, 32), QStringLiteral("30"));
        QVERIFY(!marked(*window, 32));
        QCOMPARE(shown(*window, 33), QStringLiteral("12"));
        QVERIFY(marked(*window, 33));
    }
}

void ParamsWindowTest::failedSaveAsksOnceForTheWholeFile() {
    auto window = makeWindow(55);
    edit(*window, 32, QStringLiteral("45"));
    const QString path = m_dir.filePath(QStringLiteral("missing/dir/set.kv840"));
    m_prompts.saveName = path;
    // The folder is missing, so the save fails. Try Again asks once more and Continue ends it: one
    // question per attempt on the whole file.
    m_prompts.answers = {PromptAnswer::TryAgain, PromptAnswer::Continue};
    child<QPushButton>(*window, "ctl1008")->click();
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_prompts.kinds(), (QStringList{"save", "failure", "failure"}));
    QVERIFY(m_prompts.log[1].text.contains(path));
    QCOMPARE(m_prompts.log[1].caption, QStringLiteral("Warning"));
    // The failed save keeps 32 marked and creates no file.
    QVERIFY(marked(*window, 32));
    QVERIFY(!QFileInfo::exists(path));
}

void ParamsWindowTest::factoryResetKeepsTheMarksAndTheCloseCheckAsks() {
    auto window = makeWindow(55);
    edit(*window, 32, QStringLiteral("45"));
    // Answered No, the factory reset changes nothing.
    m_prompts.answerYesNo(false);
    child<QPushButton>(*window, "ctl1007")->click();
    QCOMPARE(m_prompts.log.back().kind, QStringLiteral("yesno"));
    QVERIFY(m_prompts.log.back().text.startsWith("Reset settings to factory default"));
    QCOMPARE(shown(*window, 32), QStringLiteral("45"));

    m_prompts.answerYesNo(true);
    child<QPushButton>(*window, "ctl1007")->click();
    // After Yes, 32 is back at 30. It keeps the mark of the earlier edit, but is not drawn bold.
    QCOMPARE(shown(*window, 32), QStringLiteral("30"));
    QVERIFY(marked(*window, 32));
    QVERIFY(!valueIndex(*window, 32).data(Qt::FontRole).value<QFont>().bold());

    m_prompts.answerYesNo(false);
    m_prompts.log.clear();
    // ctl1070 closes the window. With a mark left it asks first, and No keeps the window open.
    child<QPushButton>(*window, "ctl1070")->click();
    QVERIFY(window->isVisible());
    QCOMPARE(m_prompts.texts("yesno"), QStringList{"Not all changes are saved. Really quit?"});
    m_prompts.answerYesNo(true);
    window->close();
    QVERIFY(!window->isVisible());

    // A reset alone marks nothing: closing asks nothing.
    auto fresh = makeWindow(55);
    // A reset in a window with no edits leaves nothing marked, so closing asks no question.
    child<QPushButton>(*fresh, "ctl1007")->click();
    m_prompts.log.clear();
    fresh->close();
    QVERIFY(!fresh->isVisible());
    QVERIFY(m_prompts.log.empty());
}

void ParamsWindowTest::enterAndEscapeDoNotClose() {
    auto window = makeWindow(55);
    edit(*window, 32, QStringLiteral("45"));
    // Escape, Return and Enter on the window do not close it.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(window.get(), key);
        QVERIFY(window->isVisible());
    }
    // Return on the close button does not close it either, and asks no question.
    QTest::keyClick(child<QPushButton>(*window, "ctl1070"), Qt::Key_Return);
    QVERIFY(window->isVisible());
    QVERIFY(m_prompts.texts("yesno").isEmpty());
}

void ParamsWindowTest::openOrRaiseAndDestroy() {
    // Offline, openOrRaise asks for a firmware. No choice means no window, and the slot stays
    // free.
    m_prompts.firmware = std::nullopt;
    QVERIFY(CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts) ==
            nullptr);
    QCOMPARE(m_prompts.kinds(), QStringList{"firmware"});
    QCOMPARE(m_slot.running(), 0);
    QVERIFY(CSettDevDlg::openWindow() == nullptr);

    m_prompts.firmware = 52;
    CSettDevDlg* first =
        CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts);
    QVERIFY(first != nullptr);
    QVERIFY(first->isVisible());
    QCOMPARE(first->firmware(), 52);
    QCOMPARE(m_slot.running(), 1);
    QVERIFY(m_slot.hasHandle());
    // A second call returns the same window, though it asks for a firmware again.
    CSettDevDlg* second =
        CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts);
    QCOMPARE(second, first);
    QCOMPARE(m_prompts.kinds().count("firmware"), 2);
    QCOMPARE(CSettDevDlg::openWindow(), first);

    // Its own close deletes it and frees the slot.
    QPointer<CSettDevDlg> guard(first);
    // The close button deletes the window later, hence QTRY, and frees the slot and its handle.
    child<QPushButton>(*first, "ctl1070")->click();
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(m_slot.running(), 0);
    QVERIFY(!m_slot.hasHandle());

    // Disconnecting destroys it without a question, changes or not.
    CSettDevDlg* third =
        CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts);
    QVERIFY(third != nullptr);
    edit(*third, 32, QStringLiteral("45"));
    QPointer<CSettDevDlg> thirdGuard(third);
    m_prompts.log.clear();
    // destroyOpenWindow deletes at once, so the guard is null on the next line. No question is
    // asked even with an edit marked.
    CSettDevDlg::destroyOpenWindow();
    QVERIFY(thirdGuard.isNull());
    QVERIFY(m_prompts.log.empty());
    QCOMPARE(m_slot.running(), 0);
}

// The connection closes while the window's worker waits for an answer.
void ParamsWindowTest::destroyedWhileAQuestionIsUp() {
    goOnline();
    // 1000 failures make every attempt fail. The first failure question destroys the window before
    // its Try Again answer is returned.
    m_io.failReads(40, 1000);
    m_prompts.onAsk = [](const kv840::Prompt& prompt) {
        if (prompt.buttons == kv840::PromptButtons::CancelTryAgainContinue) {
            CSettDevDlg::destroyOpenWindow();
        }
    };
    m_prompts.answers = {PromptAnswer::TryAgain};
    QPointer<CSettDevDlg> window =
        CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts);
    QVERIFY(!window.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    QCOMPARE(m_slot.running(), 0);
    QTest::qWait(50);
    // After that, no further question is asked and register 41 is never read.
    QCOMPARE(m_prompts.kinds(), QStringList{"failure"});
    QCOMPARE(m_io.readsOf(41), 0);

    // The same while the range message of an edit is up.
    m_prompts.firmware = 55;
    // Disconnected, so this window opens offline with firmware 55, and the range box of the 999
    // edit destroys it.
    m_live.connected.store(0);
    QPointer<CSettDevDlg> offline =
        CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts);
    QVERIFY(!offline.isNull());
    m_prompts.onAsk = [](const kv840::Prompt& prompt) {
        if (prompt.objectName == QLatin1String("rangeMessageBox")) {
            CSettDevDlg::destroyOpenWindow();
        }
    };
    edit(*offline, 32, QStringLiteral("999"));
    QTRY_VERIFY(offline.isNull());
    QCOMPARE(m_prompts.texts("plain"), QStringList{"Value must be between -50 and 200."});
    QCOMPARE(m_slot.running(), 0);
}

// The window goes (the connection closed) in the middle of its opening read:
// the read ends after the register under way, the window's destructor waits
// for it, and nothing of the read reaches anyone afterwards.
void ParamsWindowTest::destroyedWhileAReadRuns() {
    goOnline();
    // 30 ms per answer keeps the read running long enough to destroy the window partway through.
    m_sim->setAnswerDelay(std::chrono::milliseconds(30));
    QPointer<CSettDevDlg> window =
        CSettDevDlg::openOrRaise(m_settings, m_texts, m_live, m_slot, m_io, &m_prompts);
    QVERIFY(!window.isNull());
    // Waits for at least three reads before destroying the window.
    QTRY_VERIFY_WITH_TIMEOUT(m_io.readRegisters().size() >= 3, 20000);
    const std::size_t readsBefore = m_io.readRegisters().size();
    CSettDevDlg::destroyOpenWindow();
    QVERIFY(window.isNull());
    const std::size_t readsAtTheEnd = m_io.readRegisters().size();
    // The register under way, and perhaps the next one begun before the
    // cancel was seen; never the rest of the 66.
    QVERIFY2(readsAtTheEnd <= readsBefore + 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(readsBefore).arg(readsAtTheEnd)));
    QCOMPARE(m_slot.running(), 0);

    // Joined: no further request, and neither a completion message nor a
    // question reached the prompts of the dead window.
    QTest::qWait(300);
    QCOMPARE(m_io.readRegisters().size(), readsAtTheEnd);
    QVERIFY(m_prompts.log.empty());
}

QTEST_MAIN(ParamsWindowTest)
#include "window_test.moc"
