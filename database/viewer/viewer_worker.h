// ViewerWorker: the database viewer's work off the window's thread. The window
// moves one instance onto its own QThread and calls its slots by queued
// invocation; every answer comes back as a queued signal carrying the request
// id the window chose, so the window can drop answers it no longer wants.
//
// The worker owns its CMeasurementDB connection; it is used on the worker's
// thread only. Construct it before moving it: the connection is not opened
// until openFile.
#pragma once

#include "db_messages.h"
#include "measurement_db.h"
#include "text_source.h"
#include "viewer_data.h"
#include "viewer_view.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace kv840 {

// What the graph shows, to be loaded at its resolution (see viewer_view.h).
struct ViewerViewRequest {
    std::array<int, kViewerSeriesCount> choices{}; // as in loadSeries, per series
    uint32_t wanted = 0;                           // bit n: series n is loaded and answered
    bool events = false;                           // the event steps of the span as well
    ViewerDateRange span{};                        // the chosen days
    std::optional<ViewerColumnGrid> grid;          // none: the span row by row, as loadAll
    int64_t rawRowLimit = kViewerRawRowLimit;
    // Only follows the view: a later request that does the same makes it needless.
    bool followsView = false;
};

class ViewerWorker : public QObject {
    Q_OBJECT
public:
    // `texts` and `messages` must outlive the worker; `messages` is called on the worker's thread.
    ViewerWorker(const TextSource& texts, DBMessages& messages, QObject* parent = nullptr);
    ~ViewerWorker() override;

public slots:
    // Closes the current file, then opens `path` for reading (nothing in it or beside it
    // changes) and checks its table; a file that is not a measurement log is reported through
    // the messages. Every later request first follows a logger that started on the file since.
    void openFile(int id, const QString& path);
    void refreshInfo(int id);
    // `series` is the window's series (0..4), handed back as it is; `choice` is the column
    // chooser's item: 0 means none (empty points), k >= 1 the column at index k + 1.
    void loadSeries(int id, int series, int choice, QDate from, QDate to);
    void loadErrorList(int id, QDate from, QDate to);
    // Opening a file and a refresh in one pass over the days: seriesLoaded for series
    // 0 .. choices.size() - 1 (choice per series as in loadSeries), then errorListLoaded,
    // then loadFailed on an engine failure; all with `id`.
    void loadAll(int id, const QList<int>& choices, QDate from, QDate to);
    // Online backup of the open file to `target`, replacing it.
    void backup(int id, const QString& target);
    // Deletes every row through a read-write connection of its own, then closes the file.
    void clearTable(int id);
    void closeFile(int id);
    // Deletes `path` (see deleteDatabaseFile), closing the open file first when it is that
    // file; a file of another name is left open.
    void deleteFile(int id, const QString& path);
    // The wanted series of the request (seriesLoaded each), then the event steps when asked
    // (errorListLoaded), then viewLoaded, then loadFailed on an engine failure; all with `id`.
    // A file without summaries in it or in the cache gets its cache built first when the span
    // needs summaries (cacheProgress, then cacheBuildEnded), unless a build was stopped or
    // failed since the file was opened; without one the span is read row by row. A request
    // that follows the view, with a later one posted (setLatestView), answers viewLoaded alone.
    void loadView(int id, const kv840::ViewerViewRequest& request);
    // Where the summary caches are kept; summaryCacheDirectory() until set.
    void setSummaryCacheDirectory(const QString& directory);

public:
    // --- any thread -------------------------------------------------------------------------
    // Stops the cache build under way, or the next one of the open file (it then leaves
    // nothing behind and the view is read row by row); with `forGood`, every later one as
    // well, for an owner about to go.
    void stopCacheBuild(bool forGood = false);
    // The latest loadView request that follows the view: earlier ones still queued skip their
    // work.
    void setLatestView(int id) { m_latestView.store(id); }

signals:
    void opened(int id, bool ok, const kv840::ViewerFileInfo& info, const QString& fullPath);
    void infoRead(int id, const kv840::ViewerFileInfo& info);
    // The points are shared, not copied, on their way to the session and the graph.
    void seriesLoaded(int id, int series, const kv840::ViewerPoints& points);
    void errorListLoaded(int id, const std::vector<kv840::ViewerEventStep>& steps);
    void loadFailed(int id, const kv840::ViewerLoadError& error);
    void backupDone(int id, bool ok, const QString& target);
    void cleared(int id);
    void closed(int id);
    void deleted(int id, kv840::ViewerDeleteResult result, const QString& path);
    // `wholeSpan`: the series hold every row of the span, so zooming and scrolling need no load.
    void viewLoaded(int id, bool wholeSpan);
    void cacheProgress(int id, qint64 done, qint64 total);
    void cacheBuildEnded(int id, bool built);

private:
    ViewerFileInfo readInfo();
    // Opens the file anew when a writer started on it since it was opened (a
    // failure closes it; the requests then answer as without a file).
    void followWriter();
    // The connection holding the summaries of the open file (its own, or its cache), built
    // for `request` when it needs them; null when there are none.
    DBConnection* summariesFor(int id, const ViewerViewRequest& request);

    CMeasurementDB m_db;
    QString m_cacheDir;
    DBConnection m_cache;
    bool m_cacheDeclined = false; // a build of the open file's cache was stopped or failed
    std::atomic<bool> m_stopBuild{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_latestView{0};
};

} // namespace kv840
