/*
 * Implements the viewer's export commands. viewerCsvRequest turns the session's visible time and
 * chosen series into a CsvExportRequest. exportCsv posts that request, with the log path and
 * target file, to a WorkerThread running CsvExportWorker, which opens its own read connection and
 * reports progress and the result by signal. ViewerExport tracks the running export by m_exportId,
 * ignores signals carrying any other id, and drives a progress window whose Cancel raises the
 * worker's cancel flag. Saving and printing the graph run directly in the calling thread through
 * the prompts and the graph export functions.
 */
#include "viewer_export.h"

#include "dlg_toolbar.h"
#include "graph_export.h"
#include "measurement_db.h"
#include "text_rows.h"
#include "ultra_graph.h"
#include "viewer_commands.h"
#include "viewer_prompts.h"
#include "viewer_session.h"

#include <QFileInfo>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace kv840 {

namespace {

// The export buttons are the graph's size: three of them fit beside the file
// commands inside the database group.
constexpr int kExportToolButton = 32;

} // namespace

CsvExportRequest viewerCsvRequest(const ViewerSession& session) {
    const ViewerDateRange days = session.span();
    ViewerDateRange shown = session.visibleRange();
    // An empty or reversed view, or one with a NaN end, fails this test and falls back to the
    // whole days.
    if (!(shown.to > shown.from)) {
        shown = days;
    }
    // The view is clamped to the days: days from 10 to 12 and a view from 9.5 to 11 give 10 to 11.
    const double from = std::max(shown.from, days.from);
    const double to = std::min(shown.to, days.to);
    // The graph draws the row at its last moment too; the export's end is exclusive.
    CsvExportRequest request{{from, std::nextafter(to, std::numeric_limits<double>::infinity())},
                             {}};
    // A series whose choice is 0 or below adds nothing, and a column chosen twice is added once:
    // choices 3, 0, 3 give column 4 only. The event mask column is then appended last in every
    // case.
    for (int series = 0; series < kViewerSeriesCount; ++series) {
        const int choice = session.choice(series);
        if (choice <= 0) {
            continue;
        }
        // The chooser's item k is the table's column k + 1 (ViewerWorker::loadSeries).
        const int column = choice + 1;
        if (std::find(request.columns.begin(), request.columns.end(), column) ==
            request.columns.end()) {
            request.columns.push_back(column);
        }
    }
    request.columns.push_back(column::kProgramEvents);
    return request;
}

// --- the worker -----------------------------------------------------------------------------

CsvExportWorker::CsvExportWorker(const CancelFlag& cancel, const TextSource& texts,
                                 DBMessages& messages)
    : m_cancel(cancel), m_texts(texts), m_messages(messages) {}

void CsvExportWorker::exportFile(int id, const QString& logPath, const CsvExportRequest& request,
                                 const QString& target) {
    CsvExportResult result;
    // A request cancelled while it was still queued ends as Cancelled without opening the log.
    if (m_cancel.cancelled(id)) {
        result.status = CsvExportStatus::Cancelled;
        emit finished(id, result);
        return;
    }
    CMeasurementDB db(m_texts, m_messages);
    // Open runs only after SetPath succeeds, and OpenTable only after Open, so a failure stops at
    // the first step.
    if (!db.SetPath(logPath, DBAccess::Reading) || db.Open(false) != db::kOk ||
        db.OpenTable(false) != db::kOk) {
        // The layer has told the user why.
        result.status = CsvExportStatus::NotOpen;
        emit finished(id, result);
        return;
    }
    // The exporter stops on a flag of its own, looked at before each report:
    // raised here from the request's cancel, it ends the export at the next one.
    std::atomic<bool> stop{false};
    CsvExportControl control;
    control.cancel = &stop;
    // The callback runs inside exportCsvFile on the worker's thread. stop is captured by
    // reference, which holds because exportCsvFile returns before this frame ends.
    control.progress = [this, id, &stop](const CsvExportProgress& progress) {
        if (m_cancel.cancelled(id)) {
            stop.store(true);
        }
        emit progressed(id, progress.rows);
    };
    result = exportCsvFile(db, request, target, control);
    // The connection is closed whatever the result, before finished is sent.
    db.Close();
    emit finished(id, result);
}

// --- the window's commands ------------------------------------------------------------------

ViewerExport::ViewerExport(QWidget& window, const TextSource& texts, ViewerPrompts& prompts,
                           const ViewerSession& session, CUltraGraph& graph, DBMessages& messages)
    : m_window(window), m_texts(texts), m_prompts(prompts), m_session(session), m_graph(graph),
      m_work(QStringLiteral("csv export"), texts, messages) {
    // Both slots drop any signal whose id is not m_exportId.
    connect(&m_work.worker(), &CsvExportWorker::progressed, this, &ViewerExport::onProgressed);
    connect(&m_work.worker(), &CsvExportWorker::finished, this, &ViewerExport::onFinished);
}

ViewerExport::~ViewerExport() {
    // The worker's thread ends with m_work: an export under way stops at its
    // next step and its temporary file goes with it.
    DestroyProgressWindow(m_progress);
}

// Puts the export bar just right of the file buttons and centres it vertically on them. With file
// buttons 120 by 40 at (10, 5) and an export bar 32 high, it starts at x 130, y 5 + (40 - 32) / 2
// = 9.
CDlgToolBar* ViewerExport::makeToolBar(const CDlgToolBar& fileTools) {
    auto* tools = new CDlgToolBar(kFirstExportCommand, kLastExportCommand, kExportToolButton,
                                  m_texts, &m_window);
    tools->setObjectName(QStringLiteral("exportTools"));
    const QRect files = fileTools.geometry();
    const QSize size = tools->buttonsSize();
    tools->setGeometry(
        QRect(QPoint(files.x() + fileTools.buttonsSize().width(),
                     files.y() + (fileTools.buttonsSize().height() - size.height()) / 2),
              size));
    tools->show();
    return tools;
}

void ViewerExport::run(int command) {
    switch (static_cast<ViewerCommand>(command)) {
    case ViewerCommand::ExportCsv:
        exportCsv();
        break;
    case ViewerCommand::SaveGraph:
        saveGraph();
        break;
    case ViewerCommand::PrintGraph:
        printGraph();
        break;
    default:
        break;
    }
}

// For the open log /data/run.2.log and "csv" this gives /data/run.2.csv; completeBaseName drops
// only the last suffix.
QString ViewerExport::suggestedName(const QString& suffix) const {
    const QFileInfo log(m_session.openPath());
    return log.absolutePath() + u'/' + log.completeBaseName() + u'.' + suffix;
}

void ViewerExport::message(const QString& text, const QString& caption, bool failed) {
    m_prompts.showMessage(&m_window, text, caption,
                          failed ? MessageIcon::Error : MessageIcon::Information);
}

void ViewerExport::exportCsv() {
    if (busy() || !m_session.fileOpen()) {
        return;
    }
    const QString suggested = suggestedName(QStringLiteral("csv"));
    const QString target = m_prompts.chooseSaveFile(&m_window, m_texts.text(row::kCsvFileFilter),
                                                    QFileInfo(suggested).absolutePath(), suggested,
                                                    QStringLiteral("csv"));
    // The log may have been closed while the dialog was up.
    if (target.isEmpty() || !m_session.fileOpen()) {
        return;
    }
    // The target is kept for the final message. The request and log path are read after the dialog
    // closes, so the export covers the view as it stands then.
    m_target = target;
    const CsvExportRequest request = viewerCsvRequest(m_session);
    const QString log = m_session.openPath();
    // The lambda holds copies of the log path, request and target. The returned id becomes
    // m_exportId, which busy() reads as an export under way.
    m_exportId = m_work.post([log, request, target](CsvExportWorker& worker, int id) {
        worker.exportFile(id, log, request, target);
    });
    ShowProgressWindow(m_texts.text(row::kCsvExport), m_progress, &m_window);
    m_progress->allowCancel(m_texts.text(row::kAnswerCancel));
    connect(m_progress.data(), &ProgressWindow::cancelRequested, this, &ViewerExport::cancel);
    // The progress window starts at 0 rows until the first progressed signal arrives.
    SetProgressText(fillTextRow(m_texts, row::kCsvExportProgress, {QStringLiteral("0")}),
                    m_progress);
}

void ViewerExport::cancel() {
    if (busy()) {
        // The worker notices at its opening check or at its next progress report. m_exportId stays
        // set until finished arrives, so busy() stays true meanwhile.
        m_work.cancel();
    }
}

void ViewerExport::onProgressed(int id, qint64 rows) {
    if (id != m_exportId) {
        return;
    }
    SetProgressText(fillTextRow(m_texts, row::kCsvExportProgress, {QString::number(rows)}),
                    m_progress);
}

void ViewerExport::onFinished(int id, const CsvExportResult& result) {
    if (id != m_exportId) {
        return;
    }
    // Cleared before the message, so busy() is already false while it shows. Done and Cancelled
    // show an information message, and every other status shows an error.
    m_exportId = 0;
    DestroyProgressWindow(m_progress);
    // A log that would not open has had its own message.
    if (result.status != CsvExportStatus::NotOpen) {
        const bool failed =
            result.status != CsvExportStatus::Done && result.status != CsvExportStatus::Cancelled;
        message(csvExportMessage(m_texts, result, m_target), m_texts.text(row::kCsvExport), failed);
    }
    // Sent for every finished export, NotOpen included.
    emit csvExportEnded(result);
}

void ViewerExport::saveGraph() {
    if (!m_session.fileOpen()) {
        return;
    }
    const QString suggested = suggestedName(QStringLiteral("png"));
    const QString target = m_prompts.chooseSaveFile(&m_window, m_texts.text(row::kGraphFileFilter),
                                                    QFileInfo(suggested).absolutePath(), suggested,
                                                    QStringLiteral("png"));
    if (target.isEmpty()) {
        return;
    }
    QString why;
    // Qualified because the member saveGraph hides the free function inside this class.
    if (!kv840::saveGraph(m_graph, target, m_texts.text(row::kDatabaseTitle), why)) {
        message(fillTextRow(m_texts, row::kGraphSaveFailed, {target, why}),
                m_texts.text(row::kDatabaseTitle), true);
        return;
    }
    message(fillTextRow(m_texts, row::kGraphSaved, {target}), m_texts.text(row::kDatabaseTitle),
            false);
}

void ViewerExport::printGraph() {
    if (!m_session.fileOpen()) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The graph is wide and low.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(m_texts.text(row::kDatabaseTitle));
    // A false answer, which the base ViewerPrompts always gives, prints nothing.
    if (!m_prompts.choosePrinter(&m_window, printer)) {
        return;
    }
    QString why;
    // A successful print shows no message; only a failure is reported.
    if (!kv840::printGraph(m_graph, printer, why)) {
        message(fillTextRow(m_texts, row::kGraphPrintFailed, {why}),
                m_texts.text(row::kDatabaseTitle), true);
    }
}

} // namespace kv840
