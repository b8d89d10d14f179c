// The database viewer: a top-level window beside the main window in which the
// user picks a measurement file, reads its first and last row times and row
// count, draws up to five columns of chosen days as coloured series, reads the
// program's events of those days and backs up, clears or deletes files. Its
// export commands (ViewerExport) write the rows shown as CSV and keep or print
// the graph.
//
// The viewer's state, its requests and the data last loaded live in its
// session (ViewerSession), which runs every read or change of a file on a
// worker thread and drops the answers of replaced requests. The window builds
// the controls, hands the user's choices to the session, keeps the progress
// window up while requests are out, and applies the session's results to the
// graph and the lists.
#pragma once

#include "connection_observer.h"
#include "db_dialog_layout.h"
#include "db_messages.h"
#include "dialog_style.h"
#include "event_list.h"
#include "progress_window.h"
#include "text_source.h"
#include "viewer_commands.h"
#include "viewer_data.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class CAppSettings;
class CLanguage;

namespace kv840 {
class Clock;
class ViewerExport;
class ViewerPrompts;
class ViewerSession;

// What the viewer is made from; everything referenced must outlive it.
struct DBDialogEnv {
    CAppSettings* settings = nullptr;
    const CLanguage* language = nullptr;
    const TextSource* texts = nullptr;
    Clock* clock = nullptr;
    // The file the running logger writes, empty while it is not logging.
    std::function<QString()> loggerPath;
    // Null: the real boxes and dialogs.
    ViewerPrompts* prompts = nullptr;
};
} // namespace kv840

class CDBDialog : public QDialog {
    Q_OBJECT

public:
    explicit CDBDialog(const kv840::DBDialogEnv& env, QWidget* parent = nullptr);
    ~CDBDialog() override;

    // Opens the file of a file list row (a row outside the list does nothing).
    void OpenDatabaseFile(int row);
    // Reads the open file's record lines again and reloads every chosen
    // series and the error list for the picker days; nothing without a file.
    void RefreshData();
    void SetInfoControls(bool enable);
    // Lists the files of the directory and extension of `path` (empty: the
    // default file). False when none matches: the list and its directory stay.
    bool ListDatabaseFiles(const QString& path);
    // A toolbar command (159 .. 173, 180 .. 182).
    void runCommand(int command);

    // --- for the program and tests ---------------------------------------------------------
    const kv840::ViewerSession& session() const { return *m_session; }
    kv840::ViewerExport& exporter() const { return *m_export; }
    const QString& listDirectory() const { return m_listDirectory; }
    bool commandEnabled(int command) const;
    CUltraGraph* graph() const { return m_ui.graph; }
    kv840::FileListView* fileList() const { return m_ui.fileList; }
    kv840::SeriesChoiceBox* seriesChoice() const { return m_ui.series; }
    kv840::EventListView* errorView() const { return m_ui.errorView; }
    const kv840::CListErrors& errors() const { return m_errors; }
    CXLabel* recordLabel(int line) const { return m_ui.values[static_cast<size_t>(line)]; }
    QDateEdit* fromPicker() const { return m_ui.from; }
    QDateEdit* toPicker() const { return m_ui.to; }

signals:
    // The last outstanding request was answered.
    void idle();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Every change of what the graph shows ends in a paint of it: the session then reads the
    // new view when its series hold only the part in view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands the database layer's messages to the window's thread.
    class ForwardedMessages final : public kv840::DBMessages {
    public:
        explicit ForwardedMessages(CDBDialog& window) : m_window(window) {}
        void showDatabaseMessage(const kv840::DBMessage& message) override;

    private:
        CDBDialog& m_window;
    };

    void connectSignals();
    void connectSession();
    void setState(kv840::ViewerState state);
    void showInfo(const kv840::ViewerFileInfo& info);
    void clearRecordLines();
    // The pickers' range and dates as the session has them, without their signals.
    void showDays();
    void message(int textRow, const QString& part, kv840::MessageIcon icon);
    // The progress window, up while the session's requests are out.
    void beginWork(int textRow);
    void endWork();
    void dropSeries();
    // The graph's time range as the chosen days give it.
    void showSpan();

    // Results of the session.
    void onOpened(bool ok);
    void onInfoRead();
    void onSettled();
    void onSeriesLoaded(int series);
    void onEventsLoaded();
    void onLoadFailed(const kv840::ViewerLoadError& error);
    void onBackupDone(bool ok, const QString& target);
    void onCleared();
    void onDeleted(kv840::ViewerDeleteResult result, const QString& path);
    void onCacheProgress(qint64 done, qint64 total);
    void onCacheBuildEnded();

    // Handlers of the controls.
    void onChoiceChanged(int series, int choice);
    void onSwitchToggled(int series, bool on);
    void onColourChosen(int series, int32_t colour);
    void onFromChanged(QDate date);
    void onToChanged(QDate date);
    void onErrorRowActivated(int row);

    // Commands (the file commands live in db_dialog_files.cpp).
    void OnGraphSettings();
    void OnGoTo();
    void OnOpenDirectory();
    void OnBackup();
    void continueBackup(const kv840::ViewerFileInfo& info);
    void OnClear();
    void OnDelete();
    bool isLoggerFile(const QString& path) const;
    CDlgToolBar* toolBarOf(int command) const;

    CAppSettings& m_settings;
    const CLanguage& m_language;
    const kv840::TextSource& m_texts;
    std::function<QString()> m_loggerPath;
    kv840::ViewerPrompts& m_prompts;
    kv840::DialogColours m_colours;
    ForwardedMessages m_messages{*this};
    kv840::CListErrors m_errors;

    std::unique_ptr<kv840::ViewerSession> m_session;
    kv840::ProgressHolder m_progress;
    // Up while the summaries of a file are made, with the one way to stop that.
    int m_workRow = 0;       // the text of the load the progress window shows; 0: none shown
    QString m_listDirectory; // ends with '/'

    kv840::DBDialogControls m_ui;
    // The export commands and their toolbar; they read the session and the graph.
    std::unique_ptr<kv840::ViewerExport> m_export;
    CDlgToolBar* m_exportTools = nullptr;
};
