// The graph settings dialog on the offscreen platform: its texts, controls and rules, the
// colour drop-down, and what Save, Default and Exit do.
#include "app_settings.h"
#include "colour_picker_button.h"
#include "language.h"
#include "recording_prompts.h"
#include "settings_graph_dlg.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <memory>

using kv840::Prompt;
using kv840::PromptAnswer;
using kv840::rgbColour;

namespace {

/// Answers the dialog's questions from a queue and records every one.
class FakePrompts : public kv840::test::RecordingPrompts<kv840::ISettingsDlgPrompts> {
public:
    // Records the colour the full chooser starts from on each call, in call order, and answers
    // with chosenColour. While that is empty the answer is nullopt, which the dialog treats as a
    // cancel that keeps the button's colour.
    std::optional<int32_t> chooseColour(QWidget*, int32_t initial) override {
        colourStarts.push_back(initial);
        return chosenColour;
    }
    // Always answers with an empty path.
    QString chooseSaveFile(QWidget*, const kv840::FileRequest&) override { return {}; }

    // Stays empty until a test assigns it, so the first "Other" in colourDropDownAndOther comes
    // back cancelled.
    std::optional<int32_t> chosenColour;
    // One entry per call of chooseColour, so a test checks both how often the chooser was opened
    // and from which colour.
    std::vector<int32_t> colourStarts;
};

} // namespace

// QTest runs init before and cleanup after each test slot, so every case starts from new settings
// in a new temporary directory and a dialog built by open().
class SettingsGraphDlgTest : public QObject {
    Q_OBJECT

private:
    // Holds the settings file and the autostart directory of one test. Replaced by the next init.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CAppSettings> m_settings;
    std::unique_ptr<CLanguage> m_language;
    std::unique_ptr<FakePrompts> m_prompts;
    // Declared last, so when the test object is destroyed the dialog goes before the settings,
    // language and prompts whose pointers its env holds.
    std::unique_ptr<CSettingsGraphDlg> m_dlg;

    // Builds a new dialog over the current settings, language and prompts. Tests set the settings
    // fields first, because the controls show the values found when it opens.
    CSettingsGraphDlg& open() {
        SettingsGraphDlgEnv env;
        env.settings = m_settings.get();
        env.language = m_language.get();
        env.prompts = m_prompts.get();
        m_dlg = std::make_unique<CSettingsGraphDlg>(env);
        // Shown, so mouse and key clicks reach its controls and isVisible reports the dialog's
        // real state.
        m_dlg->show();
        return *m_dlg;
    }
    template <typename T>
    T* control(int id) {
        // Finds a child by object name "ctl" plus the id; for example control<QLabel>(1079) looks
        // for "ctl1079". It returns null when no child of type T has that name.
        return m_dlg->findChild<T*>(QStringLiteral("ctl%1").arg(id));
    }
    // Reads the written settings file whole. It returns an empty array when the file cannot be
    // opened, as before any Save.
    QByteArray file() const {
        QFile f(m_settings->filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_settings = std::make_unique<CAppSettings>();
        // Points the settings file into the fresh temporary directory, so file() and QFile::exists
        // check this test's file alone.
        m_settings->setFilePath(m_dir->filePath(QStringLiteral("settings.ini")));
        m_settings->setAutostartDirectory(m_dir->filePath(QStringLiteral("autostart")));
        m_language = std::make_unique<CLanguage>();
        // English by default, so the texts compared match; russianTexts switches language before
        // it opens the dialog.
        m_language->chooseLanguage(kv840::kLanguageEnglish);
        m_prompts = std::make_unique<FakePrompts>();
    }
    // Only the dialog is dropped here; init replaces every other member before the next test.
    void cleanup() { m_dlg.reset(); }

    void opensWithTextsAndTheRecordsValues();
    void russianTexts();
    void widthBoxNeverShowsZero();
    void colourDropDownAndOther();
    void defaultThenSaveThenExitAsksNothing();
    void exitAsksWhenModifiedAndNoKeepsItOpen();
    void keysAndCloseBox();
};

// Sets five records before opening. Each control must then show its record's value, while the
// background button must match whatever the settings already hold.
void SettingsGraphDlgTest::opensWithTextsAndTheRecordsValues() {
    m_settings->db_grp_color_cursor = rgbColour(10, 20, 30);
    m_settings->db_grp_color_3 = rgbColour(40, 50, 60);
    m_settings->db_grp_height = 4;
    // An enablex of 0 and an enablep of 1 must give an unchecked X-grid box and a checked point
    // box.
    m_settings->db_grp_enablex = 0;
    m_settings->db_grp_enablep = 1;
    CSettingsGraphDlg& dlg = open();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Graphic settings"));
    QCOMPARE(control<QLabel>(1079)->text(), QStringLiteral("Background color:"));
    QCOMPARE(control<QLabel>(1102)->text(), QStringLiteral("Cursor color:"));
    QCOMPARE(control<QLabel>(1097)->text(), QStringLiteral("Color Graphics 5:"));
    QCOMPARE(control<QLabel>(1083)->text(), QStringLiteral("The height graphic lines:"));
    QCOMPARE(control<QCheckBox>(1084)->text(), QStringLiteral("Display grid on the X axis"));
    QCOMPARE(control<QCheckBox>(1104)->text(), QStringLiteral("Show a point on the graph"));
    QCOMPARE(control<QPushButton>(1099)->text(), QStringLiteral("Default"));
    QCOMPARE(control<QPushButton>(1100)->text(), QStringLiteral("Save"));
    QCOMPARE(control<QPushButton>(1101)->text(), QStringLiteral("Exit"));

    QCOMPARE(control<kv840::ColourPickerButton>(1103)->colour(), rgbColour(10, 20, 30));
    QCOMPARE(control<kv840::ColourPickerButton>(1094)->colour(), rgbColour(40, 50, 60));
    QCOMPARE(control<kv840::ColourPickerButton>(1080)->colour(), m_settings->db_grp_color_bk);
    // The background button's drop-down lays its standard colours out in seven columns.
    QCOMPARE(control<kv840::ColourPickerButton>(1080)->columns(), 7);
    QCOMPARE(control<kv840::ColourPickerButton>(1080)->otherText(), QStringLiteral("Other"));
    QCOMPARE(control<QLineEdit>(1088)->text(), QStringLiteral("4"));
    QCOMPARE(control<QLineEdit>(1088)->alignment(), Qt::AlignCenter);
    QVERIFY(!control<QCheckBox>(1084)->isChecked());
    QVERIFY(control<QCheckBox>(1085)->isChecked());
    QVERIFY(control<QCheckBox>(1104)->isChecked());
    // Filling the controls from the settings must not count as a change.
    QVERIFY(!dlg.model().modified());
    // The program's dialog colours.
    QCOMPARE(dlg.palette().color(QPalette::Window), QColor(213, 219, 210));
}

void SettingsGraphDlgTest::russianTexts() {
    // Switched before open, because the dialog takes its texts when it is built.
    m_language->chooseLanguage(kv840::kLanguageRussian);
    open();
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Настройки графика"));
    QCOMPARE(control<QLabel>(1089)->text(), QStringLiteral("Цвет графика 1:"));
    QCOMPARE(control<QPushButton>(1099)->text(), QStringLiteral("По умолчанию"));
    QCOMPARE(control<kv840::ColourPickerButton>(1086)->otherText(), QStringLiteral("Другой"));
}

// The width box corrects itself as it is typed into. Emptying it gives "1" and marks the dialog
// modified. A 0 typed over the selected 1 is refused and leaves "1". The non-digit in "2x5" is
// dropped, giving 25.
void SettingsGraphDlgTest::widthBoxNeverShowsZero() {
    open();
    QLineEdit* width = control<QLineEdit>(1088);
    // Focus and a full selection, so the Backspace erases the whole value.
    width->setFocus();
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Backspace); // left empty
    QCOMPARE(width->text(), QStringLiteral("1"));
    QVERIFY(m_dlg->model().modified());
    QTest::keyClicks(width, QStringLiteral("0")); // replaces the selected 1
    QCOMPARE(width->text(), QStringLiteral("1"));
    QCOMPARE(m_dlg->model().values().width, 1);
    // Selected again, so "2x5" replaces the 1 rather than adding to it.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("2x5"));
    QCOMPARE(width->text(), QStringLiteral("25"));
    QCOMPARE(m_dlg->model().values().width, 25);
}

// The drop-down exists only while open. A cell click sets the button and the model's Series1
// colour, marks the dialog modified and closes the drop-down.
void SettingsGraphDlgTest::colourDropDownAndOther() {
    open();
    auto* button = control<kv840::ColourPickerButton>(1090);
    QVERIFY(!button->dropDown());
    QTest::mouseClick(button, Qt::LeftButton);
    QFrame* dropDown = button->dropDown();
    QVERIFY(dropDown);
    auto* cell = dropDown->findChild<QToolButton*>(QStringLiteral("colour7"));
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
    // Cell "colour7" is entry 7 of the standard colours, which the next line pins to pure red.
    const int32_t red = kv840::ColourPickerButton::standardColours()[7];
    QCOMPARE(red, rgbColour(255, 0, 0));
    QCOMPARE(button->colour(), red);
    QCOMPARE(m_dlg->model().values().colour(kv840::GraphColour::Series1), red);
    QVERIFY(m_dlg->model().modified());
    // QTRY_VERIFY polls until the drop-down is gone, since it may close after the click has
    // returned.
    QTRY_VERIFY(!button->dropDown());

    // "Other" asks the full chooser, starting at the current colour; cancelling keeps it.
    button->openDropDown();
    // The chooser's start colour is the red already picked. A cancel leaves the button unchanged.
    QTest::mouseClick(button->dropDown()->findChild<QPushButton*>(QStringLiteral("other")),
                      Qt::LeftButton);
    QCOMPARE(m_prompts->colourStarts, std::vector<int32_t>{red});
    QCOMPARE(button->colour(), red);
    // Now the chooser answers, and its colour reaches both the button and the model.
    m_prompts->chosenColour = rgbColour(1, 2, 3);
    button->openDropDown();
    QTest::mouseClick(button->dropDown()->findChild<QPushButton*>(QStringLiteral("other")),
                      Qt::LeftButton);
    QCOMPARE(button->colour(), rgbColour(1, 2, 3));
    QCOMPARE(m_dlg->model().values().colour(kv840::GraphColour::Series1), rgbColour(1, 2, 3));
}

// Default fills only the controls, Save writes the records and the file, and Exit after Save asks
// nothing.
void SettingsGraphDlgTest::defaultThenSaveThenExitAsksNothing() {
    m_settings->db_grp_color_bk = rgbColour(1, 1, 1);
    m_settings->db_grp_height = 5;
    m_settings->db_grp_enabley = 0;
    m_settings->db_grp_enablep = 1;
    open();
    // Default sets every control to the dialog's defaults, replacing the five records set above,
    // and asks no question.
    QTest::mouseClick(control<QPushButton>(1099), Qt::LeftButton);
    QCOMPARE(control<kv840::ColourPickerButton>(1080)->colour(), rgbColour(0, 32, 0));
    QCOMPARE(control<kv840::ColourPickerButton>(1098)->colour(), rgbColour(245, 28, 251));
    QCOMPARE(control<QLineEdit>(1088)->text(), QStringLiteral("1"));
    QVERIFY(control<QCheckBox>(1085)->isChecked());
    QVERIFY(!control<QCheckBox>(1104)->isChecked());
    QVERIFY(m_dlg->model().modified());
    QCOMPARE(m_settings->db_grp_height, 5); // Default touches only the controls
    QVERIFY(m_prompts->asked.empty());

    // Clicked, so the X grid is off when saved, as enablex 0 and "db_grp_enablex=False" in the
    // file show.
    QTest::mouseClick(control<QCheckBox>(1084), Qt::LeftButton); // X grid off
    // Save shows one message, text row 51, and copies every control into the settings before
    // writing them.
    QTest::mouseClick(control<QPushButton>(1100), Qt::LeftButton);
    QCOMPARE(m_prompts->asked.size(), 1u);
    QCOMPARE(m_prompts->asked[0].textRow, 51);
    QCOMPARE(m_prompts->asked[0].text, QStringLiteral("All settings saved."));
    QCOMPARE(m_prompts->asked[0].caption, QStringLiteral("Database KV-840"));
    QCOMPARE(m_settings->db_grp_color_bk, rgbColour(0, 32, 0));
    QCOMPARE(m_settings->db_grp_height, 1);
    QCOMPARE(m_settings->db_grp_enablex, 0);
    QCOMPARE(m_settings->db_grp_enabley, 1);
    QCOMPARE(m_settings->db_grp_enablep, 0);
    const QByteArray written = file();
    QVERIFY2(written.contains("db_grp_color_bk=0,32,0"), written.constData());
    QVERIFY2(written.contains("db_grp_enablex=False"), written.constData());

    // Exit after Save adds no question. The dialog hides with Rejected as its result.
    QTest::mouseClick(control<QPushButton>(1101), Qt::LeftButton);
    QCOMPARE(m_prompts->asked.size(), 1u);
    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
}

// A change makes Exit ask a Yes/No warning with No as its default. No keeps the dialog open; Yes
// closes it without saving.
void SettingsGraphDlgTest::exitAsksWhenModifiedAndNoKeepsItOpen() {
    open();
    QTest::mouseClick(control<QCheckBox>(1104), Qt::LeftButton);
    QVERIFY(m_dlg->model().modified());
    // Answers are used in order: No for the first Exit, Yes for the second.
    m_prompts->answers = {PromptAnswer::No, PromptAnswer::Yes};
    QTest::mouseClick(control<QPushButton>(1101), Qt::LeftButton);
    QCOMPARE(m_prompts->asked.size(), 1u);
    const Prompt& question = m_prompts->asked[0];
    QCOMPARE(question.textRow, 49);
    QCOMPARE(question.captionRow, 145);
    QCOMPARE(question.buttons, kv840::PromptButtons::YesNo);
    QCOMPARE(question.defaultAnswer, PromptAnswer::No);
    QCOMPARE(question.icon, kv840::MessageIcon::Warning);
    QVERIFY(m_dlg->isVisible());
    QTest::mouseClick(control<QPushButton>(1101), Qt::LeftButton);
    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(m_settings->db_grp_enablep, 0); // closed without saving
    // No Save ran, so the settings file was never created.
    QVERIFY(!QFile::exists(m_settings->filePath()));
}

// Neither Escape nor Return closes the modified dialog or asks anything. The close box closes it
// with no question and leaves the records as they were.
void SettingsGraphDlgTest::keysAndCloseBox() {
    open();
    // The dialog is modified first, so any question on closing would show up in asked.
    QTest::mouseClick(control<QCheckBox>(1085), Qt::LeftButton);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QTest::keyClick(m_dlg.get(), Qt::Key_Return);
    QVERIFY(m_dlg->isVisible());
    QVERIFY(m_prompts->asked.empty());
    QVERIFY(m_dlg->close()); // the close box: no question, nothing saved
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(m_prompts->asked.empty());
    // The record keeps its value, unaffected by the box clicked above.
    QCOMPARE(m_settings->db_grp_enabley, 1);
}

QTEST_MAIN(SettingsGraphDlgTest)
#include "settings_graph_dlg_test.moc"
