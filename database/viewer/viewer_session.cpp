/*
 * ViewerSession posts the viewer's requests to a ViewerWorker on its own thread and matches the
 * answers to them by id. Each request takes a fresh id from m_nextId into m_pending, and m_current
 * keeps the latest id for each kind of load, so an answer to an older id is still finished but its
 * data is dropped. Loaded series and events are kept in m_loaded together with the days they were
 * loaded for. finish removes an answered id; once none is pending it emits settled after an
 * opening or a refresh, then idle. requestView is tried first, and the per-kind loads run only
 * when no column grid is available.
 */
#include "viewer_session.h"

#include "ole_date.h"
#include "text_rows.h"
#include "viewer_worker.h"

#include <QList>
#include <algorithm>
#include <optional>
#include <utility>

namespace kv840 {

namespace {

// An invalid status, or a value fromOleDate cannot turn into a date, gives an invalid QDate, which
// setLimits treats as no bound.
QDate dateOf(const DBDateTime& time) {
    if (time.status == DBDateTime::Status::Invalid) {
        return {};
    }
    const std::optional<LocalDateTime> when = fromOleDate(time.value);
    return when ? QDate(when->year, when->month, when->day) : QDate();
}

// Where a date picker limited to `limits` puts `date`.
QDate clampDate(QDate date, const ViewerDays& limits) {
    // A date not set yet goes to the last day the file holds.
    if (!date.isValid()) {
        return limits.to;
    }
    // std::clamp needs from <= to, which setLimits ensures before calling; e.g. 1 Jan within 5
    // Jan..9 Jan gives 5 Jan.
    return std::clamp(date, limits.from, limits.to);
}

// The worker's signals carry the viewer's types across threads: they are
// registered before the worker exists.
QString workerThreadName() {
    // Called from the member initializer of m_work, so the registration runs before m_work builds
    // the worker.
    registerViewerMetaTypes();
    return QStringLiteral("viewer worker");
}

} // namespace

ViewerSession::ViewerSession(const TextSource& texts, DBMessages& messages, QObject* parent)
    : QObject(parent), m_work(workerThreadName(), texts, messages) {
    // The worker belongs to m_work; this pointer stays valid for as long as m_work lives.
    m_worker = &m_work.worker();
    connectWorker();
}

ViewerSession::~ViewerSession() {
    // A cache build would hold the thread for as long as the file takes to read.
    m_worker->stopCacheBuild(true);
    // The worker's connection is closed on its own thread before it ends.
    ViewerWorker* worker = m_worker;
    // The blocking call returns only after closeFile(0) has run on the worker's thread, so the
    // connection is closed before m_work is destroyed.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closeFile(0); }, Qt::BlockingQueuedConnection);
    // m_work then joins the thread and deletes the worker.
}

void ViewerSession::connectWorker() {
    connect(m_worker, &ViewerWorker::opened, this, &ViewerSession::onOpened);
    connect(m_worker, &ViewerWorker::infoRead, this, &ViewerSession::onInfoRead);
    connect(m_worker, &ViewerWorker::seriesLoaded, this, &ViewerSession::onSeriesLoaded);
    connect(m_worker, &ViewerWorker::errorListLoaded, this, &ViewerSession::onErrorListLoaded);
    connect(m_worker, &ViewerWorker::loadFailed, this, &ViewerSession::onLoadFailed);
    connect(m_worker, &ViewerWorker::backupDone, this, &ViewerSession::onBackupDone);
    connect(m_worker, &ViewerWorker::cleared, this, &ViewerSession::onCleared);
    connect(m_worker, &ViewerWorker::deleted, this, &ViewerSession::onDeleted);
    connect(m_worker, &ViewerWorker::viewLoaded, this, &ViewerSession::onViewLoaded);
    connect(m_worker, &ViewerWorker::cacheProgress, this,
            [this](int id, qint64 done, qint64 total) {
                // Progress for an id that is no longer pending is dropped.
                if (m_pending.count(id) != 0) {
                    emit cacheProgress(done, total);
                }
            });
    // The end of a build is passed on whatever id it carries.
    connect(m_worker, &ViewerWorker::cacheBuildEnded, this,
            [this](int, bool built) { emit cacheBuildEnded(built); });
    // `closed` answers only the destructor's blocking call.
}

int ViewerSession::choice(int series) const {
    // A series out of range reads as choice 0, the same as one not chosen.
    return series >= 0 && series < kViewerSeriesCount ? m_choices[static_cast<size_t>(series)] : 0;
}

ViewerDateRange ViewerSession::visibleRange() const {
    // Without a callback for the visible range, the whole span is used.
    return m_visibleRange ? m_visibleRange() : span();
}

// --- requests ----------------------------------------------------------------------------

int ViewerSession::request(int textRow) {
    const int id = m_nextId++;
    m_pending.insert(id);
    // Only requests with a text row are announced; quietRequest adds the id without it.
    emit started(textRow);
    return id;
}

int ViewerSession::quietRequest() {
    const int id = m_nextId++;
    m_pending.insert(id);
    return id;
}

bool ViewerSession::requestView(uint32_t wanted, bool events, const ViewerDays& days, bool quiet) {
    std::optional<ViewerColumnGrid> grid = m_columnGrid ? m_columnGrid() : std::nullopt;
    if (!grid) {
        // False lets the caller fall back to loads of its own kind.
        return false;
    }
    const int id = quiet ? quietRequest() : request(row::kViewerReading);
    m_views.insert(id);
    m_daysOf[id] = days;
    // Each bit of `wanted` makes this id current for that series; e.g. wanted 0b101 claims series
    // 0 and 2 and leaves the others as they were.
    for (int n = 0; n < kViewerSeriesCount; ++n) {
        if ((wanted & (1u << n)) != 0) {
            m_current.series[static_cast<size_t>(n)] = id;
        }
    }
    if (events) {
        m_current.events = id;
    }
    m_viewGrid = grid;
    m_viewDays = days;
    ViewerViewRequest view;
    view.choices = m_choices;
    view.wanted = wanted;
    view.events = events;
    view.span = viewerDateRange(days.from, days.to);
    view.grid = std::move(grid);
    view.rawRowLimit = m_rawRowLimit;
    view.followsView = quiet;
    if (quiet) {
        // A quiet load is marked as the latest view on the worker before the load is posted.
        m_worker->setLatestView(id);
    }
    post([id, view](ViewerWorker& w) { w.loadView(id, view); });
    return true;
}

void ViewerSession::viewMoved() {
    // The view is reloaded only when the last view did not cover the whole span and the grid's
    // columns have changed since then.
    if (!m_fileOpen || !m_viewBounded || !m_columnGrid) {
        return;
    }
    const std::optional<ViewerColumnGrid> grid = m_columnGrid();
    if (!grid || (m_viewGrid && grid->sameColumns(*m_viewGrid))) {
        return;
    }
    uint32_t wanted = 0;
    for (int n = 0; n < kViewerSeriesCount; ++n) {
        // Every series with a choice above 0 is reloaded quietly, the events never.
        if (m_choices[static_cast<size_t>(n)] > 0) {
            wanted |= 1u << n;
        }
    }
    if (wanted != 0) {
        requestView(wanted, false, m_viewDays, true);
    }
}

void ViewerSession::stopCacheBuild() {
    m_worker->stopCacheBuild();
}

void ViewerSession::setSummaryCacheDirectory(const QString& directory) {
    post([directory](ViewerWorker& w) { w.setSummaryCacheDirectory(directory); });
}

void ViewerSession::post(std::function<void(ViewerWorker&)> call) {
    m_work.post([call = std::move(call)](ViewerWorker& worker, int) { call(worker); });
}

void ViewerSession::finish(int id) {
    // An id that is not pending, because it was finished already or was never made here, changes
    // nothing.
    if (m_pending.erase(id) == 0) {
        return;
    }
    m_daysOf.erase(id);
    m_views.erase(id);
    if (!m_pending.empty()) {
        return;
    }
    // std::exchange resets m_settling, so settled is emitted once for each opening or refresh.
    const Settling settling = std::exchange(m_settling, Settling::Nothing);
    if (settling == Settling::Opening) {
        setState(ViewerState::FileOpen);
    }
    if (settling != Settling::Nothing) {
        emit settled();
    }
    emit idle();
}

void ViewerSession::setState(ViewerState state) {
    m_state = state;
    emit stateChanged(state);
}

void ViewerSession::setLimits(const ViewerFileInfo& info) {
    QDate first = dateOf(info.first);
    const QDate last = dateOf(info.last);
    if (!last.isValid()) {
        // Without a last date the limits and the chosen days stay as they were.
        return;
    }
    if (!first.isValid() || first > last) {
        // A missing first date, or one after the last, collapses the limits to the single last
        // day.
        first = last;
    }
    m_limits = {first, last};
    m_days = {clampDate(m_days.from, m_limits), clampDate(m_days.to, m_limits)};
}

void ViewerSession::forgetSeries() {
    m_choices.fill(0);
    m_current.series.fill(0);
    m_loaded.series = {};
    m_loaded.seriesDays = {};
    m_viewGrid.reset();
    m_viewBounded = false;
}

void ViewerSession::open(const QString& path) {
    const int id = request(row::kViewerReading);
    m_current.open = id;
    post([id, path](ViewerWorker& w) { w.openFile(id, path); });
}

void ViewerSession::refresh() {
    if (!m_fileOpen) {
        return;
    }
    const int id = request(row::kViewerReading);
    m_current.info = id;
    post([id](ViewerWorker& w) { w.refreshInfo(id); });
}

void ViewerSession::setDays(const ViewerDays& days) {
    m_days = days;
}

void ViewerSession::choose(int series, int choice) {
    if (series < 0 || series >= kViewerSeriesCount) {
        return;
    }
    const auto n = static_cast<size_t>(series);
    m_choices[n] = choice;
    if (!m_fileOpen) {
        return;
    }
    // Choice 0 empties the series at once, with no request to the worker.
    if (choice == 0) {
        // Also drops the answer of a load still under way.
        m_current.series[n] = 0;
        m_loaded.series[n] = {};
        m_loaded.seriesDays[n] = {};
        emit seriesLoaded(series);
        return;
    }
    if (requestView(1u << n, false, m_days, false)) {
        return;
    }
    // The fallback when requestView had no grid: one load for this series over the chosen days.
    const int id = request(row::kViewerReading);
    m_current.series[n] = id;
    m_daysOf[id] = m_days;
    const ViewerDays days = m_days;
    post([id, series, choice, days](ViewerWorker& w) {
        w.loadSeries(id, series, choice, days.from, days.to);
    });
}

void ViewerSession::loadAll(const std::array<int, kViewerSeriesCount>& choices) {
    // One pass over the days for every series and the events; its answers share one id, and
    // the event list comes last.
    m_choices = choices;
    // (1 << count) - 1 sets one bit for each series, so a single view load covers all of them and
    // the events.
    if (requestView((1u << kViewerSeriesCount) - 1, true, m_days, false)) {
        return;
    }
    const int id = request(row::kViewerReading);
    // A combined id is left pending by onSeriesLoaded and is finished by the event list, which
    // comes last.
    m_combined.insert(id);
    m_current.series.fill(id);
    m_current.events = id;
    m_daysOf[id] = m_days;
    const QList<int> list(choices.begin(), choices.end());
    const ViewerDays days = m_days;
    post([id, list, days](ViewerWorker& w) { w.loadAll(id, list, days.from, days.to); });
}

void ViewerSession::loadEvents() {
    if (requestView(0, true, m_days, false)) {
        return;
    }
    const int id = request(row::kViewerReading);
    m_current.events = id;
    m_daysOf[id] = m_days;
    const ViewerDays days = m_days;
    post([id, days](ViewerWorker& w) { w.loadErrorList(id, days.from, days.to); });
}

void ViewerSession::dropSeries() {
    forgetSeries();
}

void ViewerSession::readBackupInfo() {
    if (!m_fileOpen) {
        return;
    }
    const int id = request(row::kViewerReading);
    m_current.backupInfo = id;
    post([id](ViewerWorker& w) { w.refreshInfo(id); });
}

void ViewerSession::backup(const QString& target) {
    const int id = request(row::kViewerReading);
    m_current.backup = id;
    post([id, target](ViewerWorker& w) { w.backup(id, target); });
}

void ViewerSession::clear() {
    if (!m_fileOpen) {
        return;
    }
    const int id = request(row::kViewerClearing);
    m_current.clear = id;
    post([id](ViewerWorker& w) { w.clearTable(id); });
}

bool ViewerSession::deleteFile(const QString& path) {
    // The same file however it is named (links, relative parts).
    const bool wasOpen = m_fileOpen && isSameFile(path, m_openPath);
    if (wasOpen) {
        m_fileOpen = false;
        m_openPath.clear();
        forgetSeries();
        m_loaded.events.clear();
        m_loaded.eventDays = {};
        m_current.events = 0;
        m_settling = Settling::Nothing;
        setState(ViewerState::NoFile);
    }
    // The worker lets go of the file first when it holds it.
    const int id = request(row::kViewerReading);
    post([id, path](ViewerWorker& w) { w.deleteFile(id, path); });
    return wasOpen;
}

// --- answers ------------------------------------------------------------------------------

void ViewerSession::onOpened(int id, bool ok, const ViewerFileInfo& info, const QString& fullPath) {
    // An answer to an earlier open is only finished.
    if (id == m_current.open) {
        m_fileOpen = ok;
        m_openPath = ok ? fullPath : QString();
        // The loads of the file shown before are of no use any more; the events on show
        // stay until the new file's arrive.
        forgetSeries();
        m_current.events = 0;
        if (!ok) {
            m_settling = Settling::Nothing;
            setState(ViewerState::NoFile);
            emit opened(false);
        } else {
            m_info = info;
            setLimits(info);
            // A newly opened file starts on its last day alone.
            m_days = {m_limits.to, m_limits.to};
            m_settling = Settling::Opening;
            // The window presets its choices and asks for them (or the events) here, before
            // this answer counts as done, so the session never looks idle in between.
            emit opened(true);
        }
    }
    finish(id);
}

void ViewerSession::onInfoRead(int id, const ViewerFileInfo& info) {
    if (id == m_current.info && m_fileOpen) {
        m_info = info;
        // The chosen days stay where the new limits allow it.
        setLimits(info);
        emit infoRead();
        // The reload is requested before this id is finished, so m_pending never empties between
        // the info and the reloaded series, and settled comes only after them.
        loadAll(m_choices);
        m_settling = Settling::Refreshing;
    } else if (id == m_current.backupInfo && m_fileOpen) {
        // Info read for a backup only reports the info; the limits and the loads stay as they are.
        emit backupInfoRead(info);
    }
    finish(id);
}

void ViewerSession::onSeriesLoaded(int id, int series, const ViewerPoints& points) {
    if (series >= 0 && series < kViewerSeriesCount &&
        id == m_current.series[static_cast<size_t>(series)]) {
        const auto n = static_cast<size_t>(series);
        m_loaded.series[n] = {m_choices[n], points};
        m_loaded.seriesDays[n] = m_daysOf[id];
        emit seriesLoaded(series);
    }
    // Combined and view ids are finished by their event list or their viewLoaded answer, not by
    // each series.
    if (m_combined.count(id) == 0 && m_views.count(id) == 0) {
        finish(id);
    }
}

void ViewerSession::onErrorListLoaded(int id, const std::vector<ViewerEventStep>& steps) {
    if (id == m_current.events) {
        m_loaded.events = steps;
        m_loaded.eventDays = m_daysOf[id];
        emit eventsLoaded();
    }
    m_combined.erase(id);
    if (m_views.count(id) == 0) {
        finish(id);
    }
}

void ViewerSession::onViewLoaded(int id, bool wholeSpan) {
    if (std::find(m_current.series.begin(), m_current.series.end(), id) != m_current.series.end() ||
        id == m_current.events) {
        // A view that covered less than the whole span lets viewMoved reload it as the user moves.
        m_viewBounded = !wholeSpan;
    }
    finish(id);
}

void ViewerSession::onLoadFailed(int id, const ViewerLoadError& error) {
    // Id 0 stands for no current load of a kind, so it never counts as current.
    const bool current = id != 0 && (id == m_current.events ||
                                     std::find(m_current.series.begin(), m_current.series.end(),
                                               id) != m_current.series.end());
    finish(id);
    // A failure of a load the user no longer wants is not worth a word.
    if (current) {
        emit loadFailed(error);
    }
}

void ViewerSession::onBackupDone(int id, bool ok, const QString& target) {
    // finish runs first, so idle may be emitted before backupDone.
    finish(id);
    if (id == m_current.backup) {
        emit backupDone(ok, target);
    }
}

void ViewerSession::onCleared(int id) {
    if (id == m_current.clear) {
        // A cleared table leaves the session without an open file and forgets its series, but the
        // state is not changed here.
        m_fileOpen = false;
        m_openPath.clear();
        forgetSeries();
        emit cleared();
    }
    finish(id);
}

void ViewerSession::onDeleted(int id, ViewerDeleteResult result, const QString& path) {
    // Every deletion is reported: the file is gone (or not) whatever came after it.
    finish(id);
    emit deleted(result, path);
}

} // namespace kv840
