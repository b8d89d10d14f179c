#include "db_dialog.h"

#include "app_settings.h"
#include "colour_ref.h"
#include "dialog_units.h"
#include "dlg_toolbar.h"
#include "event_list_view.h"
#include "file_list_view.h"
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
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>

using kv840::ViewerCommand;
namespace row = kv840::row;

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerViewerIcons() {
    Q_INIT_RESOURCE(viewer_icons);
}

namespace {

constexpr int kWidthDu = 594;
constexpr int kHeightDu = 431;
struct DuRect {
    int x, y, width, height;
};
constexpr DuRect kGraphRect{2, 3, 589, 219};
constexpr DuRect kToolLineRect{4, 248, 221, 1}; // 1145
constexpr int kGraphToolsAbove = 35;            // pixels above the line
constexpr DuRect kDatabaseGroupRect{4, 253, 221, 173};
constexpr DuRect kIconRect{14, 262, 20, 20};
constexpr DuRect kFileToolsRect{62, 263, 159, 22}; // 1146
constexpr DuRect kFileListRect{9, 287, 210, 64};
constexpr DuRect kRecordGroupRect{8, 351, 213, 43};
constexpr std::array<int, 3> kRecordY{358, 369, 380};
constexpr DuRect kDateGroupRect{8, 395, 213, 27};
constexpr DuRect kFromLabelRect{12, 406, 22, 8};
constexpr DuRect kFromRect{38, 405, 73, 12};
constexpr DuRect kToLabelRect{119, 406, 16, 8};
constexpr DuRect kToRect{141, 405, 73, 12};
constexpr DuRect kSeriesGroupRect{231, 225, 358, 99};
constexpr DuRect kErrorGroupRect{231, 328, 358, 98};
constexpr DuRect kErrorListRect{235, 341, 350, 82};
constexpr int kGraphToolButton = 32;
constexpr int kFileToolButton = 36;
// Background of the two lists.
constexpr QColor kListBackground{191, 192, 255};

QRect pixels(const kv840::DialogUnits& du, const DuRect& r) {
    return {du.x(r.x), du.y(r.y), du.x(r.width), du.y(r.height)};
}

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

void setListBackground(QWidget& list) {
    QPalette pal = list.palette();
    pal.setColor(QPalette::Base, kListBackground);
    pal.setColor(QPalette::Window, kListBackground);
    list.setPalette(pal);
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
    registerViewerIcons();
    kv840::registerViewerMetaTypes();
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kDatabase)));
    buildControls();
    setTexts();
    kv840::applyDialogColours(*this, m_colours);
    setListBackground(*m_fileList);
    setListBackground(*m_errorView);

    // The choosers offer the columns that have a caption, in table order.
    {
        kv840::CMeasurementDB layout(m_texts, m_messages);
        m_series->setColumns(layout.columns());
    }
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t colour = m_settings.*kSeriesColours[static_cast<size_t>(n)];
        m_series->setColour(n, colour);
        m_graph->AddSeries(static_cast<uint32_t>(colour), 1);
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
    m_errorView->detach();
    m_graph->DeleteAllSeries();
}

void CDBDialog::buildControls() {
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    setFixedSize(du.size(kWidthDu, kHeightDu));

    // Group boxes first: what is made later is drawn over them.
    m_databaseGroup = new QGroupBox(this);
    m_databaseGroup->setObjectName(QStringLiteral("ctl1110"));
    m_databaseGroup->setGeometry(pixels(du, kDatabaseGroupRect));
    m_recordGroup = new QGroupBox(this);
    m_recordGroup->setGeometry(pixels(du, kRecordGroupRect));
    m_dateGroup = new QGroupBox(this);
    m_dateGroup->setObjectName(QStringLiteral("ctl1140"));
    m_dateGroup->setGeometry(pixels(du, kDateGroupRect));
    m_errorGroup = new QGroupBox(this);
    m_errorGroup->setObjectName(QStringLiteral("ctl1116"));
    m_errorGroup->setGeometry(pixels(du, kErrorGroupRect));

    m_graph = new CUltraGraph(this, &m_settings);
    m_graph->setObjectName(QStringLiteral("ctl1109"));
    m_graph->setGeometry(pixels(du, kGraphRect));

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("ctl1145"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const QRect lineRect = pixels(du, kToolLineRect);
    line->setGeometry(lineRect.x(), lineRect.y(), lineRect.width(), 2);

    m_graphTools = new CDlgToolBar(kv840::kFirstGraphCommand, kv840::kLastGraphCommand,
                                   kGraphToolButton, m_texts, this);
    m_graphTools->setObjectName(QStringLiteral("ctl10003"));
    m_graphTools->setGeometry(
        QRect(QPoint(lineRect.x(), lineRect.y() - kGraphToolsAbove), m_graphTools->buttonsSize()));
    m_fileTools = new CDlgToolBar(kv840::kFirstFileCommand, kv840::kLastFileCommand,
                                  kFileToolButton, m_texts, this);
    m_fileTools->setObjectName(QStringLiteral("ctl10004"));
    const QRect fileToolsRect = pixels(du, kFileToolsRect);
    m_fileTools->setGeometry(
        QRect(fileToolsRect.topLeft(),
              QSize(std::max(fileToolsRect.width(), m_fileTools->buttonsSize().width()),
                    std::max(fileToolsRect.height(), kFileToolButton))));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon143"));
    const QRect iconRect = pixels(du, kIconRect);
    m_icon->setGeometry(iconRect);
    m_icon->setPixmap(windowIcon().pixmap(iconRect.size()));

    m_fileList = new kv840::FileListView(m_texts, this);
    m_fileList->setGeometry(pixels(du, kFileListRect));

    constexpr std::array<int, 3> kCaptionIds{1134, 1135, 1136};
    constexpr std::array<int, 3> kValueIds{1137, 1138, 1139};
    for (size_t i = 0; i < 3; ++i) {
        m_captions[i] = new QLabel(this);
        m_captions[i]->setObjectName(QStringLiteral("ctl%1").arg(kCaptionIds[i]));
        m_captions[i]->setGeometry(pixels(du, {14, kRecordY[i], 83, 8}));
        m_values[i] = new CXLabel(this);
        m_values[i]->setObjectName(QStringLiteral("ctl%1").arg(kValueIds[i]));
        m_values[i]->setGeometry(pixels(du, {111, kRecordY[i], 107, 8}));
        m_values[i]->setTextColor(
            kv840::colorFromRef(static_cast<uint32_t>(m_settings.gdi_color_text_value)));
        m_values[i]->setBackgroundColor(
            kv840::colorFromRef(static_cast<uint32_t>(m_settings.gdi_color_bk_value)));
    }

    m_fromLabel = new QLabel(this);
    m_fromLabel->setObjectName(QStringLiteral("ctl1143"));
    m_fromLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_fromLabel->setGeometry(pixels(du, kFromLabelRect));
    m_toLabel = new QLabel(this);
    m_toLabel->setObjectName(QStringLiteral("ctl1144"));
    m_toLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_toLabel->setGeometry(pixels(du, kToLabelRect));
    for (auto [picker, rect, id] :
         {std::tuple{&m_from, kFromRect, 1141}, std::tuple{&m_to, kToRect, 1142}}) {
        *picker = new QDateEdit(this);
        (*picker)->setObjectName(QStringLiteral("ctl%1").arg(id));
        (*picker)->setCalendarPopup(true);
        (*picker)->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        (*picker)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*picker)->setGeometry(pixels(du, rect));
    }

    m_series = new kv840::SeriesChoiceBox(du, m_texts, this);
    m_series->setGeometry(pixels(du, kSeriesGroupRect));

    m_errorView = new CEventListView(this);
    m_errorView->setObjectName(QStringLiteral("ctl1117"));
    m_errorView->setGeometry(pixels(du, kErrorListRect));
    m_errorView->attach(m_errors);
    m_errors.ClearAll();
    m_errorView->SetupColumns();
}

void CDBDialog::setTexts() {
    setWindowTitle(m_texts.text(row::kDatabaseTitle));
    m_databaseGroup->setTitle(m_texts.text(row::kViewerDatabaseGroup));
    for (size_t i = 0; i < 3; ++i) {
        m_captions[i]->setText(m_texts.text(row::kViewerFirstRecord + static_cast<int>(i)));
    }
    m_dateGroup->setTitle(m_texts.text(row::kViewerDateFilter));
    m_fromLabel->setText(m_texts.text(row::kViewerFrom));
    m_toLabel->setText(m_texts.text(row::kViewerTo));
    m_errorGroup->setTitle(m_texts.text(row::kViewerErrorList));
}

void CDBDialog::connectSignals() {
    connect(m_graphTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_fileTools, &CDlgToolBar::commandTriggered, this, &CDBDialog::runCommand);
    connect(m_fileList, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenDatabaseFile(row); });
    // A click enables deleting exactly when it hits a row.
    connect(m_fileList, &QTableWidget::itemSelectionChanged, this, [this] {
        m_fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete),
                                       m_fileList->selectedRow() >= 0);
    });
    connect(m_fileList, &QTableWidget::cellClicked, this, [this](int row, int) {
        m_fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), row >= 0);
    });
    connect(m_series, &kv840::SeriesChoiceBox::choiceChanged, this, &CDBDialog::onChoiceChanged);
    connect(m_series, &kv840::SeriesChoiceBox::switchToggled, this, &CDBDialog::onSwitchToggled);
    connect(m_series, &kv840::SeriesChoiceBox::colourChosen, this, &CDBDialog::onColourChosen);
    connect(m_from, &QDateEdit::dateChanged, this, &CDBDialog::onFromChanged);
    connect(m_to, &QDateEdit::dateChanged, this, &CDBDialog::onToChanged);
    connect(m_errorView, &QAbstractItemView::doubleClicked, this,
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
    return command <= kv840::kLastGraphCommand ? m_graphTools->commandEnabled(command)
                                               : m_fileTools->commandEnabled(command);
}

void CDBDialog::setState(kv840::ViewerState state) {
    for (int command = kv840::kFirstGraphCommand; command <= kv840::kLastFileCommand; ++command) {
        const bool enabled = kv840::commandEnabled(command, state);
        (command <= kv840::kLastGraphCommand ? m_graphTools : m_fileTools)
            ->setCommandEnabled(command, enabled);
    }
}

void CDBDialog::SetInfoControls(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_captions[0], m_captions[1], m_captions[2], m_dateGroup, m_fromLabel, m_from,
             m_toLabel, m_to, m_values[0], m_values[1], m_values[2]}) {
        w->setEnabled(enable);
    }
    if (!enable) {
        clearRecordLines();
    }
}

void CDBDialog::clearRecordLines() {
    for (CXLabel* label : m_values) {
        label->setText(QString());
    }
}

void CDBDialog::showInfo(const kv840::ViewerFileInfo& info) {
    m_values[0]->setText(kv840::formatRecordTime(info.first));
    m_values[1]->setText(kv840::formatRecordTime(info.last));
    m_values[2]->setText(QString::number(info.count));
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
    const QSignalBlocker quietFrom(m_from);
    const QSignalBlocker quietTo(m_to);
    m_from->setDateRange(first, last);
    m_to->setDateRange(first, last);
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
    const int choice = m_series->choice(series);
    if (choice == 0) {
        // Also drops the answer of a load still under way.
        current = 0;
        m_graph->ClearSeries(series);
        m_graph->RecalcValueRange(true);
        return;
    }
    current = request();
    const int id = current;
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    post([id, series, choice, from, to](kv840::ViewerWorker& w) {
        w.loadSeries(id, series, choice, from, to);
    });
}

void CDBDialog::requestErrorList() {
    m_errorsRequest = request();
    const int id = m_errorsRequest;
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    post([id, from, to](kv840::ViewerWorker& w) { w.loadErrorList(id, from, to); });
}

void CDBDialog::requestAll() {
    // One pass over the days for every series and the events; its answers
    // share one id, and the event list comes last.
    const int id = request();
    m_combinedRequests.insert(id);
    QList<int> choices;
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        choices << m_series->choice(n);
        m_seriesRequests[static_cast<size_t>(n)] = id;
    }
    m_errorsRequest = id;
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    post([id, choices, from, to](kv840::ViewerWorker& w) { w.loadAll(id, choices, from, to); });
}

void CDBDialog::dropSeries() {
    m_seriesRequests.fill(0);
    m_series->resetChoices();
    m_graph->ClearAllPoints();
    m_graph->Redraw(true);
}

void CDBDialog::OpenDatabaseFile(int row) {
    if (row < 0 || row >= m_fileList->rowCount()) {
        return;
    }
    beginWork(row::kViewerReading);
    m_openRequest = request();
    const int id = m_openRequest;
    const QString path = m_listDirectory + m_fileList->rowName(row);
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
            m_graph->ClearAllPoints();
            m_graph->Redraw(true);
            setState(kv840::ViewerState::NoFile);
        } else {
            showInfo(info);
            setPickerRange(info);
            const QDate last = m_to->maximumDate();
            {
                const QSignalBlocker quietFrom(m_from);
                const QSignalBlocker quietTo(m_to);
                m_from->setDate(last);
                m_to->setDate(last);
            }
            m_graph->ClearAllPoints();
            m_graph->SetTimeRange(dayStart(last), dayEnd(last));
            m_graph->Redraw(true);
            m_series->resetChoices();
            requestErrorList();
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
        m_graph->ClearAllPoints();
        m_graph->SetTimeRange(dayStart(m_from->date()), dayEnd(m_to->date()));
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
        m_graph->ClearSeries(series);
        for (const kv840::ViewerPoint& point : points) {
            m_graph->AddPoint(series, point.time, point.value);
        }
        m_graph->RecalcValueRange(true);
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
    if (m_series->choice(series) != 0) {
        beginWork(row::kViewerReading);
    }
    requestSeries(series);
}

void CDBDialog::onSwitchToggled(int series, bool on) {
    // A hidden series keeps its points.
    m_graph->setSeriesVisible(series, on);
    m_graph->Redraw(true);
}

void CDBDialog::onColourChosen(int series, int32_t colour) {
    m_settings.*kSeriesColours[static_cast<size_t>(series)] = colour;
    m_settings.m_bModified = 1;
    m_graph->setSeriesColour(series, static_cast<uint32_t>(colour));
    m_graph->Redraw(true);
}

void CDBDialog::onFromChanged(QDate date) {
    if (!m_fileOpen || !date.isValid()) {
        return;
    }
    // Only the span shown changes; the filter takes effect at the next load.
    m_graph->SetTimeRange(dayStart(date), m_graph->model().timeEnd());
    m_graph->RecalcValueRange(false);
    m_graph->Redraw(true);
}

void CDBDialog::onToChanged(QDate date) {
    if (!m_fileOpen || !date.isValid()) {
        return;
    }
    m_graph->SetTimeRange(m_graph->model().timeStart(), dayEnd(date));
    m_graph->RecalcValueRange(false);
    m_graph->Redraw(true);
}

void CDBDialog::onErrorRowActivated(int row) {
    if (row < 0 || row >= m_errorView->model().rowCount()) {
        return;
    }
    // A time outside the graph's range is not reported.
    m_graph->GoToTime(m_errorView->model().item(row).time);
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
        m_graph->ToggleCursor();
        break;
    case ViewerCommand::GoTo:
        OnGoTo();
        break;
    case ViewerCommand::ScrollLeft:
        m_graph->ScrollLeft();
        break;
    case ViewerCommand::ScrollRight:
        m_graph->ScrollRight();
        break;
    case ViewerCommand::ZoomIn:
        m_graph->ZoomIn();
        break;
    case ViewerCommand::ZoomOut:
        m_graph->ZoomOut();
        break;
    case ViewerCommand::ZoomReset:
        m_graph->ZoomReset();
        break;
    case ViewerCommand::ZoomArea:
        m_graph->ToggleZoomMode();
        break;
    case ViewerCommand::MaxEdit:
        m_graph->ToggleMaxEdit();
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
    m_graph->ApplyGraphSettings();
    for (int n = 0; n < kv840::kViewerSeriesCount; ++n) {
        const int32_t colour = m_settings.*kSeriesColours[static_cast<size_t>(n)];
        m_graph->setSeriesColour(n, static_cast<uint32_t>(colour));
        m_series->setColour(n, colour);
    }
    m_graph->Redraw(true);
}

void CDBDialog::OnGoTo() {
    QDateTime initial = QDateTime::currentDateTime();
    if (m_graph->model().timeStart() != 0.0) {
        if (const std::optional<kv840::LocalDateTime> start =
                kv840::fromOleDate(m_graph->model().timeStart())) {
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
    if (!m_graph->GoToTime(oleAt(day, time.hour(), time.minute(), time.second()))) {
        m_prompts.showMessage(this, m_texts.text(row::kViewerNoPosition),
                              m_texts.text(row::kErrorCaption), kv840::MessageIcon::Warning);
    }
}
