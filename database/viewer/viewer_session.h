// ViewerSession: the database viewer without its window. It runs the viewer's worker on a
// thread of its own, gives every request an id and drops the answers of requests a later one
// replaced, and keeps what the viewer shows: the open file and its record lines, the chosen
// days and columns, and the data last loaded for them. The window builds the controls, hands
// the user's choices to the session and applies the session's results to its controls.
//
// Every call and every signal is on the session's thread (the window's). The worker's
// answers arrive as queued signals; the session updates its state first and then tells the
// window. The data last loaded stays here, so whatever wants "what is viewed" (export,
// printing, a summary per pixel column) asks the session rather than a widget.
#pragma once

#include "db_messages.h"
#include "text_source.h"
#include "viewer_data.h"
#include "viewer_worker.h"
#include "worker_thread.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kv840 {

// The chosen days: the span the graph shows, and what the next load reads.
struct ViewerDays {
    QDate from;
    QDate to;
    friend bool operator==(const ViewerDays&, const ViewerDays&) = default;
};

// One series as last loaded: the chooser's item it was loaded for (0: none) and its points.
// While the session's viewBounded(), they are those of the part in view (see LoadView), after
// one point and before another that hold the lowest and highest value of the days at times no
// window shows.
struct ViewerSeriesData {
    int choice = 0;
    ViewerPoints points; // shared with the graph that draws them
};

// What the last loads brought, series by series and the events. Each part carries the days
// it was read for: a series loaded before the pickers moved keeps its own days.
struct ViewerLoaded {
    std::array<ViewerSeriesData, kViewerSeriesCount> series{};
    std::array<ViewerDays, kViewerSeriesCount> seriesDays{};
    std::vector<ViewerEventStep> events;
    ViewerDays eventDays;
};

class ViewerSession : public QObject {
    Q_OBJECT
public:
    // `texts` and `messages` must outlive the session; `messages` is called on the worker's
    // thread. The worker's thread starts here.
    ViewerSession(const TextSource& texts, DBMessages& messages, QObject* parent = nullptr);
    // Closes the file on the worker's thread and waits for the thread to end.
    ~ViewerSession() override;

    // --- state -------------------------------------------------------------------------------

    ViewerState state() const { return m_state; }
    bool fileOpen() const { return m_fileOpen; }
    // As the worker opened it; empty without a file.
    const QString& openPath() const { return m_openPath; }
    // Requests sent to the worker and not answered yet.
    bool busy() const { return !m_pending.empty(); }
    // The record lines of the open file as last read.
    const ViewerFileInfo& info() const { return m_info; }
    // The days the file's rows cover (first and last row's day); invalid without rows.
    const ViewerDays& dayLimits() const { return m_limits; }
    const ViewerDays& days() const { return m_days; }
    // The chosen days as OLE dates: from the start of the first to the last second of the
    // last; what the graph's time range is set to.
    ViewerDateRange span() const { return viewerDateRange(m_days.from, m_days.to); }
    int choice(int series) const;
    const ViewerLoaded& loaded() const { return m_loaded; }
    // The part of the span the graph shows now (zoomed and scrolled); the whole span until
    // the window tells where to look.
    ViewerDateRange visibleRange() const;
    void setVisibleRangeSource(std::function<ViewerDateRange()> source) {
        m_visibleRange = std::move(source);
    }
    // The graph's pixel columns now (viewerColumnGrid of its model). With a source that gives
    // one, loads read what the graph shows at its resolution (viewer_view.h); without, or
    // while it gives none, they read every row of the chosen days.
    void setColumnGridSource(std::function<std::optional<ViewerColumnGrid>()> source) {
        m_columnGrid = std::move(source);
    }
    // Fewer rows than this (or than four per pixel column) are read row by row.
    void setRawRowLimit(int64_t rows) { m_rawRowLimit = rows; }
    // Where the worker keeps the summary caches of files without summaries of their own.
    void setSummaryCacheDirectory(const QString& directory);
    // The series hold only the part of the chosen days in view, so a move of the view
    // (viewMoved) reads again.
    bool viewBounded() const { return m_viewBounded; }

    // --- requests ------------------------------------------------------------------------------

    // Opens `path` for reading. On success the days become the last day with rows and
    // nothing is chosen; the window then asks for its choices (loadAll) or the events.
    void open(const QString& path);
    // Reads the record lines again, keeps the chosen days inside the new limits and reloads
    // every chosen series and the events. Nothing without a file.
    void refresh();
    // Moves the chosen days; nothing is read until the next load.
    void setDays(const ViewerDays& days);
    // Chooses column item `choice` for `series` and reads it for the chosen days; 0 drops the
    // series at once (and the answer of its load still under way).
    void choose(int series, int choice);
    // Every series with its choice and then the events, in one pass over the chosen days.
    void loadAll(const std::array<int, kViewerSeriesCount>& choices);
    void loadEvents();
    // The graph's columns may have changed (zoom, scroll, size): when they did and the series
    // hold only the part in view, every chosen series is read again for the new view, over
    // the days it was read for. Quiet: no progress window for a move.
    void viewMoved();
    // Stops the summary cache build under way, or the next one of the open file (the view is
    // then read row by row, and the file is not summarised again until it is opened again).
    void stopCacheBuild();
    // Forgets every series (all choices back to none); the events and the file stay.
    void dropSeries();
    // Reads the record lines as they are now, for a backup's name (backupInfoRead).
    void readBackupInfo();
    void backup(const QString& target);
    // Empties the file's table; afterwards no file is open.
    void clear();
    // Deletes `path` on the worker (deleted). When it is the open file, the file is closed
    // and what was loaded forgotten at once: true then.
    bool deleteFile(const QString& path);

signals:
    // A request went to the worker; `textRow` is the progress text it shows.
    void started(int textRow);
    // The last outstanding request was answered.
    void idle();
    void stateChanged(kv840::ViewerState state);
    // An open ended; on success info(), dayLimits() and days() are the new file's.
    void opened(bool ok);
    // A refresh read the record lines; info(), dayLimits() and days() are new, the loads follow.
    void infoRead();
    // Every load of an open or refresh was answered: the record lines may be used.
    void settled();
    void seriesLoaded(int series);
    void eventsLoaded();
    // A load the viewer still wants failed (what was read before it stays).
    void loadFailed(const kv840::ViewerLoadError& error);
    void backupInfoRead(const kv840::ViewerFileInfo& info);
    void backupDone(bool ok, const QString& target);
    void cleared();
    void deleted(kv840::ViewerDeleteResult result, const QString& path);
    // A cache of the file's summaries is being built: `done` of about `total` rows read.
    void cacheProgress(qint64 done, qint64 total);
    // The build ended: built, or stopped (or failed) and the view read row by row.
    void cacheBuildEnded(bool built);

private:
    int request(int textRow);
    int quietRequest();
    // Posts loadView for the series in `wanted` (and the events) over `days`, or false when
    // the graph gives no columns. `quiet`: a move of the view, shown without the progress
    // window and made needless by the next one.
    bool requestView(uint32_t wanted, bool events, const ViewerDays& days, bool quiet);
    void post(std::function<void(ViewerWorker&)> call);
    void finish(int id);
    void setState(ViewerState state);
    void setLimits(const ViewerFileInfo& info);
    void forgetSeries();
    void connectWorker();

    void onOpened(int id, bool ok, const ViewerFileInfo& info, const QString& fullPath);
    void onInfoRead(int id, const ViewerFileInfo& info);
    void onSeriesLoaded(int id, int series, const ViewerPoints& points);
    void onErrorListLoaded(int id, const std::vector<ViewerEventStep>& steps);
    void onLoadFailed(int id, const ViewerLoadError& error);
    void onBackupDone(int id, bool ok, const QString& target);
    void onCleared(int id);
    void onDeleted(int id, ViewerDeleteResult result, const QString& path);
    void onViewLoaded(int id, bool wholeSpan);

    // What an open or refresh still has to do once its loads are answered.
    enum class Settling { Nothing, Opening, Refreshing };

    // The session's requests are all wanted until answered (the pending set),
    // so they carry ids of their own rather than the thread's.
    WorkerThread<ViewerWorker> m_work;
    ViewerWorker* m_worker = nullptr; // m_work's, on its thread

    // Requests: ids count up from 1; 0 is "none". An answer whose id is not the current one
    // of its kind belongs to a replaced request and changes nothing but the pending set.
    int m_nextId = 1;
    std::set<int> m_pending;
    std::set<int> m_combined;           // answered by every series, then the events
    std::set<int> m_views;              // answered by viewLoaded last
    std::map<int, ViewerDays> m_daysOf; // the days each pending load reads
    struct Current {
        int open = 0;
        int info = 0;
        int backupInfo = 0;
        int backup = 0;
        int clear = 0;
        int events = 0;
        std::array<int, kViewerSeriesCount> series{};
    } m_current;
    Settling m_settling = Settling::Nothing;

    ViewerState m_state = ViewerState::WindowOpened;
    bool m_fileOpen = false;
    QString m_openPath;
    ViewerFileInfo m_info;
    ViewerDays m_limits;
    ViewerDays m_days;
    std::array<int, kViewerSeriesCount> m_choices{};
    ViewerLoaded m_loaded;
    std::function<ViewerDateRange()> m_visibleRange;
    std::function<std::optional<ViewerColumnGrid>()> m_columnGrid;
    int64_t m_rawRowLimit = kViewerRawRowLimit;
    // The columns and days of the last view requested; whether its series hold only the
    // part in view.
    std::optional<ViewerColumnGrid> m_viewGrid;
    ViewerDays m_viewDays;
    bool m_viewBounded = false;
};

} // namespace kv840
