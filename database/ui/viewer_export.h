// The viewer's export commands: the rows on show as a CSV file, written on a
// thread of its own behind the progress window with its Cancel button, and the
// graph as a PNG or SVG file or on paper (a PDF file through the print dialog).
#pragma once

#include "csv_export.h"
#include "db_messages.h"
#include "progress_window.h"
#include "text_source.h"
#include "worker_thread.h"

#include <QObject>
#include <QString>

class CDlgToolBar;
class CUltraGraph;
class QWidget;

namespace kv840 {

class ViewerPrompts;
class ViewerSession;

// What the CSV command writes: the rows of the time the graph shows, both ends
// included, as far as it lies inside the chosen days (zoomed or scrolled, that
// is less than the days; a graph not laid out yet shows the whole days), with
// the columns of the chosen series in series order, each once, and then the
// program's event mask. Raw rows rather than the graph's points: the file is
// for reading the values, not for redrawing the lines.
CsvExportRequest viewerCsvRequest(const ViewerSession& session);

// Writes one CSV export at a time through a read connection of its own to the
// log, opened for the request and closed after it.
class CsvExportWorker : public QObject {
    Q_OBJECT
public:
    // `texts` and `messages` must outlive the worker; `messages` is called on
    // the worker's thread (the log layer's own reports, such as a file that is
    // not a log).
    CsvExportWorker(const CancelFlag& cancel, const TextSource& texts, DBMessages& messages);

    // Exports `request` from the log `logPath` into `target` (exportCsvFile):
    // progressed every kCsvProgressRows rows, then finished, both with `id`.
    // A cancel of `id` ends it with Cancelled and no file under `target`.
    void exportFile(int id, const QString& logPath, const kv840::CsvExportRequest& request,
                    const QString& target);

signals:
    void progressed(int id, qint64 rows);
    void finished(int id, const kv840::CsvExportResult& result);

private:
    const CancelFlag& m_cancel;
    const TextSource& m_texts;
    DBMessages& m_messages;
};

// The three commands in the viewer's window, with the toolbar that carries them.
class ViewerExport : public QObject {
    Q_OBJECT
public:
    // Everything referenced must outlive this object; the window owns it.
    ViewerExport(QWidget& window, const TextSource& texts, ViewerPrompts& prompts,
                 const ViewerSession& session, CUltraGraph& graph, DBMessages& messages);
    ~ViewerExport() override;

    // The buttons of kFirstExportCommand .. kLastExportCommand, made as a child of the
    // window beside the file commands `fileTools`; the window enables them by its state.
    CDlgToolBar* makeToolBar(const CDlgToolBar& fileTools);

    // ExportCsv, SaveGraph or PrintGraph; anything else does nothing. A CSV export
    // asked for while one runs is refused.
    void run(int command);
    // A CSV export is under way (from the file dialog's answer to the final message).
    bool busy() const { return m_exportId != 0; }
    // Stops the CSV export under way, as the progress window's Cancel does; it ends
    // with the cancelled message once the worker has dropped its file.
    void cancel();
    // The progress window while a CSV export runs.
    ProgressWindow* progressWindow() const { return m_progress.data(); }

signals:
    // A CSV export ended and its message was shown.
    void csvExportEnded(const kv840::CsvExportResult& result);

private:
    void exportCsv();
    void saveGraph();
    void printGraph();
    void onProgressed(int id, qint64 rows);
    void onFinished(int id, const CsvExportResult& result);
    // The open log's folder and its name with `suffix` in place of its own.
    QString suggestedName(const QString& suffix) const;
    void message(const QString& text, const QString& caption, bool failed);

    QWidget& m_window;
    const TextSource& m_texts;
    ViewerPrompts& m_prompts;
    const ViewerSession& m_session;
    CUltraGraph& m_graph;
    ProgressHolder m_progress;
    // The export under way (0: none) and its file. Its answers are taken by this id
    // rather than WorkerThread::isCurrent: the end of a cancelled export still has to
    // be heard, since only then is its temporary file gone.
    int m_exportId = 0;
    QString m_target;
    WorkerThread<CsvExportWorker> m_work;
};

} // namespace kv840
