// The database viewer's window on the offscreen platform, over files made
// with the access layer in a temporary directory: opening, the record lines
// and pickers, loading a column, empty days, the toolbar states, the go-to
// dialog, the wheel and keys that must do nothing, and the file commands.
#include "app_settings.h"
#include "clock.h"
#include "colour_picker_button.h"
#include "db_dialog.h"
#include "dlg_toolbar.h"
#include "event_list_view.h"
#include "file_list_view.h"
#include "goto_dlg.h"
#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"
#include "ole_date.h"
#include "progress_window.h"
#include "recording_prompts.h"
#include "series_choice.h"
#include "text_rows.h"
#include "ultra_graph.h"
#include "viewer_commands.h"
#include "viewer_prompts.h"
#include "viewer_session.h"
#include "xlabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <memory>
#include <sqlite3.h>
#include <string>

using namespace kv840;

namespace {

// Milliseconds that every settle() and the zoom wait poll before giving up, so a load that is
// still busy after 15 s fails the calling QVERIFY instead of hanging the run.
constexpr int kTimeout = 15000;

// One OK-only prompt as ScriptedPrompts::ask saw it; tests compare the row, the whole text, the
// caption or the icon, depending on what they check.
struct Shown {
    int textRow = -1; // the row whose text the message starts with, -1 when unknown
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
};

// Answers in the user's place and keeps what it was shown.
// The messages and questions are kept apart, each message with the row its
// text came from; a question is answered No unless the test says otherwise.
class ScriptedPrompts final : public kv840::test::RecordingPrompts<ViewerPrompts> {
public:
    // Only a reference to the texts is kept, so they must outlive the prompts; in Rig, texts is
    // declared before prompts, which makes it built first and destroyed last.
    explicit ScriptedPrompts(const TextSource& texts) : m_texts(texts) {}

    // Any prompt whose buttons are not just Ok counts as a question: only its text is kept, and
    // the answer comes from RecordingPrompts::ask. OK-only prompts are stored as messages below.
    kv840::PromptAnswer ask(QWidget* owner, const kv840::Prompt& prompt) override {
        if (prompt.buttons != kv840::PromptButtons::Ok) {
            questions.push_back(prompt.text);
            return RecordingPrompts::ask(owner, prompt);
        }
        // Starts as unknown (-1) and keeps that value when none of the candidate rows matches.
        Shown shown{-1, prompt.text, prompt.caption, prompt.icon};
        // Each candidate row's text is cut at its first "%s", and the part before it must be a
        // prefix of the shown text. A text "A %s B" gives the head "A ". A text with no "%s" is
        // compared whole. A text that starts with "%s" gives an empty head and is skipped. The
        // first match in list order wins.
        for (int r : {55, 56, 57, 58, 59, 155, 171, 217, 150, 416, 422}) {
            const QString head = m_texts.text(r).section(QLatin1String("%s"), 0, 0);
            if (!head.isEmpty() && prompt.text.startsWith(head)) {
                shown.textRow = r;
                break;
            }
        }
        // Unmatched messages are stored too, with -1, so shownRows() reports them and an exact
        // comparison of rows catches them.
        messages.push_back(shown);
        // Messages go through the base class as well, so they get recorded and answered there just
        // like questions.
        return RecordingPrompts::ask(owner, prompt);
    }
    // Counts every confirmation request and answers confirmAnswer, which is true until a test sets
    // it false to make the window back out.
    bool confirm(QWidget*, const TextSource&) override {
        ++confirmations;
        return confirmAnswer;
    }
    // Keeps the filter handed to the file dialog so fileFilterInQtSyntax can check its Qt form,
    // and returns chosenFile, which is empty until a test sets it.
    QString chooseFile(QWidget*, const QString& filter, const QString&, const QString&,
                       const QString&) override {
        lastFilter = filter;
        return chosenFile;
    }
    // Keeps the time the go-to dialog would open with and returns gotoAnswer, which is empty until
    // a test sets it.
    std::optional<QDateTime> chooseTime(QWidget*, const TextSource&, const DialogColours&,
                                        const QDateTime& initial) override {
        gotoInitial = initial;
        return gotoAnswer;
    }
    // Only counts runs and leaves the settings untouched, so a test that wants new values writes
    // them into the settings itself before running the command.
    void editGraphSettings(QWidget*, CAppSettings&, const CLanguage&) override {
        ++graphSettingsRuns;
    }

    // Public so tests read and set them directly: messages holds only OK-only prompts, questions
    // holds every other prompt, and the remaining fields are either answers given back or values
    // the window passed in.
    std::vector<Shown> messages;
    std::vector<QString> questions;
    bool confirmAnswer = true;
    int confirmations = 0;
    QString chosenFile;
    QString lastFilter;
    QDateTime gotoInitial;
    std::optional<QDateTime> gotoAnswer;
    int graphSettingsRuns = 0;

private:
    const TextSource& m_texts;
};

// Drops the access layer's messages so that writing a fixture file shows nothing.
class NoMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage&) override {}
};

// Shorthand for toOleDate; the result counts days as a double, so one second is 1/86400, as the
// division in writeLongFile relies on.
double ole(int year, int month, int day, int hour, int minute, int second) {
    return toOleDate({year, month, day, hour, minute, second});
}

struct Row {
    double time;
    bool start; // "EVENT_START"
    double temp1;
    int64_t events; // "lumora_error"
};

// Two days: one run on 3 May, then two runs on 4 May (08:00 and 14:00); the
// program-events mask goes 0, 4, 6, 2, 0 on 4 May.
std::vector<Row> twoDays() {
    // Seven rows, three of them run starts, so the first record is 10:00:00 on the first day, the
    // last is 14:00:10 on the second, and the count is 7.
    return {
        {ole(2010, 5, 3, 10, 0, 0), true, 5.0, 0},    {ole(2010, 5, 3, 10, 0, 10), false, 6.0, 0},
        {ole(2010, 5, 4, 8, 0, 0), true, 20.0, 0},    {ole(2010, 5, 4, 8, 0, 10), false, 21.0, 4},
        {ole(2010, 5, 4, 8, 0, 20), false, 22.0, 6},  {ole(2010, 5, 4, 14, 0, 0), true, 30.0, 2},
        {ole(2010, 5, 4, 14, 0, 10), false, 31.0, 0},
    };
}

// Creates the file and its table (Open(true), OpenTable(true)) and writes each row with five
// columns. sp1 is always temp1 + 100, so a drawn 120 means sp1 on a row whose temp1 is 20. An
// empty vector leaves a file with its table and no rows. The language is left unchosen because the
// only texts it feeds are messages that NoMessages drops.
bool writeFile(const QString& path, const std::vector<Row>& rows) {
    const CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    // Any failing step stops the write and reports false; a partly written file is not removed.
    if (!db.SetPath(path) || db.Open(true) != db::kOk || db.OpenTable(true) != db::kOk) {
        return false;
    }
    const QStringList names{QStringLiteral("Time"), QStringLiteral("Event"),
                            QStringLiteral("temp1"), QStringLiteral("sp1"),
                            QStringLiteral("lumora_error")};
    for (const Row& r : rows) {
        // Only run starts carry "EVENT_START"; every other row gets a null Event.
        const DBValue event = r.start ? DBValue(QStringLiteral("EVENT_START")) : DBValue();
        if (db.AddRow(names, {r.time, event, r.temp1, r.temp1 + 100.0, r.events}) != db::kOk) {
            return false;
        }
    }
    // Closed before returning true so the file is finished before a test opens it in the window.
    db.Close();
    return true;
}

// `rows` rows every `periodSeconds` seconds from 1 March 2023 in one logging run, written by
// another program: the file has no summaries.
bool writeLongFile(const QString& path, int rows, int periodSeconds) {
    // Written through the access layer first so the table and its summary tables exist; the raw
    // SQL below then removes the summaries and fills the rows in bulk.
    if (!writeFile(path, {})) {
        return false;
    }
    // SQLite may hand back a handle even when opening fails, so the handle is closed on that path
    // as well.
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The recursive CTE counts i from 0 to rows-1, so rows rows are inserted; the seed 0 is always
    // emitted, so rows below 1 still give one row. Time is the start plus i * periodSeconds /
    // 86400 days. temp1 cycles 20.0, 20.1 … 29.6 and then repeats (i % 97 / 10.0). lumora_error
    // steps through 0, 1, 2 every 5000 rows: i = 4999 gives 0, 5000 gives 1, 15000 gives 0 again.
    // std::to_string prints the start time with six decimals.
    const std::string sql =
        "DROP TABLE KV840_summary_minute; DROP TABLE KV840_summary_hour;"
        " DROP TABLE KV840_summary_info;"
        " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(rows - 1) + ") INSERT INTO KV840_table (Time, temp1, lumora_error) SELECT " +
        std::to_string(ole(2023, 3, 1, 0, 0, 0)) + " + i * " + std::to_string(periodSeconds) +
        " / 86400.0, 20.0 + (i % 97) / 10.0, (i / 5000) % 3 FROM n; PRAGMA journal_mode=DELETE";
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Returns the whole file, or an empty array when it cannot be opened; the wide-range test uses it
// to show the file is left byte for byte as it was.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One window over a temporary directory, in English.
struct Rig {
    // db_new_path points into the temporary directory, and the window lists that directory when
    // make() builds it. Fixture files must therefore be written before make(); files added later
    // need ListDatabaseFiles.
    Rig() {
        language.chooseLanguage(kLanguageEnglish);
        settings.setDefaults();
        settings.db_new_path = dir.filePath(QStringLiteral("KV840_db.mdb"));
    }
    // The env holds pointers to Rig's own members, so the window depends on them. window is
    // declared last, which means it is destroyed before them. loggerPath is read through the
    // lambda each time the window asks, not copied when make() runs.
    void make() {
        DBDialogEnv env;
        env.settings = &settings;
        env.language = &language;
        env.texts = &texts;
        env.clock = &SystemClock::instance();
        env.loggerPath = [this] { return loggerPath; };
        env.prompts = &prompts;
        window = std::make_unique<CDBDialog>(env);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A linear search over the shown names; returns -1 when the name is not listed.
    int rowOf(const QString& name) const {
        for (int r = 0; r < window->fileList()->rowCount(); ++r) {
            if (window->fileList()->rowName(r) == name) {
                return r;
            }
        }
        return -1;
    }
    // Returns false only if the session is still busy after kTimeout; a file that fails to open
    // still returns true once the session is idle.
    bool open(const QString& name) {
        window->OpenDatabaseFile(rowOf(name));
        return settle();
    }
    // qWaitFor keeps processing events while it polls, which lets the session's queued work finish
    // and clear busy().
    bool settle() {
        return QTest::qWaitFor([this] { return !window->session().busy(); }, kTimeout);
    }
    void select(const QString& name) { window->fileList()->selectRow(rowOf(name)); }
    // The matched text row of each message, in the order shown, with -1 for any unmatched one,
    // ready for an exact vector comparison.
    std::vector<int> shownRows() const {
        std::vector<int> rows;
        for (const Shown& s : prompts.messages) {
            rows.push_back(s.textRow);
        }
        return rows;
    }

    QTemporaryDir dir;
    CLanguage language;
    // texts is built from language, and prompts from texts, so the member order here is also the
    // order they must be built in.
    LanguageTexts texts{language};
    CAppSettings settings;
    ScriptedPrompts prompts{texts};
    QString loggerPath;
    // Empty until make(); every helper that uses window assumes make() has already run.
    std::unique_ptr<CDBDialog> window;
};

} // namespace

class ViewerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheLastDayWithItsEvents();
    void choosingAColumnDrawsItAndNoneRemovesIt();
    void presetChoicesAreDrawnOnOpening();
    void aLaterChoiceReplacesOneStillLoading();
    void emptyDaysShowNothingWithoutAMessage();
    void refreshTakesInRowsWrittenSinceOpening();
    void toolbarStates();
    void aFileThatCannotBeOpenedLeavesNoFile();
    // By QtTest's naming rule the _data slot supplies the rows, and gotoDialog runs once per row,
    // reading them with QFETCH.
    void gotoDialog_data();
    void gotoDialog();
    void gotoCommandMovesTheCursorOrSaysNotFound();
    void wheelOverAChooserChangesNothing();
    void enterAndEscapeDoNotClose();
    void deletingAnotherFileLeavesTheOpenOne();
    void deletingTheOpenFileClosesItFirst();
    void theLoggersFileIsNeitherDeletedNorCleared();
    void clearEmptiesTheFileAndLeavesNoFile();
    void backupAsksBeforeOverwriting();
    void colourChoiceIsSavedAndDrawn();
    void fileFilterInQtSyntax();
    void tipRowsStayInTheirBlock();
    void wideRangeIsSummarisedOnceWithAProgressWindow();
};

void ViewerWindowTest::opensOnTheLastDayWithItsEvents() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    // Before any file is open the title is already set and the From picker is disabled.
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Database KV-840"));
    QVERIFY(!rig.window->fromPicker()->isEnabled());
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));

    QVERIFY(rig.window->session().fileOpen());
    // The three record lines are the first row's time, the last row's time and the row count:
    // 10:00:00, then 14:00:10 on the next day, then 7.
    QCOMPARE(rig.window->recordLabel(0)->text(), QStringLiteral("03.05.2010 / 10:00:00"));
    QCOMPARE(rig.window->recordLabel(1)->text(), QStringLiteral("04.05.2010 / 14:00:10"));
    QCOMPARE(rig.window->recordLabel(2)->text(), QStringLiteral("7"));
    QVERIFY(rig.window->fromPicker()->isEnabled());
    // Both pickers start on the last day; their limits span from the first day of the file to the
    // last.
    QCOMPARE(rig.window->fromPicker()->date(), QDate(2010, 5, 4));
    QCOMPARE(rig.window->toPicker()->date(), QDate(2010, 5, 4));
    QCOMPARE(rig.window->fromPicker()->minimumDate(), QDate(2010, 5, 3));
    QCOMPARE(rig.window->toPicker()->maximumDate(), QDate(2010, 5, 4));
    // No series chosen yet; the graph spans the last day.
    for (int n = 0; n < kViewerSeriesCount; ++n) {
        QCOMPARE(rig.window->seriesChoice()->choice(n), 0);
        QCOMPARE(rig.window->graph()->series(n)->size(), size_t{0});
    }
    QCOMPARE(rig.window->graph()->model().timeStart(), ole(2010, 5, 4, 0, 0, 0));
    QCOMPARE(rig.window->graph()->model().timeEnd(), ole(2010, 5, 4, 23, 59, 59));
    // 0, 4, 6, 2, 0: the bits of 4 and 2 were raised and have ended.
    QCOMPARE(rig.window->errors().rowCount(), 2);
    // On the second day bit 4 rises at 08:00:10 and bit 2 at 08:00:20. Bit 4 clears at 14:00:00 (6
    // to 2) and bit 2 at 14:00:10 (2 to 0), so both rows end with active 0.
    for (const CListDataItem& item : rig.window->errors().rows()) {
        QCOMPARE(item.active, 0);
    }
    QCOMPARE(rig.window->errorView()->model().rowCount(), 2);
    QVERIFY(rig.prompts.messages.empty());
}

void ViewerWindowTest::choosingAColumnDrawsItAndNoneRemovesIt() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));

    // Chooser items: none, then the captions in table order with their column index.
    QComboBox* chooser = rig.window->seriesChoice()->chooser(2);
    // One "No" item followed by eight column captions; each item carries its column index as data,
    // and the tests choose by that index.
    QCOMPARE(chooser->count(), 9);
    QCOMPARE(chooser->itemText(0), QStringLiteral("No"));
    QCOMPARE(chooser->itemData(1).toInt(), column::kTemperature);
    QCOMPARE(chooser->itemData(5).toInt(), column::kSetpoint);

    chooser->setCurrentIndex(1); // temp1
    QVERIFY(rig.settle());
    const CUltraGraphDataArray* series = rig.window->graph()->series(2);
    // Five rows of 4 May and the drop to 0 before the 14:00 run.
    QCOMPARE(series->size(), size_t{7});
    QCOMPARE(series->sample(0).value, 20.0);
    QCOMPARE(series->sample(3).value, 0.0);
    QCOMPARE(series->sample(4).value, 0.0);
    QCOMPARE(series->sample(5).value, 30.0);

    // The same series pointer is used after this, so choosing "No" empties the graph's series
    // object rather than replacing it.
    chooser->setCurrentIndex(0);
    QVERIFY(rig.settle());
    QCOMPARE(series->size(), size_t{0});

    // Switching a series off hides it and keeps its points.
    chooser->setCurrentIndex(5); // sp1
    QVERIFY(rig.settle());
    // sp1 is temp1 + 100, so the first sample of the day is 20 + 100.
    QCOMPARE(series->sample(0).value, 120.0);
    // Turning the switch off disables that chooser and hides the series (visible 0) while its
    // seven points stay.
    rig.window->seriesChoice()->seriesSwitch(2)->setChecked(false);
    QVERIFY(!chooser->isEnabled());
    QCOMPARE(series->visible, 0);
    QCOMPARE(series->size(), size_t{7});
    QVERIFY(rig.prompts.messages.empty());
}

void ViewerWindowTest::presetChoicesAreDrawnOnOpening() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    // db_grp_series holds a chooser item index, not a column name; 99 lies past the nine items and
    // so falls back to 0.
    rig.settings.db_grp_series[0] = 5;  // sp1
    rig.settings.db_grp_series[2] = 1;  // temp1
    rig.settings.db_grp_series[3] = 99; // no such column: stays "No"
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));

    const int expected[kViewerSeriesCount] = {5, 0, 1, 0, 0};
    for (int n = 0; n < kViewerSeriesCount; ++n) {
        QCOMPARE(rig.window->seriesChoice()->choice(n), expected[n]);
    }
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{7});
    QCOMPARE(rig.window->graph()->series(0)->sample(0).value, 120.0);
    QCOMPARE(rig.window->graph()->series(2)->size(), size_t{7});
    QCOMPARE(rig.window->graph()->series(2)->sample(0).value, 20.0);
    QCOMPARE(rig.window->graph()->series(3)->size(), size_t{0});
    // The graph draws the session's points themselves, not a copy of them.
    QCOMPARE(rig.window->graph()->series(2)->points().data(),
             rig.window->session().loaded().series[2].points.vector().data());
    QCOMPARE(rig.window->errors().rowCount(), 2);
    QVERIFY(rig.window->fromPicker()->isEnabled());

    // A later choice works as without presets.
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(0);
    QVERIFY(rig.settle());
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{0});
    QVERIFY(rig.prompts.messages.empty());
}

void ViewerWindowTest::aLaterChoiceReplacesOneStillLoading() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    QComboBox* chooser = rig.window->seriesChoice()->chooser(0);
    // The answer to the first choice arrives after the user took it back.
    chooser->setCurrentIndex(1);
    chooser->setCurrentIndex(0);
    QVERIFY(rig.settle());
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{0});
    chooser->setCurrentIndex(1);
    // 120 can only come from sp1 (temp1 starts at 20), so the later choice won over the earlier
    // one.
    chooser->setCurrentIndex(5); // sp1
    QVERIFY(rig.settle());
    QCOMPARE(rig.window->graph()->series(0)->sample(0).value, 120.0);
}

void ViewerWindowTest::emptyDaysShowNothingWithoutAMessage() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), {}));
    QVERIFY(writeFile(rig.path("b.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    QVERIFY(rig.window->session().fileOpen());
    // An empty file opens with a count of 0, no events and no points; choosing a column draws
    // nothing and shows no message.
    QCOMPARE(rig.window->recordLabel(2)->text(), QStringLiteral("0"));
    QCOMPARE(rig.window->errors().rowCount(), 0);
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    QVERIFY(rig.settle());
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{0});

    // A day of a file with rows that holds none of them.
    QVERIFY(rig.open(QStringLiteral("b.mdb")));
    rig.window->fromPicker()->setDate(QDate(2010, 5, 3));
    rig.window->toPicker()->setDate(QDate(2010, 5, 3));
    // Moving the pickers changes the span shown, not the data.
    QCOMPARE(rig.window->graph()->model().timeStart(), ole(2010, 5, 3, 0, 0, 0));
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    QVERIFY(rig.settle());
    // The first day holds the two rows 5.0 and 6.0 from its single run, so there is no drop.
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{2});
    QCOMPARE(rig.window->errors().rowCount(), 2); // still the events of 4 May
    // From after To holds no row at all.
    rig.window->fromPicker()->setDate(QDate(2010, 5, 4));
    rig.window->runCommand(static_cast<int>(ViewerCommand::Refresh));
    QVERIFY(rig.settle());
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{0});
    QCOMPARE(rig.window->errors().rowCount(), 0);
    QVERIFY(rig.prompts.messages.empty());
}

void ViewerWindowTest::refreshTakesInRowsWrittenSinceOpening() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.window->fromPicker()->setDate(QDate(2010, 5, 3));
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    rig.window->seriesChoice()->chooser(4)->setCurrentIndex(5);
    QVERIFY(rig.settle());
    // Seven rows and a drop to 0 before each of the two later runs.
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{11});

    // Another connection appends a row of the next day, as the logger would.
    {
        const CLanguage language;
        const LanguageTexts texts(language);
        NoMessages messages;
        CMeasurementDB db(texts, messages);
        QVERIFY(db.SetPath(rig.path("KV840_db.mdb")));
        // Open(false) and OpenTable(false) open the file that already exists, unlike the create
        // calls in writeFile.
        QCOMPARE(db.Open(false), db::kOk);
        QCOMPARE(db.OpenTable(false), db::kOk);
        // Only four columns are written, with no Event, so this row does not start a new run.
        QCOMPARE(db.AddRow({QStringLiteral("Time"), QStringLiteral("temp1"), QStringLiteral("sp1"),
                            QStringLiteral("lumora_error")},
                           {ole(2010, 5, 5, 1, 0, 0), 40.0, 140.0, int64_t{8}}),
                 db::kOk);
    }
    rig.window->runCommand(static_cast<int>(ViewerCommand::Refresh));
    QVERIFY(rig.settle());
    QCOMPARE(rig.window->recordLabel(1)->text(), QStringLiteral("05.05.2010 / 01:00:00"));
    QCOMPARE(rig.window->recordLabel(2)->text(), QStringLiteral("8"));
    // Only the upper limit grows to the new day; the chosen days and the point counts stay the
    // same, because the new row lies outside To.
    QCOMPARE(rig.window->toPicker()->maximumDate(), QDate(2010, 5, 5));
    // The chosen days stay; both chosen series are read again for them.
    QCOMPARE(rig.window->fromPicker()->date(), QDate(2010, 5, 3));
    QCOMPARE(rig.window->toPicker()->date(), QDate(2010, 5, 4));
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{11});
    QCOMPARE(rig.window->graph()->series(4)->size(), size_t{11});
    // Series 4 was set to item 5 (sp1), so the first day's first sample is 5 + 100.
    QCOMPARE(rig.window->graph()->series(4)->sample(0).value, 105.0);
    QCOMPARE(rig.window->graph()->model().timeStart(), ole(2010, 5, 3, 0, 0, 0));
    // The new row's mask of 8 is on a day outside the chosen range, so the list keeps its two
    // events.
    QCOMPARE(rig.window->errors().rowCount(), 2);
    QVERIFY(rig.window->recordLabel(0)->isEnabled());
    QVERIFY(rig.prompts.messages.empty());
}

void ViewerWindowTest::toolbarStates() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    QVERIFY(writeFile(rig.path("other.mdb"), twoDays()));
    rig.make();
    // 159, 160, 168 and 169 need no file.
    const auto expectWithoutFile = [&rig] {
        // Walks every toolbar command from the first graph command to the last file command.
        for (int command = kFirstGraphCommand; command <= kLastFileCommand; ++command) {
            const bool expected =
                command == 159 || command == 160 || command == 168 || command == 169;
            QVERIFY2(rig.window->commandEnabled(command) == expected,
                     qPrintable(QString::number(command)));
        }
    };
    expectWithoutFile();
    // Each button shows its command's tool tip.
    const auto tip = [&rig](int command) {
        auto* action = rig.window->findChild<QAction*>(QStringLiteral("cmd%1").arg(command));
        return action != nullptr ? action->toolTip() : QString();
    };
    QCOMPARE(tip(159), QStringLiteral("Open the Preferences dialog graph."));
    QCOMPARE(tip(168), QStringLiteral("ON / OFF manual restriction of values."));
    QCOMPARE(tip(169), QStringLiteral("Open new file database."));
    QCOMPARE(tip(173), QStringLiteral("Delete database file."));
    // Once a file is open, every command in the range is enabled.
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    for (int command = kFirstGraphCommand; command <= kLastFileCommand; ++command) {
        QVERIFY2(rig.window->commandEnabled(command), qPrintable(QString::number(command)));
    }
    // Delete follows the selection: a click on a row enables it, each delete disables it.
    rig.select(QStringLiteral("KV840_db.mdb"));
    rig.window->fileList()->clearSelection();
    QVERIFY(!rig.window->commandEnabled(173));
    rig.select(QStringLiteral("other.mdb"));
    QVERIFY(rig.window->commandEnabled(173));
    // Even a delete the user declines disables the command again and leaves the file on disk.
    rig.prompts.confirmAnswer = false;
    rig.window->runCommand(173);
    QVERIFY(!rig.window->commandEnabled(173));
    QVERIFY(QFile::exists(rig.path("other.mdb")));
    // Deleting the open file: no file.
    rig.prompts.confirmAnswer = true;
    rig.select(QStringLiteral("KV840_db.mdb"));
    rig.window->runCommand(173);
    QVERIFY(rig.settle());
    expectWithoutFile();
}

void ViewerWindowTest::aFileThatCannotBeOpenedLeavesNoFile() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    {
        // 4096 bytes of 'x' make a file with the right extension that is not a database.
        QFile junk(rig.path("junk.mdb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    QVERIFY(rig.settle());
    // open() still succeeds here because it only waits for the session to go idle; the failure
    // shows in the state checked next.
    QVERIFY(rig.open(QStringLiteral("junk.mdb")));
    QVERIFY(!rig.window->session().fileOpen());
    QVERIFY(!rig.window->commandEnabled(170));
    QCOMPARE(rig.window->recordLabel(0)->text(), QString());
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{0});
    // Not a measurement log, and left as it was.
    QTRY_COMPARE(rig.shownRows(), std::vector<int>{416});
    QVERIFY(rig.prompts.messages[0].text.contains(QStringLiteral("file is not a database")));
    QFile junk(rig.path("junk.mdb"));
    QVERIFY(junk.open(QIODevice::ReadOnly));
    // Failing to open must not rewrite the file.
    QCOMPARE(junk.readAll(), QByteArray(4096, 'x'));
}

void ViewerWindowTest::gotoDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QDateTime>("chosen");
    // Only a full day.month.year time with seconds is accepted. A missing seconds field, month 13,
    // a year before 1970 and an empty field are all refused.
    QTest::newRow("full") << QStringLiteral("4.5.2010 22:15:43") << true
                          << QDateTime(QDate(2010, 5, 4), QTime(22, 15, 43));
    QTest::newRow("no seconds") << QStringLiteral("4.5.2010 22:15") << false << QDateTime();
    QTest::newRow("month 13") << QStringLiteral("4.13.2010 10:00:00") << false << QDateTime();
    QTest::newRow("year 1969") << QStringLiteral("1.1.1969 00:00:00") << false << QDateTime();
    QTest::newRow("empty") << QString() << false << QDateTime();
}

void ViewerWindowTest::gotoDialog() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QDateTime, chosen);
    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    LanguageTexts texts(language);
    ScriptedPrompts prompts(texts);
    CGotoDlg dialog(texts, QDateTime(QDate(2010, 4, 21), QTime(22, 5, 3)), prompts);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Go to..."));
    // The field starts from the given time with the day and month unpadded and the time of day in
    // two-digit fields.
    QCOMPARE(dialog.field()->text(), QStringLiteral("21.4.2010 22:05:03"));
    dialog.show();
    dialog.field()->setText(typed);
    dialog.goButton()->click();
    // A refused input leaves the dialog open. Only non-empty refusals show the single "Incorrect
    // input." error.
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    if (accepted) {
        QCOMPARE(dialog.chosenTime(), chosen);
        QVERIFY(prompts.messages.empty());
    } else if (typed.isEmpty()) {
        QVERIFY(prompts.messages.empty());
    } else {
        QCOMPARE(prompts.messages.size(), size_t{1});
        QCOMPARE(prompts.messages[0].text, QStringLiteral("Incorrect input."));
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Error"));
    }
}

void ViewerWindowTest::gotoCommandMovesTheCursorOrSaysNotFound() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    rig.window->show();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    QVERIFY(rig.settle());
    // What is viewed is the chosen day, and narrows with the graph's zoom.
    QTRY_VERIFY(rig.window->graph()->renderCount() > 0);
    const ViewerDateRange span = rig.window->session().span();
    const ViewerDateRange whole = rig.window->session().visibleRange();
    // The unzoomed visible range equals the session's span to within 1e-9 day.
    QVERIFY(qAbs(whole.from - span.from) < 1e-9 && qAbs(whole.to - span.to) < 1e-9);
    rig.window->runCommand(static_cast<int>(ViewerCommand::ZoomIn));
    const ViewerDateRange zoomed = rig.window->session().visibleRange();
    QVERIFY(zoomed.from > whole.from && zoomed.to < whole.to);
    rig.window->runCommand(static_cast<int>(ViewerCommand::ZoomReset));
    // A double-click on an event goes to the moment it was raised.
    QVERIFY(!rig.window->graph()->model().cursorShown());
    kv840::EventListView* events = rig.window->errorView();
    // The signal is emitted directly, so no real mouse input is needed; the cursor must then be
    // shown.
    emit events->doubleClicked(events->model().index(1, 0));
    QVERIFY(rig.window->graph()->model().cursorShown());
    // Within a pixel of the day's width.
    QVERIFY(qAbs(rig.window->graph()->model().readout().time - ole(2010, 5, 4, 8, 0, 10)) < 0.002);
    rig.window->runCommand(static_cast<int>(ViewerCommand::Cursor));
    QVERIFY(!rig.window->graph()->model().cursorShown());

    rig.prompts.gotoAnswer = QDateTime(QDate(2010, 5, 4), QTime(12, 0, 0));
    rig.window->runCommand(static_cast<int>(ViewerCommand::GoTo));
    // The go-to dialog opens at the start of the shown day, not at the cursor.
    QCOMPARE(rig.prompts.gotoInitial, QDateTime(QDate(2010, 5, 4), QTime(0, 0, 0)));
    QVERIFY(rig.window->graph()->model().cursorShown());
    QVERIFY(rig.prompts.messages.empty());
    // A time on the day after the last record is not found, giving exactly one message, matched to
    // row 171.
    rig.prompts.gotoAnswer = QDateTime(QDate(2010, 5, 5), QTime(12, 0, 0));
    rig.window->runCommand(static_cast<int>(ViewerCommand::GoTo));
    QCOMPARE(rig.shownRows(), std::vector<int>{171});
}

void ViewerWindowTest::wheelOverAChooserChangesNothing() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    rig.window->show();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    QComboBox* chooser = rig.window->seriesChoice()->chooser(1);
    chooser->setFocus();
    // Three wheel notches of ±120 each are sent straight to the focused chooser.
    for (int delta : {-120, 120, -120}) {
        const QPointF at(chooser->width() / 2.0, chooser->height() / 2.0);
        QWheelEvent wheel(at, chooser->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chooser, &wheel);
    }
    // The choice stays "No" and no load is started.
    QCOMPARE(chooser->currentIndex(), 0);
    QVERIFY(!rig.window->session().busy());
}

void ViewerWindowTest::enterAndEscapeDoNotClose() {
    Rig rig;
    rig.make();
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    // Focus is put on a colour button so the keys reach a button inside the window.
    rig.window->seriesChoice()->colourButton(0)->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // After each of Return, Enter and Escape the window must still be showing.
        QTest::keyClick(rig.window.get(), static_cast<Qt::Key>(key));
        QVERIFY(rig.window->isVisible());
    }
    QCOMPARE(rig.window->result(), 0);
}

void ViewerWindowTest::deletingAnotherFileLeavesTheOpenOne() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    QVERIFY(writeFile(rig.path("old.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    QVERIFY(rig.settle());
    rig.select(QStringLiteral("old.mdb"));
    rig.window->runCommand(173);
    QVERIFY(rig.settle());
    // Default confirmAnswer is true, so one confirmation lets the delete go ahead.
    QCOMPARE(rig.prompts.confirmations, 1);
    QVERIFY(!QFile::exists(rig.path("old.mdb")));
    QCOMPARE(rig.rowOf(QStringLiteral("old.mdb")), -1);
    // A single message, matched to row 59, while the open file keeps its seven points and two
    // events.
    QCOMPARE(rig.shownRows(), std::vector<int>{59});
    QVERIFY(rig.window->session().fileOpen());
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{7});
    QCOMPARE(rig.window->errors().rowCount(), 2);

    // A file that vanished meanwhile only loses its row.
    QVERIFY(writeFile(rig.path("gone.mdb"), {}));
    // Lists the directory again so that gone.mdb, written after make(), gets a row.
    QVERIFY(rig.window->ListDatabaseFiles(rig.path("KV840_db.mdb")));
    QVERIFY(QFile::remove(rig.path("gone.mdb")));
    rig.select(QStringLiteral("gone.mdb"));
    rig.window->runCommand(173);
    QVERIFY(rig.settle());
    QCOMPARE(rig.rowOf(QStringLiteral("gone.mdb")), -1);
    // The vanished file's row goes away without adding a message; the only one is still the
    // earlier row-59 message.
    QCOMPARE(rig.prompts.messages.size(), size_t{1});
}

void ViewerWindowTest::deletingTheOpenFileClosesItFirst() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1);
    QVERIFY(rig.settle());
    rig.select(QStringLiteral("KV840_db.mdb"));
    rig.window->runCommand(173);
    QVERIFY(rig.settle());
    QVERIFY(!rig.window->session().fileOpen());
    QVERIFY(!QFile::exists(rig.path("KV840_db.mdb")));
    // With its only file deleted the list is empty, the view is cleared and choice 0 is back to
    // "No".
    QCOMPARE(rig.window->fileList()->rowCount(), 0);
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{0});
    QCOMPARE(rig.window->errors().rowCount(), 0);
    QCOMPARE(rig.window->seriesChoice()->choice(0), 0);
    QCOMPARE(rig.shownRows(), std::vector<int>{59});
}

void ViewerWindowTest::theLoggersFileIsNeitherDeletedNorCleared() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.loggerPath = rig.path("KV840_db.mdb");
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.select(QStringLiteral("KV840_db.mdb"));
    // Both commands are refused when the loggerPath lambda returns the open file's path.
    rig.window->runCommand(173);
    rig.window->runCommand(static_cast<int>(ViewerCommand::Clear));
    QVERIFY(rig.settle());
    // Refused before the confirmation word is even asked for, each with its own reason.
    QCOMPARE(rig.prompts.confirmations, 0);
    // The messages come in command order: delete first, matched to row 58 with an error icon, then
    // clear, matched to row 422; both name the file's path.
    QCOMPARE(rig.shownRows(), (std::vector<int>{58, 422}));
    QVERIFY(rig.prompts.messages[1].text.contains(rig.path("KV840_db.mdb")));
    QCOMPARE(rig.prompts.messages[0].icon, MessageIcon::Error);
    QVERIFY(rig.prompts.messages[0].text.contains(rig.path("KV840_db.mdb")));
    QVERIFY(QFile::exists(rig.path("KV840_db.mdb")));
    QVERIFY(rig.window->session().fileOpen());
    QCOMPARE(rig.window->recordLabel(2)->text(), QStringLiteral("7"));
}

void ViewerWindowTest::clearEmptiesTheFileAndLeavesNoFile() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    // A declined clear keeps the file open.
    rig.prompts.confirmAnswer = false;
    rig.window->runCommand(static_cast<int>(ViewerCommand::Clear));
    QVERIFY(rig.settle());
    QVERIFY(rig.window->session().fileOpen());
    rig.prompts.confirmAnswer = true;
    rig.window->runCommand(static_cast<int>(ViewerCommand::Clear));
    QVERIFY(rig.settle());
    // An accepted clear closes the file, but the file stays on disk and reopens with 0 rows.
    QVERIFY(!rig.window->session().fileOpen());
    QCOMPARE(rig.window->recordLabel(2)->text(), QString());
    // The error list and the toolbar stay as they were.
    QCOMPARE(rig.window->errors().rowCount(), 2);
    QVERIFY(rig.window->commandEnabled(172));
    QVERIFY(QFile::exists(rig.path("KV840_db.mdb")));
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    QCOMPARE(rig.window->recordLabel(2)->text(), QStringLiteral("0"));
    QVERIFY(rig.prompts.messages.empty());
}

void ViewerWindowTest::backupAsksBeforeOverwriting() {
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    // The name joins the first and last record days without padding, 3.5.2010 then 4.5.2010,
    // inside "KV840(...)".
    const QString target = rig.path("KV840(352010-452010).mdb");
    rig.window->runCommand(static_cast<int>(ViewerCommand::Backup));
    QVERIFY(rig.settle());
    // The first backup asks nothing, shows one message matched to row 57 that names the target,
    // and lists the copy.
    QVERIFY(rig.prompts.questions.empty());
    QCOMPARE(rig.shownRows(), std::vector<int>{57});
    QVERIFY(rig.prompts.messages[0].text.contains(target));
    QVERIFY(QFile::exists(target));
    QVERIFY(rig.rowOf(QStringLiteral("KV840(352010-452010).mdb")) >= 0);

    // The second time it asks; No leaves the first copy alone.
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadWrite));
    // The marker shows whether a later backup overwrote the copy.
    copy.write("marker");
    copy.close();
    rig.window->runCommand(static_cast<int>(ViewerCommand::Backup));
    QVERIFY(rig.settle());
    // The second backup asks one question naming the target; the default No adds no message and
    // keeps the marker.
    QCOMPARE(rig.prompts.questions.size(), size_t{1});
    QVERIFY(rig.prompts.questions[0].contains(target));
    QCOMPARE(rig.prompts.messages.size(), size_t{1});
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.read(6), QByteArray("marker"));
    copy.close();
    // Yes replaces it with a database that opens.
    rig.prompts.answers = {kv840::PromptAnswer::Yes};
    rig.window->runCommand(static_cast<int>(ViewerCommand::Backup));
    QVERIFY(rig.settle());
    QCOMPARE(rig.shownRows(), (std::vector<int>{57, 57}));
    QVERIFY(rig.open(QStringLiteral("KV840(352010-452010).mdb")));
    QCOMPARE(rig.window->recordLabel(2)->text(), QStringLiteral("7"));
}

void ViewerWindowTest::colourChoiceIsSavedAndDrawn() {
    Rig rig;
    rig.make();
    // Reset to 0 so the test can see that choosing a colour sets it.
    rig.settings.m_bModified = 0;
    constexpr int32_t kRed = 0x0000FF;
    // Button 3 writes db_grp_color_4, marks the settings modified and recolours series 3.
    emit rig.window->seriesChoice()->colourButton(3)->colourChosen(kRed);
    QCOMPARE(rig.settings.db_grp_color_4, kRed);
    QCOMPARE(rig.settings.m_bModified, 1);
    QCOMPARE(rig.window->graph()->series(3)->colour, static_cast<uint32_t>(kRed));
    // After the graph settings the series take the record's colours again.
    rig.settings.db_grp_color_1 = 0x00FF00;
    rig.window->runCommand(static_cast<int>(ViewerCommand::GraphSettings));
    QCOMPARE(rig.prompts.graphSettingsRuns, 1);
    QCOMPARE(rig.window->graph()->series(0)->colour, uint32_t{0x00FF00});
    QCOMPARE(rig.window->seriesChoice()->colourButton(0)->colour(), 0x00FF00);
}

void ViewerWindowTest::fileFilterInQtSyntax() {
    // The pipe-separated name and pattern pairs become ";;"-separated entries, "*.*" becomes "*",
    // and the closing "||" is dropped.
    QCOMPARE(qtFileFilter(QStringLiteral("File database (*.mdb)|*.mdb|All files (*.*)|*.*||")),
             QStringLiteral("File database (*.mdb);;All files (*)"));
    Rig rig;
    QVERIFY(writeFile(rig.path("KV840_db.mdb"), twoDays()));
    QDir(rig.dir.path()).mkdir(QStringLiteral("sub"));
    QVERIFY(writeFile(rig.path("sub/x.mdb"), {}));
    rig.make();
    QVERIFY(rig.open(QStringLiteral("KV840_db.mdb")));
    rig.prompts.chosenFile = rig.path("sub/x.mdb");
    rig.window->runCommand(169);
    QCOMPARE(rig.prompts.lastFilter, QStringLiteral("File database (*.mdb);;All files (*)"));
    // The chosen file's directory, with a trailing '/', replaces the listed directory; it holds
    // the one file.
    QCOMPARE(rig.window->listDirectory(), rig.path("sub") + u'/');
    QCOMPARE(rig.window->fileList()->rowCount(), 1);
    // The open file stays open, its lines are emptied.
    QVERIFY(rig.window->session().fileOpen());
    QCOMPARE(rig.window->recordLabel(0)->text(), QString());
    // A directory without database files changes nothing.
    QDir(rig.dir.path()).mkdir(QStringLiteral("none"));
    // The chosen directory has no database files, so the listing and its one row stay as they
    // were.
    rig.prompts.chosenFile = rig.path("none/KV840_db.mdb");
    rig.window->runCommand(169);
    QCOMPARE(rig.window->listDirectory(), rig.path("sub") + u'/');
    QCOMPARE(rig.window->fileList()->rowCount(), 1);
}

// Every command has its own tool tip from the tips' block; a command outside
// the toolbar has none, rather than whatever row follows the block (187 is a
// column caption).
void ViewerWindowTest::tipRowsStayInTheirBlock() {
    QSet<int> rows;
    for (int command = kFirstGraphCommand; command <= kLastFileCommand; ++command) {
        // Every command's tip row must lie within the tips' block.
        const int tipRow = commandTipRow(command);
        QVERIFY2(tipRow >= kv840::row::kViewerTipGraphSettings &&
                     tipRow <= kv840::row::kViewerTipDelete,
                 qPrintable(QString::number(command)));
        rows.insert(tipRow);
    }
    // As many distinct rows as commands means no two commands share a tip.
    QCOMPARE(rows.size(), kLastFileCommand - kFirstGraphCommand + 1);
    QCOMPARE(commandTipRow(static_cast<int>(ViewerCommand::ZoomArea)),
             kv840::row::kViewerTipZoomArea);
    QCOMPARE(commandTipRow(kFirstGraphCommand - 1), -1);
    QCOMPARE(commandTipRow(kLastFileCommand + 1), -1);
    // Row -1 gives empty text, so a command outside the toolbar shows no tip.
    QVERIFY(lang().text(commandTipRow(kLastFileCommand + 1)).isEmpty());
}

void ViewerWindowTest::wideRangeIsSummarisedOnceWithAProgressWindow() {
    QTemporaryDir cacheHome;
    QVERIFY(cacheHome.isValid());
    // The cache is sent to a temporary XDG_CACHE_HOME; the scope guard puts the old value back, or
    // unsets it, even when a check returns early.
    const QByteArray oldCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    const auto restore = qScopeGuard([&] {
        if (oldCacheHome.isNull()) {
            qunsetenv("XDG_CACHE_HOME");
        } else {
            qputenv("XDG_CACHE_HOME", oldCacheHome);
        }
    });
    // 24 days at one row every five seconds: far more rows than the graph has columns.
    constexpr int kRows = 414720;
    Rig rig;
    const QString name = QStringLiteral("KV840_db.mdb");
    QVERIFY(writeLongFile(rig.path("KV840_db.mdb"), kRows, 5));
    const QByteArray before = bytesOf(rig.path("KV840_db.mdb"));
    rig.make();
    // A fixed window size fixes the plot width, and the point bound below is computed from it.
    rig.window->resize(1000, 700);
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));

    // Connections made with this context end when it goes out of scope, so the lambdas never
    // outlive the locals they capture.
    QObject context;
    std::vector<bool> endings;
    int progressShown = 0;
    bool cancel = true;
    connect(&rig.window->session(), &ViewerSession::cacheProgress, &context, [&] {
        // One progress window: the load's, with a Cancel button while the cache is built.
        const QList<ProgressWindow*> windows = rig.window->findChildren<ProgressWindow*>();
        QCOMPARE(windows.size(), 1);
        ProgressWindow* progress = windows.front();
        if (!progress->isVisible()) {
            return;
        }
        ++progressShown;
        QVERIFY(progress->text().startsWith(rig.texts.text(row::kViewerBuildingSummaries)));
        QVERIFY(progress->cancelAllowed());
        // std::exchange returns true once and then leaves false, so only the first visible
        // progress clicks Cancel.
        if (std::exchange(cancel, false)) {
            QPushButton* button = progress->findChild<QPushButton*>();
            QVERIFY(button != nullptr);
            QCOMPARE(button->text(), rig.texts.text(row::kAnswerCancel));
            button->click();
        }
    });
    connect(&rig.window->session(), &ViewerSession::cacheBuildEnded, &context,
            [&](bool built) { endings.push_back(built); });
    const auto chooseEveryDay = [&] {
        QVERIFY(rig.open(name));
        // From is set to the earliest day, so the span covers all 24 days.
        rig.window->fromPicker()->setDate(rig.window->fromPicker()->minimumDate());
        rig.window->seriesChoice()->chooser(0)->setCurrentIndex(1); // temp1
        QVERIFY(rig.settle());
    };

    // Stopped: the days are read row by row, as they always were.
    chooseEveryDay();
    QCOMPARE(endings, std::vector<bool>{false});
    QVERIFY(progressShown > 0);
    QVERIFY(rig.window->findChild<ProgressWindow*>() == nullptr);
    // With the build cancelled, every row is drawn; no row carries a start event, so there are no
    // drop points and the size is exactly kRows.
    QCOMPARE(rig.window->graph()->series(0)->size(), size_t{kRows});
    QVERIFY(!rig.window->session().viewBounded());

    // Opened again, the file is summarised to the end and drawn at the graph's columns.
    chooseEveryDay();
    QCOMPARE(endings, (std::vector<bool>{false, true}));
    QVERIFY(rig.window->findChild<ProgressWindow*>() == nullptr);
    QVERIFY(rig.window->session().viewBounded());
    const CUltraGraphDataArray* series = rig.window->graph()->series(0);
    const int columns = rig.window->graph()->model().plotArea().width() + 1;
    QVERIFY(series->size() > 100);
    // At most four points per column plus two; with a plot 899 pixels wide, columns is 900 and the
    // bound is 3602.
    QVERIFY(series->size() <= size_t(4 * columns + 2));

    // Zoomed in, the part in view is read again at the new scale.
    rig.window->runCommand(static_cast<int>(ViewerCommand::ZoomIn));
    const auto inView = [&] {
        // Column 0 takes the pixel before the window's first time.
        const GraphSpan shown = rig.window->graph()->model().visibleSpan();
        // pixel is the time one column covers; the first and last samples are left out of the
        // check.
        const double pixel = (shown.end - shown.begin) / columns;
        return series->size() > 2 && series->sample(1).time >= shown.begin - pixel &&
               series->sample(series->size() - 2).time <= shown.end;
    };
    QVERIFY(rig.window->graph()->model().view().zoomed());
    QVERIFY(QTest::qWaitFor(inView, kTimeout));
    QVERIFY(rig.settle());
    // Zooming reuses the summaries already built, so no third build ends.
    QCOMPARE(endings.size(), size_t{2});
    // Building and reading the summaries leaves the database file itself unchanged.
    QCOMPARE(bytesOf(rig.path("KV840_db.mdb")), before);
    QVERIFY(rig.prompts.messages.empty());
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order; the
// .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ViewerWindowTest)
#include "viewer_window_test.moc"
