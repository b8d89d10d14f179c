// The viewer's file commands: another directory, backup, clear and delete.
#include "db_dialog.h"
#include "dlg_toolbar.h"
#include "event_list_view.h"
#include "file_list_view.h"
#include "ultra_graph.h"
#include "viewer_prompts.h"
#include "viewer_session.h"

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
    // The name carries the days of the first and last row as they are now.
    m_session->readBackupInfo();
}

void CDBDialog::continueBackup(const kv840::ViewerFileInfo& info) {
    const QFileInfo open(m_session->openPath());
    const QString suffix = open.suffix().isEmpty() ? QString() : u'.' + open.suffix();
    const QString target =
        open.absolutePath() + u'/' + kv840::backupFileName(info.first, info.last, suffix);
    if (QFileInfo::exists(target)) {
        // The question must not sit under the progress window.
        kv840::DestroyProgressWindow(m_progress);
        const bool overwrite =
            m_prompts.askYesNo(this, kv840::fillTextRow(m_texts, row::kViewerOverwrite, {target}),
                               m_texts.text(row::kDatabaseTitle));
        if (!overwrite || !m_session->fileOpen()) {
            return;
        }
    }
    m_session->backup(target);
}

void CDBDialog::onBackupDone(bool ok, const QString& target) {
    if (!ok) {
        message(row::kViewerBackupFailed, target, kv840::MessageIcon::Error);
        return;
    }
    message(row::kViewerBackupSaved, target, kv840::MessageIcon::Information);
    ListDatabaseFiles(m_session->openPath());
}

void CDBDialog::OnClear() {
    if (!m_session->fileOpen()) {
        return;
    }
    const QString path = m_session->openPath();
    // Emptying the file under the running logger would race its writes.
    if (isLoggerFile(path)) {
        message(row::kViewerClearRefused, path, kv840::MessageIcon::Error);
        return;
    }
    if (!m_prompts.confirm(this, m_texts)) {
        return;
    }
    m_session->clear();
}

void CDBDialog::OnDelete() {
    m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), false);
    const int selected = m_ui.fileList->selectedRow();
    if (selected < 0) {
        return;
    }
    const QString path = m_listDirectory + m_ui.fileList->rowName(selected);
    // Deleting a file the logger holds open would leave it writing into a
    // file that no longer exists: every later row would be lost.
    if (isLoggerFile(path)) {
        message(row::kViewerDeleteFailed, path, kv840::MessageIcon::Error);
        return;
    }
    if (!m_prompts.confirm(this, m_texts)) {
        return;
    }
    if (m_session->deleteFile(path)) {
        // The open file: what it showed goes at once.
        SetInfoControls(false);
        dropSeries();
        m_errors.ClearAll();
    }
}

void CDBDialog::onDeleted(kv840::ViewerDeleteResult result, const QString& path) {
    if (result == kv840::ViewerDeleteResult::Failed) {
        message(row::kViewerDeleteFailed, path, kv840::MessageIcon::Error);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    for (int r = 0; r < m_ui.fileList->rowCount(); ++r) {
        if (m_ui.fileList->rowName(r) == name) {
            m_ui.fileList->removeRow(r);
            break;
        }
    }
    m_ui.fileList->clearSelection();
    m_ui.fileList->setCurrentCell(-1, -1);
    m_ui.fileTools->setCommandEnabled(static_cast<int>(ViewerCommand::Delete), false);
    if (result == kv840::ViewerDeleteResult::Deleted) {
        message(row::kViewerDeleted, path, kv840::MessageIcon::Information);
    }
}
