// The viewer's file commands: another directory, backup, clear and delete.
#include "db_dialog.h"
#include "dlg_toolbar.h"
#include "event_list_view.h"
#include "file_list_view.h"
#include "ultra_graph.h"
#include "viewer_prompts.h"
#include "viewer_worker.h"

#include <QFile>
#include <QFileInfo>

using kv840::ViewerCommand;
namespace row = kv840::row;

bool CDBDialog::ListDatabaseFiles(const QString& path) {
    const QString chosen = path.isEmpty() ? kv840::GetDefaultPath() : path;
    std::vector<kv840::DatabaseFileRow> rows;
    if (!kv840::ListDatabaseFiles(chosen, rows, m_texts)) {
        // The rows on show stay, and so does the directory they belong to.
        return false;
    }
    m_listDirectory = QFileInfo(chosen).absolutePath() + u'/';
    m_ui.fileList->setRows(rows);
    m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), false);
    return true;
}

bool CDBDialog::isLoggerFile(const QString& path) const {
    return m_loggerPath && kv840::isLoggerFile(path, m_loggerPath());
}

void CDBDialog::OnOpenDirectory() {
    const QString filter = kv840::qtFileFilter(m_texts.text(row::kDatabaseFileFilter));
    const QString chosen = m_prompts.chooseFile(this, filter, m_listDirectory,
                                                QStringLiteral("KV840_db"), QStringLiteral("mdb"));
    if (chosen.isEmpty() || !ListDatabaseFiles(chosen)) {
        return;
    }
    // The open file stays open; only what it showed goes.
    SetInfoControls(false);
    dropSeries();
}

void CDBDialog::OnBackup() {
    if (!m_fileOpen) {
        return;
    }
    // The name carries the days of the first and last row as they are now.
    beginWork(row::kViewerReading);
    m_backupInfoRequest = request();
    post([id = m_backupInfoRequest](kv840::ViewerWorker& w) { w.refreshInfo(id); });
}

void CDBDialog::continueBackup(const kv840::ViewerFileInfo& info) {
    const QFileInfo open(m_openPath);
    const QString suffix = open.suffix().isEmpty() ? QString() : u'.' + open.suffix();
    const QString target =
        open.absolutePath() + u'/' + kv840::backupFileName(info.first, info.last, suffix);
    if (QFileInfo::exists(target)) {
        // The question must not sit under the progress window.
        kv840::DestroyProgressWindow(m_progress);
        const bool overwrite =
            m_prompts.askYesNo(this, kv840::fillTextRow(m_texts, row::kViewerOverwrite, {target}),
                               m_texts.text(row::kDatabaseTitle));
        if (!overwrite || !m_fileOpen) {
            return;
        }
        beginWork(row::kViewerReading);
    }
    m_backupRequest = request();
    post([id = m_backupRequest, target](kv840::ViewerWorker& w) { w.backup(id, target); });
}

void CDBDialog::onBackupDone(int id, bool ok, const QString& target) {
    finish(id);
    if (id != m_backupRequest) {
        return;
    }
    if (!ok) {
        message(row::kViewerBackupFailed, target, kv840::MessageIcon::Error);
        return;
    }
    message(row::kViewerBackupSaved, target, kv840::MessageIcon::Information);
    ListDatabaseFiles(m_openPath);
}

void CDBDialog::OnClear() {
    if (!m_fileOpen) {
        return;
    }
    // Emptying the file under the running logger would race its writes.
    if (isLoggerFile(m_openPath)) {
        message(row::kViewerClearRefused, m_openPath, kv840::MessageIcon::Error);
        return;
    }
    if (!m_prompts.confirm(this, m_texts) || !m_fileOpen) {
        return;
    }
    beginWork(row::kViewerClearing);
    m_clearRequest = request();
    post([id = m_clearRequest](kv840::ViewerWorker& w) { w.clearTable(id); });
}

void CDBDialog::OnDelete() {
    m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), false);
    const int selected = m_ui.fileList->selectedRow();
    if (selected < 0) {
        return;
    }
    const QString name = m_ui.fileList->rowName(selected);
    const QString path = m_listDirectory + name;
    // Deleting a file the logger holds open would leave it writing into a
    // file that no longer exists: every later row would be lost.
    if (isLoggerFile(path)) {
        message(row::kViewerDeleteFailed, path, kv840::MessageIcon::Error);
        return;
    }
    if (!m_prompts.confirm(this, m_texts)) {
        return;
    }
    m_deletePath = path;
    m_deleteName = name;
    // The same file however it is named (links, relative parts).
    if (m_fileOpen && kv840::isLoggerFile(path, m_openPath)) {
        m_fileOpen = false;
        m_openPath.clear();
        SetInfoControls(false);
        dropSeries();
        m_errors.ClearAll();
        m_errorsRequest = 0;
        setState(kv840::ViewerState::NoFile);
        // The file goes once the worker has let go of it.
        beginWork(row::kViewerReading);
        m_deleteRequest = request();
        post([id = m_deleteRequest](kv840::ViewerWorker& w) { w.closeFile(id); });
        return;
    }
    finishDelete();
}

void CDBDialog::onClosed(int id) {
    finish(id);
    if (id == m_deleteRequest) {
        m_deleteRequest = 0;
        finishDelete();
    }
}

void CDBDialog::finishDelete() {
    const QString path = std::exchange(m_deletePath, QString());
    const QString name = std::exchange(m_deleteName, QString());
    const auto removeRow = [this, &name] {
        for (int r = 0; r < m_ui.fileList->rowCount(); ++r) {
            if (m_ui.fileList->rowName(r) == name) {
                m_ui.fileList->removeRow(r);
                break;
            }
        }
        m_ui.fileList->clearSelection();
        m_ui.fileList->setCurrentCell(-1, -1);
        m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), false);
    };
    if (!QFileInfo::exists(path)) {
        removeRow();
        return;
    }
    if (!QFile::remove(path)) {
        message(row::kViewerDeleteFailed, path, kv840::MessageIcon::Error);
        return;
    }
    // What the engine may have left beside it goes too.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    removeRow();
    message(row::kViewerDeleted, path, kv840::MessageIcon::Information);
}
