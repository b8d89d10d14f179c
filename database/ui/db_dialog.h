// The database viewer: a top-level window beside the main window in which the
// user picks a measurement file, reads its first and last row times and row
// count, draws up to five columns of chosen days as coloured series, reads the
// program's events of those days and backs up, clears or deletes files.
//
// Every read or change of a file runs on the window's own worker thread
// (ViewerWorker), with the progress window up while the window stays painted;
// the answers come back as queued signals carrying the id of their request,
// and an answer to a request that a later one replaced is dropped. The graph
// and the lists are filled here, on the user-interface thread.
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
#include "worker_thread.h"

#include <QDialog>
#include <array>
#include <functional>
#include <set>

class CAppSettings;
class CLanguage;

namespace kv840 {
class Clock;
class ViewerPrompts;
class ViewerWorker;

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
    // A toolbar command (159 .. 173).
    void runCommand(int command);

    // --- for the program and tests ---------------------------------------------------------
    bool fileOpen() const { return m_fileOpen; }
    const QString& openPath() const { return m_openPath; }
    const QString& listDirectory() const { return m_listDirectory; }
    // Requests sent to the worker and not answered yet.
    bool busy() const { return !m_pending.empty(); }
    bool commandEnabled(int command) const;
    CUltraGraph* graph() const { return m_ui.graph; }
    kv840::FileListView* fileList() const { return m_ui.fileList; }
    kv840::SeriesChoiceBox* seriesChoice() const { return m_ui.series; }
    CEventListView* errorView() const { return m_ui.errorView; }
    const kv840::CListErrors& errors() const { return m_errors; }
    CXLabel* recordLabel(int line) const { return m_ui.values[static_cast<size_t>(line)]; }
    QDateEdit* fromPicker() const { return m_ui.from; }
    QDateEdit* toPicker() const { return m_ui.to; }

signals:
    // The last outstanding request was answered.
    void idle();

protected:
    void keyPressEvent(QKeyEvent* event) override;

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
    void connectWorker();
    void setState(kv840::ViewerState state);
    void showInfo(const kv840::ViewerFileInfo& info);
    void clearRecordLines();
    void setPickerRange(const kv840::ViewerFileInfo& info);
    void message(int textRow, const QString& part, kv840::MessageIcon icon);

    // Requests: each gets a fresh id and holds the progress window up until
    // it is answered.
    void beginWork(int textRow);
    int request();
    // Runs `call` on the worker's thread, after what was posted before.
    void post(std::function<void(kv840::ViewerWorker&)> call);
    void finish(int id);
    void requestSeries(int series);
    void requestErrorList();
    void requestAll();
    void dropSeries();

    // Answers of the worker.
    void onOpened(int id, bool ok, const kv840::ViewerFileInfo& info, const QString& fullPath);
    void onInfoRead(int id, const kv840::ViewerFileInfo& info);
    void onSeriesLoaded(int id, int series, const std::vector<kv840::ViewerPoint>& points);
    void onErrorListLoaded(int id, const std::vector<kv840::ViewerEventStep>& steps);
    void onLoadFailed(int id, const kv840::ViewerLoadError& error);
    void onBackupDone(int id, bool ok, const QString& target);
    void onCleared(int id);
    void onClosed(int id);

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
    void finishDelete();
    bool isLoggerFile(const QString& path) const;

    CAppSettings& m_settings;
    const CLanguage& m_language;
    const kv840::TextSource& m_texts;
    std::function<QString()> m_loggerPath;
    kv840::ViewerPrompts& m_prompts;
    kv840::DialogColours m_colours;
    ForwardedMessages m_messages{*this};
    kv840::CListErrors m_errors;

    // The viewer's requests are all wanted until answered (m_pending), so
    // they carry ids of their own rather than the thread's.
    kv840::WorkerThread<kv840::ViewerWorker> m_work;
    int m_nextId = 1;
    std::set<int> m_pending;
    std::set<int> m_combinedRequests; // answered by every series, then the events
    std::function<void()> m_whenIdle; // runs once all pending requests are answered
    int m_openRequest = 0;
    int m_refreshRequest = 0;
    int m_backupInfoRequest = 0;
    int m_backupRequest = 0;
    int m_clearRequest = 0;
    int m_deleteRequest = 0;
    int m_errorsRequest = 0;
    std::array<int, kv840::kViewerSeriesCount> m_seriesRequests{};
    kv840::ProgressHolder m_progress;

    bool m_fileOpen = false;
    QString m_openPath;      // as the worker opened it
    QString m_listDirectory; // ends with '/'
    QString m_deletePath;    // the file to delete once the worker closed it
    QString m_deleteName;    // its row's name

    kv840::DBDialogControls m_ui;
};
