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
#include "viewer_prompts.h"
#include "viewer_worker.h"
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

QDate dateOf(const kv840::DBDateTime& time) {
    if (time.status == kv840::DBDateTime::Status::Invalid) {
        return {};
    }
    const std::optional<kv840::LocalDateTime> when = kv840::fromOleDate(time.value);
    return when ? QDate(when->year, when->month, when->day) : QDate();
}

double oleAt(QDate date, int hour, int minute, int second) {
    return kv840::toOleDate({date.year(), date.month(), date.day(), hour, minute, second});
}

double dayStart(QDate date) {
    return oleAt(date, 0, 0, 0);
}

double dayEnd(QDate date) {
    return oleAt(date, 23, 59, 59);
}

} // namespace

void CDBDialog::ForwardedMessages::showDatabaseMessage(const kv840::DBMessage& message) {
    // Called on the worker's thread: the box opens on the window's thread,
    // and never after the window has gone.
    CDBDialog* window = &m_window;
    QMetaObject::invokeMethod(
        window,
        [window, message] {
            window->m_prompts.showMessage(window, message.text, message.caption,
                                          kv840::MessageIcon::Warning);
        },
        Qt::QueuedConnection);
}

CDBDialog::CDBDialog(const kv840::DBDialogEnv& env, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      m_settings(*env.settings), m_language(*env.language), m_texts(*env.texts),
      m_loggerPath(env.loggerPath),
      m_prompts(env.prompts != nullptr ? *env.prompts : kv840::QtViewerPrompts::instance()),
      m_colours(kv840::dialogColoursOf(*env.settings)), m_errors(*env.texts, *env.clock) {
    setObjectName(QStringLiteral("dbDialog"));
    kv840::registerViewerMetaTypes();
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kDatabase)));
    m_ui = kv840::buildDBDialogControls(*this, m_texts, m_settings);
    kv840::applyDialogColours(*this, m_colours);
    kv840::setListBackground(*m_ui.fileList);
    kv840::setListBackground(*m_ui.errorView);
    m_ui.errorView->attach(m_errors);
    m_errors.ClearAll();
    m_ui.errorView->SetupColumns();

    // The choosers offer the columns that have a caption, in table order.
    {
        kv840::CMeasurementDB layout(m_texts, m_messages);
        m_ui.series->setColumns(layout.columns());
    }
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t colour = m_settings.*kSeriesColours[static_cast<size_t>(n)];
        m_ui.series->setColour(n, colour);
        m_ui.graph->AddSeries(static_cast<uint32_t>(colour), 1);
    }

    m_worker = new kv840::ViewerWorker(m_texts, m_messages);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("viewer worker"));
    m_thread.start();
    connectSignals();
    connectWorker();

    ListDatabaseFiles(m_settings.db_new_path);
    SetInfoControls(false);
    setState(kv840::ViewerState::WindowOpened);
}

CDBDialog::~CDBDialog() {
    // The worker's connection is closed on its own thread before it ends.
    kv840::ViewerWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closeFile(0); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    kv840::DestroyProgressWindow(m_progress);
    m_ui.errorView->detach();
    m_ui.graph->DeleteAllSeries();
}

void CDBDialog::connectSignals() {
    connect(m_ui.graphTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_ui.fileTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_ui.fileList, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenDatabaseFile(row); });
    // A click enables deleting exactly when it hits a row.
    connect(m_ui.fileList, &QTableWidget::itemSelectionChanged, this, [this] {
        m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete),
                                          m_ui.fileList->selectedRow() >= 0);
    });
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

void CDBDialog::connectWorker() {
    using kv840::ViewerWorker;
    connect(m_worker, &ViewerWorker::opened, this, &CDBDialog::onOpened);
    connect(m_worker, &ViewerWorker::infoRead, this, &CDBDialog::onInfoRead);
    connect(m_worker, &ViewerWorker::seriesLoaded, this, &CDBDialog::onSeriesLoaded);
    connect(m_worker, &ViewerWorker::errorListLoaded, this, &CDBDialog::onErrorListLoaded);
    connect(m_worker, &ViewerWorker::loadFailed, this, &CDBDialog::onLoadFailed);
    connect(m_worker, &ViewerWorker::backupDone, this, &CDBDialog::onBackupDone);
    connect(m_worker, &ViewerWorker::cleared, this, &CDBDialog::onCleared);
    connect(m_worker, &ViewerWorker::closed, this, &CDBDialog::onClosed);
}

bool CDBDialog::commandEnabled(int command) const {
    return command <= kv840::kLastGraphCommand ? m_ui.graphTools->commandEnabled(command)
                                               : m_ui.fileTools->commandEnabled(command);
}

void CDBDialog::setState(kv840::ViewerState state) {
    for (int command = kv840::kFirstGraphCommand; command <= kv840::kLastFileCommand; ++command) {
        const bool enabled = kv840::commandEnabled(command, state);
        (command <= kv840::kLastGraphCommand ? m_ui.graphTools : m_ui.fileTools)
            ->setCommandEnabled(command, enabled);
    }
}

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
    m_ui.values[0]->setText(kv840::formatRecordTime(info.first));
    m_ui.values[1]->setText(kv840::formatRecordTime(info.last));
    m_ui.values[2]->setText(QString::number(info.count));
}

void CDBDialog::setPickerRange(const kv840::ViewerFileInfo& info) {
    QDate first = dateOf(info.first);
    QDate last = dateOf(info.last);
    if (!last.isValid()) {
        return;
    }
    if (!first.isValid() || first > last) {
        first = last;
    }
    const QSignalBlocker quietFrom(m_ui.from);
    const QSignalBlocker quietTo(m_ui.to);
    m_ui.from->setDateRange(first, last);
    m_ui.to->setDateRange(first, last);
}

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

// --- requests ----------------------------------------------------------------------------

void CDBDialog::beginWork(int textRow) {
    if (m_progress.isNull()) {
        kv840::ShowProgressWindow(m_texts.text(row::kDatabaseTitle), m_progress, this);
    }
    kv840::SetProgressText(m_texts.text(textRow), m_progress);
}

void CDBDialog::post(std::function<void(kv840::ViewerWorker&)> call) {
    kv840::ViewerWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, call = std::move(call)] { call(*worker); }, Qt::QueuedConnection);
}

int CDBDialog::request() {
    const int id = m_nextId++;
    m_pending.insert(id);
    return id;
}

void CDBDialog::finish(int id) {
    if (m_pending.erase(id) == 0 || !m_pending.empty()) {
        return;
    }
    if (m_whenIdle) {
        std::function<void()> then = std::move(m_whenIdle);
        m_whenIdle = nullptr;
        then();
    }
    if (m_pending.empty()) {
        kv840::DestroyProgressWindow(m_progress);
        emit idle();
    }
}

void CDBDialog::requestSeries(int series) {
    auto& current = m_seriesRequests[static_cast<size_t>(series)];
    const int choice = m_ui.series->choice(series);
    if (choice == 0) {
        // Also drops the answer of a load still under way.
        current = 0;
        m_ui.graph->ClearSeries(series);
        m_ui.graph->RecalcValueRange(true);
        return;
    }
    current = request();
    const int id = current;
    const QDate from = m_ui.from->date();
    const QDate to = m_ui.to->date();
    post([id, series, choice, from, to](kv840::ViewerWorker& w) {
        w.loadSeries(id, series, choice, from, to);
    });
}

void CDBDialog::requestErrorList() {
    m_errorsRequest = request();
    const int id = m_errorsRequest;
    const QDate from = m_ui.from->date();
    const QDate to = m_ui.to->date();
    post([id, from, to](kv840::ViewerWorker& w) { w.loadErrorList(id, from, to); });
}

void CDBDialog::requestAll() {
    // One pass over the days for every series and the events; its answers
    // share one id, and the event list comes last.
    const int id = request();
    m_combinedRequests.insert(id);
    QList<int> choices;
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        choices << m_ui.series->choice(n);
        m_seriesRequests[static_cast<size_t>(n)] = id;
    }
    m_errorsRequest = id;
    const QDate from = m_ui.from->date();
    const QDate to = m_ui.to->date();
    post([id, choices, from, to](kv840::ViewerWorker& w) { w.loadAll(id, choices, from, to); });
}

void CDBDialog::dropSeries() {
    m_seriesRequests.fill(0);
    m_ui.series->resetChoices();
    m_ui.graph->ClearAllPoints();
    m_ui.graph->Redraw(true);
}

void CDBDialog::OpenDatabaseFile(int row) {
    if (row < 0 || row >= m_ui.fileList->rowCount()) {
        return;
    }
    beginWork(row::kViewerReading);
    m_openRequest = request();
    const int id = m_openRequest;
    const QString path = m_listDirectory + m_ui.fileList->rowName(row);
    post([id, path](kv840::ViewerWorker& w) { w.openFile(id, path); });
}

void CDBDialog::RefreshData() {
    if (!m_fileOpen) {
        return;
    }
    beginWork(row::kViewerReading);
    m_refreshRequest = request();
    const int id = m_refreshRequest;
    post([id](kv840::ViewerWorker& w) { w.refreshInfo(id); });
}

// --- answers ------------------------------------------------------------------------------

void CDBDialog::onOpened(int id, bool ok, const kv840::ViewerFileInfo& info,
                         const QString& fullPath) {
    if (id == m_openRequest) {
        m_fileOpen = ok;
        m_openPath = ok ? fullPath : QString();
        m_seriesRequests.fill(0);
        m_errorsRequest = 0;
        if (!ok) {
            SetInfoControls(false);
            m_ui.graph->ClearAllPoints();
            m_ui.graph->Redraw(true);
            setState(kv840::ViewerState::NoFile);
        } else {
            showInfo(info);
            setPickerRange(info);
            const QDate last = m_ui.to->maximumDate();
            {
                const QSignalBlocker quietFrom(m_ui.from);
                const QSignalBlocker quietTo(m_ui.to);
                m_ui.from->setDate(last);
                m_ui.to->setDate(last);
            }
            m_ui.graph->ClearAllPoints();
            m_ui.graph->SetTimeRange(dayStart(last), dayEnd(last));
            m_ui.graph->Redraw(true);
            m_ui.series->resetChoices();
            // Series preset in the settings are drawn at once, in one pass with the events.
            bool preset = false;
            for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
                const int32_t choice = m_settings.db_grp_series[static_cast<size_t>(n)];
                preset = m_ui.series->presetChoice(n, choice) || preset;
            }
            if (preset) {
                requestAll();
            } else {
                requestErrorList();
            }
            m_whenIdle = [this] {
                SetInfoControls(true);
                setState(kv840::ViewerState::FileOpen);
            };
        }
    }
    finish(id);
}

void CDBDialog::onInfoRead(int id, const kv840::ViewerFileInfo& info) {
    if (id == m_refreshRequest && m_fileOpen) {
        showInfo(info);
        setPickerRange(info);
        // The pickers keep the user's days where the new range allows it.
        m_ui.graph->ClearAllPoints();
        m_ui.graph->SetTimeRange(dayStart(m_ui.from->date()), dayEnd(m_ui.to->date()));
        requestAll();
        m_whenIdle = [this] { SetInfoControls(true); };
    } else if (id == m_backupInfoRequest && m_fileOpen) {
        continueBackup(info);
    }
    finish(id);
}

void CDBDialog::onSeriesLoaded(int id, int series, const std::vector<kv840::ViewerPoint>& points) {
    if (series >= 0 && series < kv840::kViewerSeriesCount &&
        id == m_seriesRequests[static_cast<size_t>(series)]) {
        m_ui.graph->ClearSeries(series);
        for (const kv840::ViewerPoint& point : points) {
            m_ui.graph->AddPoint(series, point.time, point.value);
        }
        m_ui.graph->RecalcValueRange(true);
    }
    if (m_combinedRequests.count(id) == 0) {
        finish(id);
    }
}

void CDBDialog::onErrorListLoaded(int id, const std::vector<kv840::ViewerEventStep>& steps) {
    if (id == m_errorsRequest) {
        m_errors.ClearAll();
        kv840::applyEventSteps(m_errors, steps);
    }
    m_combinedRequests.erase(id);
    finish(id);
}

void CDBDialog::onLoadFailed(int id, const kv840::ViewerLoadError& error) {
    const bool current = id != 0 && (id == m_errorsRequest ||
                                     std::find(m_seriesRequests.begin(), m_seriesRequests.end(),
                                               id) != m_seriesRequests.end());
    finish(id);
    // A failure of a load the user no longer wants is not worth a box.
    if (current) {
        m_prompts.showMessage(
            this,
            kv840::fillTextRow(m_texts, row::kDbCannotReadData, {error.source, error.description}),
            m_texts.text(row::kDatabaseTitle), kv840::MessageIcon::Warning);
    }
}

void CDBDialog::onCleared(int id) {
    if (id == m_clearRequest) {
        m_fileOpen = false;
        m_openPath.clear();
        SetInfoControls(false);
        dropSeries();
    }
    finish(id);
}

// --- controls -----------------------------------------------------------------------------

void CDBDialog::onChoiceChanged(int series, int) {
    if (!m_fileOpen) {
        return;
    }
    if (m_ui.series->choice(series) != 0) {
        beginWork(row::kViewerReading);
    }
    requestSeries(series);
}

void CDBDialog::onSwitchToggled(int series, bool on) {
    // A hidden series keeps its points.
    m_ui.graph->setSeriesVisible(series, on);
    m_ui.graph->Redraw(true);
}

void CDBDialog::onColourChosen(int series, int32_t colour) {
    m_settings.*kSeriesColours[static_cast<size_t>(series)] = colour;
    m_settings.m_bModified = 1;
    m_ui.graph->setSeriesColour(series, static_cast<uint32_t>(colour));
    m_ui.graph->Redraw(true);
}

void CDBDialog::onFromChanged(QDate date) {
    if (!m_fileOpen || !date.isValid()) {
        return;
    }
    // Only the span shown changes; the filter takes effect at the next load.
    m_ui.graph->SetTimeRange(dayStart(date), m_ui.graph->model().timeEnd());
    m_ui.graph->RecalcValueRange(false);
    m_ui.graph->Redraw(true);
}

void CDBDialog::onToChanged(QDate date) {
    if (!m_fileOpen || !date.isValid()) {
        return;
    }
    m_ui.graph->SetTimeRange(m_ui.graph->model().timeStart(), dayEnd(date));
    m_ui.graph->RecalcValueRange(false);
    m_ui.graph->Redraw(true);
}

void CDBDialog::onErrorRowActivated(int row) {
    if (row < 0 || row >= m_ui.errorView->model().rowCount()) {
        return;
    }
    // A time outside the graph's range is not reported.
    m_ui.graph->GoToTime(m_ui.errorView->model().item(row).time);
}

// --- graph commands -----------------------------------------------------------------------

void CDBDialog::runCommand(int command) {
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
    }
}

void CDBDialog::OnGraphSettings() {
    m_prompts.editGraphSettings(this, m_settings, m_language);
    // Whatever the dialog's end: the record may have been saved meanwhile.
    m_ui.graph->setAppearance(kv840::graphAppearanceOf(m_settings));
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t colour = m_settings.*kSeriesColours[static_cast<size_t>(n)];
        m_ui.graph->setSeriesColour(n, static_cast<uint32_t>(colour));
        m_ui.series->setColour(n, colour);
    }
    m_ui.graph->Redraw(true);
}

void CDBDialog::OnGoTo() {
    QDateTime initial = QDateTime::currentDateTime();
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
    if (!m_ui.graph->GoToTime(oleAt(day, time.hour(), time.minute(), time.second()))) {
        m_prompts.showMessage(this, m_texts.text(row::kViewerNoPosition),
                              m_texts.text(row::kErrorCaption), kv840::MessageIcon::Warning);
    }
}
