#include "viewer_worker.h"

#include "summary_cache.h"

#include <algorithm>

namespace kv840 {

ViewerWorker::ViewerWorker(const TextSource& texts, DBMessages& messages, QObject* parent)
    : QObject(parent), m_db(texts, messages), m_cacheDir(summaryCacheDirectory()) {
    registerViewerMetaTypes();
}

ViewerWorker::~ViewerWorker() = default;

void ViewerWorker::openFile(int id, const QString& path) {
    m_db.Close();
    m_cache.close();
    m_cacheDeclined = false;
    m_stopBuild.store(m_closing.load());
    // Looking never changes a file: one that is not a measurement log says so
    // (through the messages) and stays as it was.
    bool ok = m_db.SetPath(path, DBAccess::Reading) && m_db.Open(false) == db::kOk &&
              m_db.OpenTable(false) == db::kOk;
    ViewerFileInfo info;
    if (ok) {
        info = readInfo();
    } else {
        m_db.Close();
    }
    emit opened(id, ok, info, ok ? m_db.GetFullPath() : QString());
}

void ViewerWorker::refreshInfo(int id) {
    followWriter();
    emit infoRead(id, readInfo());
}

void ViewerWorker::loadSeries(int id, int series, int choice, QDate from, QDate to) {
    std::vector<ViewerPoint> points;
    followWriter();
    if (choice <= 0 || !m_db.isOpen()) {
        emit seriesLoaded(id, series, ViewerPoints());
        return;
    }
    const ViewerLoadResult result = LoadSeries(m_db, choice + 1, from, to, points);
    // What was read before a failure stays drawn.
    emit seriesLoaded(id, series, ViewerPoints(std::move(points)));
    if (!result.ok) {
        emit loadFailed(id, result.error);
    }
}

void ViewerWorker::loadErrorList(int id, QDate from, QDate to) {
    std::vector<ViewerEventStep> steps;
    followWriter();
    if (!m_db.isOpen()) {
        emit errorListLoaded(id, steps);
        return;
    }
    const ViewerLoadResult result = LoadErrorList(m_db, from, to, steps);
    emit errorListLoaded(id, steps);
    if (!result.ok) {
        emit loadFailed(id, result.error);
    }
}

void ViewerWorker::loadAll(int id, const QList<int>& choices, QDate from, QDate to) {
    std::vector<int> columns;
    for (const int choice : choices) {
        if (choice > 0) {
            columns.push_back(choice + 1);
        }
    }
    std::vector<std::vector<ViewerPoint>> loaded;
    std::vector<ViewerEventStep> steps;
    ViewerLoadResult result;
    followWriter();
    if (m_db.isOpen()) {
        result = LoadPeriod(m_db, columns, from, to, loaded, &steps);
    }
    std::size_t next = 0;
    for (qsizetype series = 0; series < choices.size(); ++series) {
        ViewerPoints points;
        if (choices[series] > 0 && next < loaded.size()) {
            points = ViewerPoints(std::move(loaded[next++]));
        }
        emit seriesLoaded(id, static_cast<int>(series), points);
    }
    emit errorListLoaded(id, steps);
    if (!result.ok) {
        emit loadFailed(id, result.error);
    }
}

void ViewerWorker::setSummaryCacheDirectory(const QString& directory) {
    m_cache.close();
    m_cacheDir = directory;
}

void ViewerWorker::stopCacheBuild(bool forGood) {
    if (forGood) {
        m_closing.store(true);
    }
    m_stopBuild.store(true);
}

DBConnection* ViewerWorker::summariesFor(int id, const ViewerViewRequest& request) {
    switch (findSummaries(m_db, m_cacheDir, m_cache)) {
    case SummarySource::File:
        return &m_db.connection();
    case SummarySource::Cache:
        return &m_cache;
    case SummarySource::None:
        break;
    }
    int64_t rows = 0;
    if (!request.grid || m_cacheDeclined || m_closing.load() ||
        !tableRowsIn(m_db, request.span, rows) ||
        !needsSummaries(rows, request.grid->columns(), request.rawRowLimit)) {
        return nullptr;
    }
    // Reading every row once pays for itself at the first wide view; the file itself is
    // never written (the cache lies in the user's cache directory).
    int shown = -1;
    SummaryProgress progress{
        [this, id, &shown](int64_t done, int64_t total) {
            // A thousandth at a time is all a progress bar shows.
            const int now =
                total > 0 ? static_cast<int>(std::min<int64_t>(done * 1000 / total, 1000)) : 0;
            if (now != shown) {
                shown = now;
                emit cacheProgress(id, done, total);
            }
        },
        &m_stopBuild};
    emit cacheProgress(id, 0, rows);
    QString error;
    const SummaryBuild built = buildSummaryCache(m_db, m_cacheDir, progress, error);
    // A stop asked for before the build began counts for it; one after it, for nothing.
    m_stopBuild.store(m_closing.load());
    const bool done = built == SummaryBuild::Done &&
                      findSummaries(m_db, m_cacheDir, m_cache) == SummarySource::Cache;
    // Stopped or failed: this file is read row by row until it is opened again, rather
    // than asking at every zoom.
    m_cacheDeclined = !done;
    emit cacheBuildEnded(id, done);
    return done ? &m_cache : nullptr;
}

void ViewerWorker::loadView(int id, const ViewerViewRequest& request) {
    if (request.followsView && id < m_latestView.load()) {
        emit viewLoaded(id, false);
        return;
    }
    std::vector<int> columns;
    for (std::size_t n = 0; n < request.choices.size(); ++n) {
        if ((request.wanted & (1u << n)) != 0 && request.choices[n] > 0) {
            columns.push_back(request.choices[n] + 1);
        }
    }
    std::vector<std::vector<ViewerPoint>> loaded;
    std::vector<ViewerEventStep> steps;
    ViewerLoadResult result;
    ViewerViewKind kind = ViewerViewKind::Span;
    followWriter();
    if (m_db.isOpen()) {
        DBConnection* summaries = summariesFor(id, request);
        result = LoadView(m_db, summaries, columns, request.span,
                          request.grid ? &*request.grid : nullptr, request.rawRowLimit, loaded,
                          request.events ? &steps : nullptr, kind);
    }
    std::size_t next = 0;
    for (std::size_t n = 0; n < request.choices.size(); ++n) {
        if ((request.wanted & (1u << n)) == 0) {
            continue;
        }
        std::vector<ViewerPoint> points;
        if (request.choices[n] > 0 && next < loaded.size()) {
            points = std::move(loaded[next++]);
        }
        emit seriesLoaded(id, static_cast<int>(n), ViewerPoints(std::move(points)));
    }
    if (request.events) {
        emit errorListLoaded(id, steps);
    }
    emit viewLoaded(id, kind == ViewerViewKind::Span);
    if (!result.ok) {
        emit loadFailed(id, result.error);
    }
}

void ViewerWorker::backup(int id, const QString& target) {
    QString error;
    followWriter();
    const bool ok = backupDatabase(m_db, target, error);
    emit backupDone(id, ok, target);
}

void ViewerWorker::clearTable(int id) {
    // The one change the viewer makes to a file: on a connection of its own
    // that keeps the file's journal mode.
    if (m_db.isOpen()) {
        const QString path = m_db.GetFullPath();
        m_db.Close();
        if (m_db.SetPath(path, DBAccess::Editing) && m_db.Open(false) == db::kOk &&
            m_db.OpenTable(false) == db::kOk) {
            m_db.ClearTable(); // its failure is not reported, as for every clear
        }
    }
    m_db.Close();
    m_cache.close();
    emit cleared(id);
}

void ViewerWorker::followWriter() {
    if (m_db.isOpen() && m_db.FollowWriter() != db::kOk) {
        m_db.Close();
    }
}

void ViewerWorker::closeFile(int id) {
    m_db.Close();
    m_cache.close();
    emit closed(id);
}

void ViewerWorker::deleteFile(int id, const QString& path) {
    // The same file however it is named (links, relative parts): the engine would go on
    // reading a file no directory names any more.
    if (m_db.isOpen() && isSameFile(path, m_db.GetFullPath())) {
        m_db.Close();
        m_cache.close();
    }
    emit deleted(id, deleteDatabaseFile(path), path);
}

ViewerFileInfo ViewerWorker::readInfo() {
    ViewerFileInfo info;
    if (!m_db.isOpen()) {
        return info;
    }
    m_db.GetRecordCount(info.count);
    // An empty table has no first or last row; its times show as the zero date.
    const DBDateTime zero{0.0, DBDateTime::Status::Valid};
    if (m_db.GetFirstTime(info.first) != db::kOk) {
        info.first = zero;
    }
    if (m_db.GetLastTime(info.last) != db::kOk) {
        info.last = zero;
    }
    return info;
}

} // namespace kv840
