// The viewer's export commands through its window on the offscreen platform, the
// dialogs answered by a fake: the CSV holds the rows the graph shows with the
// chosen columns, a cancelled export leaves no file (and an earlier one as it
// was), and the graph commands write a PNG, an SVG and a PDF.
#include "app_settings.h"
#include "clock.h"
#include "csv_export.h"
#include "db_connection.h"
#include "db_dialog.h"
#include "dlg_toolbar.h"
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
#include "viewer_export.h"
#include "viewer_prompts.h"
#include "viewer_session.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace kv840;

namespace {

// Thirty seconds, in the milliseconds QTest::qWaitFor takes, for each wait on a load or an export.
constexpr int kTimeout = 30000;

// Answers the save and print dialogs from the test; the other choosers are
// never reached here.
class ExportPrompts final : public kv840::test::RecordingPrompts<ViewerPrompts> {
public:
    bool confirm(QWidget*, const TextSource&) override { return false; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&,
                       const QString&) override {
        return {};
    }
    std::optional<QDateTime> chooseTime(QWidget*, const TextSource&, const DialogColours&,
                                        const QDateTime&) override {
        return std::nullopt;
    }
    // Does nothing, so the settings stay as the test set them.
    void editGraphSettings(QWidget*, CAppSettings&, const CLanguage&) override {}

    // Counts the calls and keeps the last filter, directory, proposed name and suffix, so a test
    // can check what the viewer offered. It answers with saveAnswer.
    QString chooseSaveFile(QWidget*, const QString& filter, const QString& directory,
                           const QString& name, const QString& suffix) override {
        ++saveDialogs;
        lastFilter = filter;
        lastDirectory = directory;
        lastName = name;
        lastSuffix = suffix;
        return saveAnswer;
    }
    // An empty pdfAnswer makes the dialog report a cancel. Otherwise the printer is switched to
    // PDF output at that path, so the printout becomes a file the test can read.
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        if (pdfAnswer.isEmpty()) {
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfAnswer);
        return true;
    }

    // The messages shown, newest last.
    QStringList messageTexts() const {
        // Collects the text of each recorded prompt, in the order they were asked.
        QStringList texts;
        for (const Prompt& prompt : asked) {
            texts << prompt.text;
        }
        return texts;
    }

    // The path the save dialog returns; tests set it before each export or save command.
    QString saveAnswer;
    QString pdfAnswer;
    int saveDialogs = 0;
    int printDialogs = 0;
    QString lastFilter;
    QString lastDirectory;
    QString lastName;
    QString lastSuffix;
};

// Drops every database message, so the writers below run without a window.
class NoMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage&) override {}
};

// Turns a local date and time into the OLE date value the Time column holds, through toOleDate.
double ole(int year, int month, int day, int hour, int minute, int second) {
    return toOleDate({year, month, day, hour, minute, second});
}

// Two days: one run on 3 May, two on 4 May (08:00 and 14:00). temp1 = t,
// sp1 = t + 100, the event mask goes 0, 4, 6, 2, 0 on 4 May.
bool writeTwoDays(const QString& path) {
    // Creates the log file and its table, then adds the rows one by one. It returns false at the
    // first step that fails.
    const CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    if (!db.SetPath(path) || db.Open(true) != db::kOk || db.OpenTable(true) != db::kOk) {
        return false;
    }
    struct Row {
        double time;
        bool start;
        double temp1;
        int64_t events;
    };
    // Two rows on 3 May and five on 4 May, so the whole of 4 May gives five CSV data lines and its
    // afternoon run gives two.
    const Row rows[] = {
        {ole(2010, 5, 3, 10, 0, 0), true, 5.0, 0},    {ole(2010, 5, 3, 10, 0, 10), false, 6.0, 0},
        {ole(2010, 5, 4, 8, 0, 0), true, 20.0, 0},    {ole(2010, 5, 4, 8, 0, 10), false, 21.5, 4},
        {ole(2010, 5, 4, 8, 0, 20), false, 22.0, 6},  {ole(2010, 5, 4, 14, 0, 0), true, 30.0, 2},
        {ole(2010, 5, 4, 14, 0, 10), false, 31.0, 0},
    };
    const QStringList names{QStringLiteral("Time"), QStringLiteral("Event"),
                            QStringLiteral("temp1"), QStringLiteral("sp1"),
                            QStringLiteral("lumora_error")};
    for (const Row& r : rows) {
        // Run starts carry "EVENT_START" in Event; every other row leaves it null.
        const DBValue event = r.start ? DBValue(QStringLiteral("EVENT_START")) : DBValue();
        // Values go in the order of names: Time, Event, temp1, sp1 = temp1 + 100, and the event
        // mask into lumora_error.
        if (db.AddRow(names, {r.time, event, r.temp1, r.temp1 + 100.0, r.events}) != db::kOk) {
            return false;
        }
    }
    // Closed, so the window opens the finished file afresh.
    db.Close();
    return true;
}

// `count` rows a second apart from midnight of 4 May 2010, in one statement:
// enough that an export is still under way when the test cancels it.
bool writeLongDay(const QString& path, int count) {
    {
        const CLanguage language;
        const LanguageTexts texts(language);
        NoMessages messages;
        CMeasurementDB db(texts, messages);
        if (!db.SetPath(path) || db.Open(true) != db::kOk || db.OpenTable(true) != db::kOk) {
            return false;
        }
        db.Close();
    }
    DBConnection connection;
    if (!connection.open(path)) {
        return false;
    }
    // The recursive query counts i from 0 to count − 1. Each row gets Time = midnight + i/86400
    // (one second apart), temp1 = i % 50 and mask 0. With count 80000 the last row, i = 79999,
    // falls at 22:13:19 on 4 May.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
        std::to_string(count) + ") INSERT INTO KV840_table (Time, temp1, lumora_error) SELECT " +
        std::to_string(ole(2010, 5, 4, 0, 0, 0)) + " + i / 86400.0, i % 50, 0 FROM n";
    return connection.execute(sql);
}

// Returns the file as UTF-8 text, or an empty string when it cannot be opened.
QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One viewer window with its own settings, language, texts and prompts. The new-file path is set
// to the path the tests write their logs to.
struct Rig {
    Rig() {
        language.chooseLanguage(kLanguageEnglish);
        settings.setDefaults();
        settings.db_new_path = dir.filePath(QStringLiteral("KV840_db.mdb"));
    }
    // Pass false to keep the window hidden, as csvOfAGraphNeverShownHoldsTheChosenDays needs.
    void make(bool shown = true) {
        DBDialogEnv env;
        env.settings = &settings;
        env.language = &language;
        env.texts = &texts;
        env.clock = &SystemClock::instance();
        env.prompts = &prompts;
        window = std::make_unique<CDBDialog>(env);
        // The graph lays itself out when it is shown: what it shows is what is exported.
        if (shown) {
            window->show();
        }
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool open() {
        // Opens the log, then waits for the session's load. It is false if that load is still busy
        // after kTimeout.
        window->OpenDatabaseFile(0);
        return settle();
    }
    bool settle() {
        return QTest::qWaitFor([this] { return !window->session().busy(); }, kTimeout);
    }
    bool choose(int series, int item) {
        // Picks item `item` in series chooser `series`, then waits for the load that the change
        // starts.
        window->seriesChoice()->chooser(series)->setCurrentIndex(item);
        return settle();
    }
    bool exported() {
        // True once the exporter is idle, or false after kTimeout.
        return QTest::qWaitFor([this] { return !window->exporter().busy(); }, kTimeout);
    }
    // The message text of `textRow` up to its first "%s".
    QString head(int textRow) const {
        // Everything before the first "%s"; a row "A %s B" gives "A ". This lets a test match a
        // message whose filled-in part varies.
        return texts.text(textRow).section(QLatin1String("%s"), 0, 0);
    }
    QStringList dataLines(const QString& csv) const {
        // Splits on CRLF, drops empty lines and removes the header, leaving one entry per exported
        // row.
        QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) {
            lines.removeFirst();
        }
        return lines;
    }

    // Declared first, so the directory and its files outlive the window when Rig is destroyed.
    QTemporaryDir dir;
    CLanguage language;
    // Built from language, so language must be declared above it.
    LanguageTexts texts{language};
    CAppSettings settings;
    ExportPrompts prompts;
    std::unique_ptr<CDBDialog> window;
};

// What the exporter itself writes for `request` from the log at `path`.
QString exporterText(const QString& path, const CsvExportRequest& request, const QString& target) {
    // Builds the expected CSV by calling exportCsvFile directly on a read-only open of the log. It
    // returns "(export failed)" if any step falls short of Done.
    const CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    if (!db.SetPath(path, DBAccess::Reading) || db.Open(false) != db::kOk ||
        db.OpenTable(false) != db::kOk ||
        exportCsvFile(db, request, target).status != CsvExportStatus::Done) {
        return QStringLiteral("(export failed)");
    }
    return fileText(target);
}

} // namespace

// Each slot builds its own Rig and log.
class ViewerExportTest : public QObject {
    Q_OBJECT

private slots:
    void commandsNeedAFileAndSitBesideTheFileCommands();
    void csvHoldsTheRowsShownWithTheChosenColumns();
    void csvOfAGraphNeverShownHoldsTheChosenDays();
    void cancelledCsvLeavesNoFile();
    void graphCommandsWritePngSvgAndPdf();
};

void ViewerExportTest::commandsNeedAFileAndSitBesideTheFileCommands() {
    Rig rig;
    QVERIFY(writeTwoDays(rig.path("KV840_db.mdb")));
    rig.make();
    // Before a file is open, every export command must be disabled, and running it must open no
    // dialog.
    for (int command = kFirstExportCommand; command <= kLastExportCommand; ++command) {
        QVERIFY2(!rig.window->commandEnabled(command), qPrintable(QString::number(command)));
        rig.window->runCommand(command);
    }
    QCOMPARE(rig.prompts.saveDialogs + rig.prompts.printDialogs, 0);

    QVERIFY(rig.open());
    // Each export command paired with the text row of its tooltip.
    const std::pair<int, int> tips[] = {
        {180, row::kCsvExport}, {181, row::kViewerTipSaveGraph}, {182, row::kViewerTipPrintGraph}};
    for (const auto& [command, tipRow] : tips) {
        QVERIFY2(rig.window->commandEnabled(command), qPrintable(QString::number(command)));
        auto* action = rig.window->findChild<QAction*>(QStringLiteral("cmd%1").arg(command));
        QVERIFY(action != nullptr);
        QCOMPARE(action->toolTip(), rig.texts.text(tipRow));
        QVERIFY(!action->icon().isNull());
    }
    // Inside the database group, after the file commands' buttons and clear of the series.
    auto* tools = rig.window->findChild<CDlgToolBar*>(QStringLiteral("exportTools"));
    auto* files = rig.window->findChild<CDlgToolBar*>(QStringLiteral("ctl10004"));
    auto* group = rig.window->findChild<QGroupBox*>(QStringLiteral("ctl1110"));
    QVERIFY(tools != nullptr && files != nullptr && group != nullptr);
    QVERIFY(tools->isVisible());
    // The export buttons start to the right of the file commands' buttons, inside the database
    // group and clear of the series choice.
    QVERIFY(tools->x() >= files->x() + files->buttonsSize().width());
    QVERIFY(group->geometry().contains(QRect(tools->pos(), tools->buttonsSize())));
    QVERIFY(!tools->geometry().intersects(rig.window->seriesChoice()->geometry()));
}

void ViewerExportTest::csvHoldsTheRowsShownWithTheChosenColumns() {
    Rig rig;
    QVERIFY(writeTwoDays(rig.path("KV840_db.mdb")));
    rig.make();
    QVERIFY(rig.open());
    // temp1 twice and sp1: each column once, in series order, then the event mask.
    QVERIFY(rig.choose(0, 1));
    QVERIFY(rig.choose(1, 5));
    QVERIFY(rig.choose(3, 1));

    rig.prompts.saveAnswer = rig.path("day.csv");
    QSignalSpy ended(&rig.window->exporter(), &ViewerExport::csvExportEnded);
    rig.window->runCommand(static_cast<int>(ViewerCommand::ExportCsv));
    // Busy straight after the command, so the export runs while the event loop goes on; exported()
    // waits for it.
    QVERIFY(rig.window->exporter().busy());
    QVERIFY(rig.exported());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(rig.prompts.lastFilter, rig.texts.text(row::kCsvFileFilter));
    // The proposed name is the log's name with a csv suffix.
    QCOMPARE(rig.prompts.lastName, rig.path("KV840_db.csv"));
    QCOMPARE(rig.prompts.lastSuffix, QStringLiteral("csv"));

    // The whole of 4 May, as the unzoomed graph shows it.
    const QString csv = fileText(rig.path("day.csv"));
    // The whole of 4 May in seconds, with temperature, setpoint and event columns. The window's
    // file must equal what the exporter writes for this request.
    const CsvExportRequest day{
        csvSecondsRange(LocalDateTime{2010, 5, 4, 0, 0, 0}, LocalDateTime{2010, 5, 4, 23, 59, 59}),
        {column::kTemperature, column::kSetpoint, column::kProgramEvents}};
    QCOMPARE(csv, exporterText(rig.path("KV840_db.mdb"), day, rig.path("expected.csv")));
    QVERIFY(csv.startsWith(QStringLiteral("Time,Time_display,temp1,sp1,lumora_error\r\n")));
    const QStringList rows = rig.dataLines(csv);
    QCOMPARE(rows.size(), 5);
    // Row 1 of 4 May is 08:00:10 with temp1 21.5.
    QVERIFY(rows[1].startsWith(QStringLiteral("2010-05-04T08:00:10,04.05.2010 / 08:00:10,21.5,")));
    const QStringList shown = rig.prompts.messageTexts();
    QCOMPARE(shown.size(), 1);
    // The done message's head followed by the row count, 5.
    QVERIFY(shown.last().startsWith(rig.head(row::kCsvExportDone) + u'5'));
    QVERIFY(!rig.window->exporter().progressWindow());

    // Zoomed in until the morning run is out of sight: only the afternoon's rows.
    const double morningEnd = ole(2010, 5, 4, 8, 0, 20);
    // Zooms in at most 40 times, stopping once the visible span begins after the morning run's
    // last row.
    for (int i = 0; i < 40 && rig.window->graph()->model().visibleSpan().begin <= morningEnd; ++i) {
        rig.window->runCommand(static_cast<int>(ViewerCommand::ZoomIn));
    }
    const GraphSpan span = rig.window->graph()->model().visibleSpan();
    QVERIFY(span.begin > morningEnd);
    QVERIFY(span.end >= ole(2010, 5, 4, 14, 0, 10));
    rig.prompts.saveAnswer = rig.path("zoomed.csv");
    rig.window->runCommand(static_cast<int>(ViewerCommand::ExportCsv));
    QVERIFY(rig.exported());
    const QStringList zoomed = rig.dataLines(fileText(rig.path("zoomed.csv")));
    QCOMPARE(zoomed.size(), 2);
    QVERIFY(zoomed[0].startsWith(QStringLiteral("2010-05-04T14:00:00,")));
    QVERIFY(zoomed[1].startsWith(QStringLiteral("2010-05-04T14:00:10,")));
}

// A graph that has not painted has no plot area yet, so it "shows" no time at all.
void ViewerExportTest::csvOfAGraphNeverShownHoldsTheChosenDays() {
    Rig rig;
    QVERIFY(writeTwoDays(rig.path("KV840_db.mdb")));
    rig.make(false);
    QVERIFY(rig.open());
    QVERIFY(rig.choose(0, 1));
    QVERIFY(!rig.window->isVisible());
    rig.prompts.saveAnswer = rig.path("day.csv");
    rig.window->runCommand(static_cast<int>(ViewerCommand::ExportCsv));
    QVERIFY(rig.exported());
    const QString csv = fileText(rig.path("day.csv"));
    // With the graph never shown, the CSV holds all five rows of the chosen day, with temp1 as the
    // only series column.
    QVERIFY(csv.startsWith(QStringLiteral("Time,Time_display,temp1,lumora_error\r\n")));
    QCOMPARE(rig.dataLines(csv).size(), 5);
}

void ViewerExportTest::cancelledCsvLeavesNoFile() {
    Rig rig;
    // 80000 rows, so an export is still under way when the test cancels it.
    QVERIFY(writeLongDay(rig.path("KV840_db.mdb"), 80000));
    rig.make();
    QVERIFY(rig.open());
    QVERIFY(rig.choose(0, 1));
    const QString target = rig.path("long.csv");
    {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    // The listing taken with the earlier file present. After a cancel it must be the same, so no
    // partial file may be left beside it.
    const QStringList filesBefore = QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden);
    rig.prompts.saveAnswer = target;
    QSignalSpy ended(&rig.window->exporter(), &ViewerExport::csvExportEnded);

    // Once by the Cancel button, once by Esc.
    for (int way = 0; way < 2; ++way) {
        rig.window->runCommand(static_cast<int>(ViewerCommand::ExportCsv));
        // The progress window is already open when runCommand returns.
        ProgressWindow* progress = rig.window->exporter().progressWindow();
        QVERIFY(progress != nullptr);
        QVERIFY(progress->cancelAllowed());
        if (way == 0) {
            auto* button = progress->findChild<QPushButton*>(QStringLiteral("progressCancel"));
            QVERIFY(button != nullptr);
            button->click();
            // The Cancel button disables itself once clicked.
            QVERIFY(!button->isEnabled());
        } else {
            QTest::keyClick(progress, Qt::Key_Escape);
        }
        QVERIFY(rig.exported());
        QCOMPARE(ended.size(), way + 1);
        QCOMPARE(ended.last().at(0).value<CsvExportResult>().status, CsvExportStatus::Cancelled);
        QVERIFY(!rig.window->exporter().progressWindow());
        QCOMPARE(fileText(target), QStringLiteral("earlier\n"));
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        QVERIFY(rig.prompts.messageTexts().last().startsWith(rig.head(row::kCsvExportCancelled)));
    }

    // Not cancelled, the same export replaces the earlier file with every row.
    rig.window->runCommand(static_cast<int>(ViewerCommand::ExportCsv));
    QVERIFY(rig.exported());
    QCOMPARE(ended.last().at(0).value<CsvExportResult>().status, CsvExportStatus::Done);
    QCOMPARE(ended.last().at(0).value<CsvExportResult>().rows, 80000);
    QCOMPARE(rig.dataLines(fileText(target)).size(), 80000);

    // Closing the window stops an export under way and takes its part of a file along.
    const QStringList filesNow = QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden);
    rig.prompts.saveAnswer = rig.path("closed.csv");
    rig.window->runCommand(static_cast<int>(ViewerCommand::ExportCsv));
    QVERIFY(rig.window->exporter().busy());
    // Destroying the window mid-export must leave the listing unchanged, so closed.csv is not left
    // behind.
    rig.window.reset();
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), filesNow);
}

void ViewerExportTest::graphCommandsWritePngSvgAndPdf() {
    Rig rig;
    QVERIFY(writeTwoDays(rig.path("KV840_db.mdb")));
    rig.make();
    QVERIFY(rig.open());
    QVERIFY(rig.choose(0, 1));
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    // Runs Save Graph to `name` and returns the newest message shown.
    const auto save = [&rig](const char* name) {
        rig.prompts.saveAnswer = rig.path(name);
        rig.window->runCommand(static_cast<int>(ViewerCommand::SaveGraph));
        return rig.prompts.messageTexts().last();
    };

    QVERIFY(save("graph.png").startsWith(rig.head(row::kGraphSaved)));
    QCOMPARE(rig.prompts.lastFilter, rig.texts.text(row::kGraphFileFilter));
    QCOMPARE(rig.prompts.lastName, rig.path("KV840_db.png"));
    const QImage png(rig.path("graph.png"), "PNG");
    // The PNG must equal, pixel for pixel, a grab of the graph widget. Both are converted to
    // RGB32, so a format difference does not count.
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32),
             rig.window->graph()->grab().toImage().convertToFormat(QImage::Format_RGB32));

    QVERIFY(save("graph.svg").startsWith(rig.head(row::kGraphSaved)));
    const QString svg = fileText(rig.path("graph.svg"));
    QVERIFY(svg.startsWith(QStringLiteral("<?xml")));
    QVERIFY(svg.contains(QStringLiteral("<polyline")));

    // A path whose directory does not exist gives the failure message with an Error icon.
    QVERIFY(save("missing/graph.png").startsWith(rig.head(row::kGraphSaveFailed)));
    QCOMPARE(rig.prompts.asked.back().icon, MessageIcon::Error);

    // Printing: nothing without the dialog's yes, a one-page PDF with it.
    const qsizetype messages = rig.prompts.asked.size();
    // pdfAnswer is still empty here, so this print is cancelled.
    rig.window->runCommand(static_cast<int>(ViewerCommand::PrintGraph));
    QCOMPARE(rig.prompts.printDialogs, 1);
    rig.prompts.pdfAnswer = rig.path("graph.pdf");
    rig.window->runCommand(static_cast<int>(ViewerCommand::PrintGraph));
    QCOMPARE(rig.prompts.asked.size(), messages);
    QFile pdf(rig.path("graph.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // "/Count 1" is the PDF page tree's page count: a single page.
    QVERIFY(bytes.contains("/Count 1"));
}

QTEST_MAIN(ViewerExportTest)
#include "viewer_export_test.moc"
