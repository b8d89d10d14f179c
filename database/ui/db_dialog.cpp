/*
 * Builds the viewer window and connects its controls, toolbars and session, and turns commands,
 * control changes and session results into calls on the graph, lists and pickers. The constructor
 * builds the controls and gives the graph one series per colour setting. It hands the session
 * callbacks that read the graph's visible span and column grid. It then connects the control and
 * session signals, lists the files and sets the commands for an opened window. The session's
 * started and idle signals keep the progress window in step, its results land in the on* handlers,
 * and stateChanged re-enables each command. The destructor cuts these links before the members
 * they reach are destroyed.
 */
#include "db_dialog.h"

#include "app_settings.h"
#include "colour_ref.h"
#include "db_dialog_layout.h"
#include "dlg_toolbar.h"
#include "event_list_view.h"
#include "file_list_view.h"
#include "graph_settings_rules.h"
#include "kv840_icons.h"
#include "language.h"
#include "message_box.h"
#include "ole_date.h"
#include "series_choice.h"
#include "settings_dialog_colours.h"
#include "ultra_graph.h"
#include "viewer_export.h"
#include "viewer_prompts.h"
#include "viewer_session.h"
#include "viewer_view.h"
#include "xlabel.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>

using kv840::ViewerCommand;
namespace row = kv840::row;

namespace {

// The settings of each series' colour, in series order.
constexpr std::array<int32_t CAppSettings::*, kv840::kViewerSeriesCount> kSeriesColours{
    &CAppSettings::db_grp_color_1, &CAppSettings::db_grp_color_2, &CAppSettings::db_grp_color_3,
    &CAppSettings::db_grp_color_4, &CAppSettings::db_grp_color_5};

// Builds an OLE date from a calendar day and a clock time through the local date-time fields;
// OnGoTo uses it to rebuild the moment the user chose.
double oleAt(QDate date, int hour, int minute, int second) {
    return kv840::toOleDate({date.year(), date.month(), date.day(), hour, minute, second});
}

} // namespace

void CDBDialog::ForwardedMessages::showDatabaseMessage(const kv840::DBMessage& message) {
    // Called on the worker's thread: the box opens on the window's thread,
    // and never after the window has gone.
    CDBDialog* window = &m_window;
    QMetaObject::invokeMethod(
        window,
        [window, message] {
            // The message is captured by value, so its text stays valid after the worker's call
            // returns.
            window->m_prompts.showMessage(window, message.text, message.caption,
                                          kv840::MessageIcon::Warning);
        },
        Qt::QueuedConnection);
}

// Every env pointer is dereferenced except prompts, which falls back to the shared real prompts
// when null. m_messages is declared before m_session, so it is built before the session is given
// it.
CDBDialog::CDBDialog(const kv840::DBDialogEnv& env, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      m_settings(*env.settings), m_language(*env.language), m_texts(*env.texts),
      m_loggerPath(env.loggerPath),
      m_prompts(env.prompts != nullptr ? *env.prompts : kv840::QtViewerPrompts::instance()),
      m_colours(kv840::dialogColoursOf(*env.settings)), m_errors(*env.texts, *env.clock),
      m_session(std::make_unique<kv840::ViewerSession>(*env.texts, m_messages)) {
    setObjectName(QStringLiteral("dbDialog"));
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kDatabase)));
    // Every later use of m_ui relies on this call, since the controls exist only after it.
    m_ui = kv840::buildDBDialogControls(*this, m_texts, m_settings);
    kv840::applyDialogColours(*this, m_colours);
    kv840::setListBackground(*m_ui.fileList);
    kv840::setListBackground(*m_ui.errorView);
    // The error view shows m_errors from here on, and the destructor detaches it again.
    m_ui.errorView->attach(m_errors);
    m_errors.ClearAll();
    m_ui.errorView->SetupColumns();

    // The choosers offer the columns that have a caption, in table order.
    {
        // A temporary database object serves only to read columns() for the choosers and is
        // destroyed at the closing brace.
        kv840::CMeasurementDB layout(m_texts, m_messages);
        m_ui.series->setColumns(layout.columns());
    }
    // Series n takes the n-th colour setting, so graph series and chooser indices match;
    // onSeriesLoaded and onColourChosen rely on that.
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t colour = m_settings.*kSeriesColours[static_cast<size_t>(n)];
        m_ui.series->setColour(n, colour);
        m_ui.graph->AddSeries(static_cast<uint32_t>(colour), 1);
    }

    // What export and printing call "what is viewed": the chosen days as zoomed and
    // scrolled on the graph.
    m_session->setVisibleRangeSource([graph = m_ui.graph] {
        // The graph pointer is captured, so each call reads the model as it is at that moment; the
        // destructor clears this source before the session goes.
        const kv840::GraphSpan shown = graph->model().visibleSpan();
        return kv840::ViewerDateRange{shown.begin, shown.end};
    });
    // Long ranges load at the graph's own pixel columns.
    m_session->setColumnGridSource(
        [graph = m_ui.graph] { return kv840::viewerColumnGrid(graph->model()); });
    // Lets eventFilter see the graph's paint events.
    m_ui.graph->installEventFilter(this);
    // The exporter refers to the session and the graph, so it is made after both and reset first
    // in the destructor.
    m_export = std::make_unique<kv840::ViewerExport>(*this, m_texts, m_prompts, *m_session,
                                                     *m_ui.graph, m_messages);
    m_exportTools = m_export->makeToolBar(*m_ui.fileTools);
    connectSignals();
    connectSession();

    // The list starts at the directory of the configured new-file path; a false return leaves the
    // list as it was.
    ListDatabaseFiles(m_settings.db_new_path);
    SetInfoControls(false);
    // Sets each command's enabled state for a window with no file open.
    setState(kv840::ViewerState::WindowOpened);
}

CDBDialog::~CDBDialog() {
    // The session's answers must not reach a window half torn down.
    m_session->disconnect(this);
    // Order matters here. The exporter goes before the session it refers to. The source lambdas
    // that hold the graph pointer are cleared before the session is destroyed. The error view is
    // detached from m_errors and the graph's series are deleted last.
    m_export.reset();
    m_session->setVisibleRangeSource(nullptr);
    m_session->setColumnGridSource(nullptr);
    m_session.reset();
    kv840::DestroyProgressWindow(m_progress);
    m_ui.errorView->detach();
    m_ui.graph->DeleteAllSeries();
}

void CDBDialog::connectSignals() {
    // All three toolbars feed runCommand, which checks again that the command is enabled.
    connect(m_ui.graphTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_ui.fileTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_exportTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_ui.fileList, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenDatabaseFile(row); });
    // A click enables deleting exactly when it hits a row.
    connect(m_ui.fileList, &QTableWidget::itemSelectionChanged, this, [this] {
        m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete),
                                          m_ui.fileList->selectedRow() >= 0);
    });
    // A click on a row enables Delete even when the selection stayed the same.
    connect(m_ui.fileList, &QTableWidget::cellClicked, this, [this](int row, int) {
        m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), row >= 0);
    });
    connect(m_ui.series, &kv840::SeriesChoiceBox::choiceChanged, this, &CDBDialog::onChoiceChanged);
    connect(m_ui.series, &kv840::SeriesChoiceBox::switchToggled, this, &CDBDialog::onSwitchToggled);
    connect(m_ui.series, &kv840::SeriesChoiceBox::colourChosen, this, &CDBDialog::onColourChosen);
    connect(m_ui.from, &QDateEdit::dateChanged, this, &CDBDialog::onFromChanged);
    connect(m_ui.to, &QDateEdit::dateChanged, this, &CDBDialog::onToChanged);
    connect(m_ui.errorView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { onErrorRowActivated(index.row()); });
}

void CDBDialog::connectSession() {
    using kv840::ViewerSession;
    ViewerSession* session = m_session.get();
    // started and idle bracket the session's requests with the progress window.
    connect(session, &ViewerSession::started, this, &CDBDialog::beginWork);
    connect(session, &ViewerSession::idle, this, &CDBDialog::endWork);
    connect(session, &ViewerSession::stateChanged, this, &CDBDialog::setState);
    connect(session, &ViewerSession::opened, this, &CDBDialog::onOpened);
    connect(session, &ViewerSession::infoRead, this, &CDBDialog::onInfoRead);
    connect(session, &ViewerSession::settled, this, &CDBDialog::onSettled);
    connect(session, &ViewerSession::seriesLoaded, this, &CDBDialog::onSeriesLoaded);
    connect(session, &ViewerSession::eventsLoaded, this, &CDBDialog::onEventsLoaded);
    connect(session, &ViewerSession::loadFailed, this, &CDBDialog::onLoadFailed);
    // The backup runs in two steps: continueBackup carries on once the session has read the file's
    // info.
    connect(session, &ViewerSession::backupInfoRead, this, &CDBDialog::continueBackup);
    connect(session, &ViewerSession::backupDone, this, &CDBDialog::onBackupDone);
    connect(session, &ViewerSession::cleared, this, &CDBDialog::onCleared);
    connect(session, &ViewerSession::deleted, this, &CDBDialog::onDeleted);
    connect(session, &ViewerSession::cacheProgress, this, &CDBDialog::onCacheProgress);
    connect(session, &ViewerSession::cacheBuildEnded, this, &CDBDialog::onCacheBuildEnded);
}

// Numbers from kFirstExportCommand up belong to the export toolbar, numbers up to
// kLastGraphCommand to the graph toolbar, and the rest to the file toolbar. The order of the
// checks relies on export commands coming after all the others.
CDlgToolBar* CDBDialog::toolBarOf(int command) const {
    if (command >= kv840::kFirstExportCommand) {
        return m_exportTools;
    }
    return command <= kv840::kLastGraphCommand ? m_ui.graphTools : m_ui.fileTools;
}

// Unknown numbers are rejected first, so toolBarOf is never asked about a command that no toolbar
// has.
bool CDBDialog::commandEnabled(int command) const {
    return kv840::knownCommand(command) && toolBarOf(command)->commandEnabled(command);
}

// Asks the state table about every command in the two ranges, graph through file and then export;
// numbers between the ranges are not touched.
void CDBDialog::setState(kv840::ViewerState state) {
    for (const auto& [first, last] :
         {std::pair{kv840::kFirstGraphCommand, kv840::kLastFileCommand},
          std::pair{kv840::kFirstExportCommand, kv840::kLastExportCommand}}) {
        for (int command = first; command <= last; ++command) {
            toolBarOf(command)->setCommandEnabled(command, kv840::commandEnabled(command, state));
        }
    }
}

// Disabling also blanks the three record values, so no first or last time or count from an earlier
// file stays on screen.
void CDBDialog::SetInfoControls(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui.captions[0], m_ui.captions[1], m_ui.captions[2], m_ui.dateGroup, m_ui.fromLabel,
             m_ui.from, m_ui.toLabel, m_ui.to, m_ui.values[0], m_ui.values[1], m_ui.values[2]}) {
        w->setEnabled(enable);
    }
    if (!enable) {
        clearRecordLines();
    }
}

void CDBDialog::clearRecordLines() {
    for (CXLabel* label : m_ui.values) {
        label->setText(QString());
    }
}

void CDBDialog::showInfo(const kv840::ViewerFileInfo& info) {
    // Values 0 and 1 show the first and last row times, and value 2 shows the row count.
    m_ui.values[0]->setText(kv840::formatRecordTime(info.first));
    m_ui.values[1]->setText(kv840::formatRecordTime(info.last));
    m_ui.values[2]->setText(QString::number(info.count));
}

void CDBDialog::showDays() {
    const kv840::ViewerDays& limits = m_session->dayLimits();
    const kv840::ViewerDays& days = m_session->days();
    // Blocking keeps these changes made in code from reaching onFromChanged and onToChanged, which
    // would pass them back to the session through setDays.
    const QSignalBlocker quietFrom(m_ui.from);
    const QSignalBlocker quietTo(m_ui.to);
    // The range is set before the dates because QDateEdit clamps a date to its range. An invalid
    // upper limit leaves the range as it was.
    if (limits.to.isValid()) {
        m_ui.from->setDateRange(limits.from, limits.to);
        m_ui.to->setDateRange(limits.from, limits.to);
    }
    if (days.from.isValid()) {
        m_ui.from->setDate(days.from);
    }
    if (days.to.isValid()) {
        m_ui.to->setDate(days.to);
    }
}

void CDBDialog::showSpan() {
    const kv840::ViewerDateRange span = m_session->span();
    m_ui.graph->SetTimeRange(span.from, span.to);
}

// Fills the text row's placeholder with part and shows it under the database title.
void CDBDialog::message(int textRow, const QString& part, kv840::MessageIcon icon) {
    m_prompts.showMessage(this, kv840::fillTextRow(m_texts, textRow, {part}),
                          m_texts.text(row::kDatabaseTitle), icon);
}

void CDBDialog::keyPressEvent(QKeyEvent* event) {
    // The window closes only by its close box.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CDBDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.graph && event->type() == QEvent::Paint) {
        // After the paint: the model then has the size it was painted at.
        QMetaObject::invokeMethod(
            this, [this] { m_session->viewMoved(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

// --- requests ----------------------------------------------------------------------------

void CDBDialog::beginWork(int textRow) {
    // Remembered so onCacheBuildEnded can restore this text; a request made while the window is up
    // only changes its text.
    m_workRow = textRow;
    if (m_progress.isNull()) {
        kv840::ShowProgressWindow(m_texts.text(row::kDatabaseTitle), m_progress, this);
    }
    kv840::SetProgressText(m_texts.text(textRow), m_progress);
}

void CDBDialog::endWork() {
    m_workRow = 0;
    kv840::DestroyProgressWindow(m_progress);
    emit idle();
}

// The cache is built inside a load, so its progress takes over the load's window (or shows
// one, for a load that moving the view asked for quietly) and lends it a Cancel button.
void CDBDialog::onCacheProgress(qint64 done, qint64 total) {
    if (m_progress.isNull()) {
        kv840::ShowProgressWindow(m_texts.text(row::kDatabaseTitle), m_progress, this);
    }
    // Cancel is added once per window, so a window recreated after onCacheBuildEnded gets its own.
    if (!m_progress->cancelAllowed()) {
        m_progress->allowCancel(m_texts.text(row::kAnswerCancel));
        connect(m_progress.data(), &kv840::ProgressWindow::cancelRequested, this,
                [this] { m_session->stopCacheBuild(); });
    }
    // The percentage is clamped to 100 and is 0 when the total is unknown: 250 of 1000 shows 25 %,
    // and 1200 of 1000 shows 100 %.
    const qint64 percent = total > 0 ? std::min<qint64>(done * 100 / total, 100) : 0;
    kv840::SetProgressText(
        QStringLiteral("%1 %2 %").arg(m_texts.text(row::kViewerBuildingSummaries)).arg(percent),
        m_progress);
}

// Once the cache is done with, the load goes on without a Cancel that would stop nothing:
// its window comes back as the load had it, or goes when the load never showed one.
void CDBDialog::onCacheBuildEnded() {
    kv840::DestroyProgressWindow(m_progress);
    if (m_workRow != 0) {
        beginWork(m_workRow);
    }
}

void CDBDialog::dropSeries() {
    // The session drops its points first; then the choosers and the graph stop showing them.
    m_session->dropSeries();
    m_ui.series->resetChoices();
    m_ui.graph->ClearAllPoints();
    m_ui.graph->Redraw(true);
}

void CDBDialog::OpenDatabaseFile(int row) {
    // m_listDirectory ends with '/', so the row's name is appended to it directly.
    if (row < 0 || row >= m_ui.fileList->rowCount()) {
        return;
    }
    m_session->open(m_listDirectory + m_ui.fileList->rowName(row));
}

void CDBDialog::RefreshData() {
    m_session->refresh();
}

// --- results ------------------------------------------------------------------------------

void CDBDialog::onOpened(bool ok) {
    // A failed open empties the record values and the graph but keeps the graph's series.
    if (!ok) {
        SetInfoControls(false);
        m_ui.graph->ClearAllPoints();
        m_ui.graph->Redraw(true);
        return;
    }
    showInfo(m_session->info());
    showDays();
    // Old points are cleared before the new time range is set and drawn.
    m_ui.graph->ClearAllPoints();
    showSpan();
    m_ui.graph->Redraw(true);
    m_ui.series->resetChoices();
    // Series preset in the settings are drawn at once, in one pass with the events.
    std::array<int, kv840::kViewerSeriesCount> choices{};
    bool preset = false;
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t choice = m_settings.db_grp_series[static_cast<size_t>(n)];
        // A setting counts only when presetChoice accepts it for that series; entries that are not
        // preset stay 0.
        if (m_ui.series->presetChoice(n, choice)) {
            choices[static_cast<size_t>(n)] = choice;
            preset = true;
        }
    }
    // With any preset, one loadAll fetches those series and the events together; otherwise only
    // the events are read.
    if (preset) {
        m_session->loadAll(choices);
    } else {
        m_session->loadEvents();
    }
}

void CDBDialog::onInfoRead() {
    showInfo(m_session->info());
    // The pickers keep the user's days where the new range allows it.
    showDays();
    m_ui.graph->ClearAllPoints();
    showSpan();
}

void CDBDialog::onSettled() {
    // The record and date controls are enabled only once the session has settled, not when the
    // file opens.
    SetInfoControls(true);
}

void CDBDialog::onSeriesLoaded(int series) {
    // The graph holds the session's points themselves: a day of them is not copied again.
    m_ui.graph->SetSeriesPoints(
        series, m_session->loaded().series[static_cast<size_t>(series)].points.shared());
    m_ui.graph->RecalcValueRange(true);
}

void CDBDialog::onEventsLoaded() {
    // Clearing first keeps events of an earlier load out of the new list.
    m_errors.ClearAll();
    kv840::applyEventSteps(m_errors, m_session->loaded().events);
}

void CDBDialog::onLoadFailed(const kv840::ViewerLoadError& error) {
    m_prompts.showMessage(
        this,
        kv840::fillTextRow(m_texts, row::kDbCannotReadData, {error.source, error.description}),
        m_texts.text(row::kDatabaseTitle), kv840::MessageIcon::Warning);
}

void CDBDialog::onCleared() {
    SetInfoControls(false);
    dropSeries();
}

// --- controls -----------------------------------------------------------------------------

void CDBDialog::onChoiceChanged(int series, int) {
    // The chooser's current choice is read back instead of taking the signal's second argument.
    m_session->choose(series, m_ui.series->choice(series));
}

void CDBDialog::onSwitchToggled(int series, bool on) {
    // A hidden series keeps its points.
    m_ui.graph->setSeriesVisible(series, on);
    m_ui.graph->Redraw(true);
}

void CDBDialog::onColourChosen(int series, int32_t colour) {
    // The pointer-to-member table writes the colour setting of the same series, and m_bModified
    // marks the settings as changed.
    m_settings.*kSeriesColours[static_cast<size_t>(series)] = colour;
    m_settings.m_bModified = 1;
    m_ui.graph->setSeriesColour(series, static_cast<uint32_t>(colour));
    m_ui.graph->Redraw(true);
}

void CDBDialog::onFromChanged(QDate date) {
    // Ignored without an open file or for an invalid date; the other end of the range comes from
    // the session.
    if (!m_session->fileOpen() || !date.isValid()) {
        return;
    }
    // Only the span shown changes; the filter takes effect at the next load.
    m_session->setDays({date, m_session->days().to});
    showSpan();
    m_ui.graph->RecalcValueRange(false);
    m_ui.graph->Redraw(true);
}

void CDBDialog::onToChanged(QDate date) {
    if (!m_session->fileOpen() || !date.isValid()) {
        return;
    }
    m_session->setDays({m_session->days().from, date});
    showSpan();
    m_ui.graph->RecalcValueRange(false);
    m_ui.graph->Redraw(true);
}

void CDBDialog::onErrorRowActivated(int row) {
    // Rows outside the event model are ignored before any time is read.
    if (row < 0 || row >= m_ui.errorView->model().rowCount()) {
        return;
    }
    // A time outside the graph's range is not reported.
    m_ui.graph->GoToTime(m_ui.errorView->model().item(row).time);
}

// --- graph commands -----------------------------------------------------------------------

void CDBDialog::runCommand(int command) {
    // A disabled command does nothing, whether it comes from a toolbar or from a direct call.
    if (!commandEnabled(command)) {
        return;
    }
    switch (static_cast<ViewerCommand>(command)) {
    case ViewerCommand::GraphSettings:
        OnGraphSettings();
        break;
    case ViewerCommand::Cursor:
        m_ui.graph->ToggleCursor();
        break;
    case ViewerCommand::GoTo:
        OnGoTo();
        break;
    case ViewerCommand::ScrollLeft:
        m_ui.graph->ScrollLeft();
        break;
    case ViewerCommand::ScrollRight:
        m_ui.graph->ScrollRight();
        break;
    case ViewerCommand::ZoomIn:
        m_ui.graph->ZoomIn();
        break;
    case ViewerCommand::ZoomOut:
        m_ui.graph->ZoomOut();
        break;
    case ViewerCommand::ZoomReset:
        m_ui.graph->ZoomReset();
        break;
    case ViewerCommand::ZoomArea:
        m_ui.graph->ToggleZoomMode();
        break;
    case ViewerCommand::MaxEdit:
        m_ui.graph->ToggleMaxEdit();
        break;
    case ViewerCommand::OpenDirectory:
        OnOpenDirectory();
        break;
    case ViewerCommand::Refresh:
        RefreshData();
        break;
    case ViewerCommand::Backup:
        OnBackup();
        break;
    case ViewerCommand::Clear:
        OnClear();
        break;
    case ViewerCommand::Delete:
        OnDelete();
        break;
    // The three export commands share one path and pass their number to ViewerExport::run.
    case ViewerCommand::ExportCsv:
    case ViewerCommand::SaveGraph:
    case ViewerCommand::PrintGraph:
        m_export->run(command);
        break;
    }
}

void CDBDialog::OnGraphSettings() {
    m_prompts.editGraphSettings(this, m_settings, m_language);
    // Whatever the dialog's end: the record may have been saved meanwhile.
    m_ui.graph->setAppearance(kv840::graphAppearanceOf(m_settings));
    // Colours are pushed back to both the graph and the choosers, since the settings dialog may
    // have changed them.
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t colour = m_settings.*kSeriesColours[static_cast<size_t>(n)];
        m_ui.graph->setSeriesColour(n, static_cast<uint32_t>(colour));
        m_ui.series->setColour(n, colour);
    }
    m_ui.graph->Redraw(true);
}

void CDBDialog::OnGoTo() {
    QDateTime initial = QDateTime::currentDateTime();
    // The prompt starts at the graph's start time; a zero start, or one that fromOleDate cannot
    // convert, leaves it at the current time.
    if (m_ui.graph->model().timeStart() != 0.0) {
        if (const std::optional<kv840::LocalDateTime> start =
                kv840::fromOleDate(m_ui.graph->model().timeStart())) {
            initial = QDateTime(QDate(start->year, start->month, start->day),
                                QTime(start->hour, start->minute, start->second));
        }
    }
    const std::optional<QDateTime> chosen = m_prompts.chooseTime(this, m_texts, m_colours, initial);
    if (!chosen) {
        return;
    }
    const QDate day = chosen->date();
    const QTime time = chosen->time();
    // The warning appears when GoToTime returns false for the chosen moment.
    if (!m_ui.graph->GoToTime(oleAt(day, time.hour(), time.minute(), time.second()))) {
        m_prompts.showMessage(this, m_texts.text(row::kViewerNoPosition),
                              m_texts.text(row::kErrorCaption), kv840::MessageIcon::Warning);
    }
}
