// The device parameters window: every parameter of the device in a grouped
// grid with its description, range and factory default; read all, write all or
// only the changed ones, factory values in the grid, parameter files. Online it
// works against the connected device, offline it edits a set for a firmware
// version the user picks.
//
// A top-level window beside the main window, never blocking it. Reading and
// writing run on a worker thread; the progress window keeps input away from
// this window meanwhile, and the worker's questions are asked here, on the
// user-interface thread. The worker slot tells the rest of the program that
// the window is open.
#pragma once

#include "app_settings.h"
#include "live_state.h"
#include "param_grid_model.h"
#include "params_worker.h"
#include "progress_window.h"
#include "register_access.h"
#include "text_source.h"
#include "worker_slot.h"
#include "worker_thread.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QPushButton;

namespace kv840::params {
class ParamDescriptionPane;
class ParamGridDelegate;
class ParamGridView;
class ParamsPrompts;
} // namespace kv840::params

class CSettDevDlg : public QDialog {
    Q_OBJECT

public:
    // Online when `live` says connected (the grid is built for the connected
    // firmware), offline otherwise (built for `offlineFirmware`). Marks `slot`
    // open until the window is destroyed. Messages go through `prompts` (the
    // program's message boxes when null). Everything passed in outlives the
    // window.
    CSettDevDlg(CAppSettings& settings, const kv840::TextSource& texts,
                const kv840::LiveState& live, kv840::WorkerSlot& slot,
                kv840::params::RegisterAccess& registers, int offlineFirmware,
                kv840::params::ParamsPrompts* prompts = nullptr);
    // Stops a running read or write first.
    ~CSettDevDlg() override;

    // The main window's button: raises the open window, else opens a new one
    // (offline after asking for the firmware version) that deletes itself when
    // closed. nullptr when the firmware question was closed without OK.
    static CSettDevDlg* openOrRaise(
        CAppSettings& settings, const kv840::TextSource& texts, const kv840::LiveState& live,
        kv840::WorkerSlot& slot,
        kv840::params::RegisterAccess& registers = kv840::params::LumIoRegisters::instance(),
        kv840::params::ParamsPrompts* prompts = nullptr, QWidget* questionOwner = nullptr);
    // The open window, if any.
    static CSettDevDlg* openWindow();
    // Disconnecting: destroys the open window at once, without a question.
    static void destroyOpenWindow();

    bool isOnline() const { return m_online; }
    int firmware() const { return m_firmware; }
    // A read or write of the device, or a file being read or written, is under way.
    bool isBusy() const;
    kv840::params::ParamGridModel& model() { return *m_model; }
    kv840::params::ParamGridView& grid() { return *m_grid; }
    kv840::params::ParamDescriptionPane& description() { return *m_description; }

    // The commands of the buttons.
    void OnReadAll();       // 1004
    void OnWriteAll();      // 1069
    void OnResetDefaults(); // 1007
    void OnSaveFile();      // 1008
    void OnLoadFile();      // 1009

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void setTexts();
    void connectSignals();
    void startJob(kv840::params::ParamsWorker::Job job);
    void jobFinished(int id, kv840::params::ParamsWorker::Job job,
                     const kv840::params::LoopResult& result);
    void askFailure(int id, const QString& text, const QString& caption);
    void describeCurrent();
    void showRangeMessage(const QString& text);
    // Files are read and written off the window's thread (a large file must
    // not freeze the program); the progress window keeps input away meanwhile.
    // `done` runs on the window's thread, and not at all once the window is gone.
    void runFileJob(int textRow, std::function<void()> work, std::function<void()> done);
    void fileJobDone(int id);
    void saveFile(const QString& path);

    CAppSettings& m_settings;
    const kv840::TextSource& m_texts;
    kv840::WorkerSlot& m_slot;
    kv840::params::ParamsPrompts& m_prompts;
    const bool m_online;
    const int m_firmware;
    bool m_onlyChanged = true;
    bool m_initialReadDone = false;
    // Requests of m_work under way, 0 when none.
    int m_deviceJobId = 0;
    int m_fileJobId = 0;
    std::function<void()> m_fileJobDone;

    kv840::params::ParamGridModel* m_model = nullptr;
    kv840::params::ParamGridView* m_grid = nullptr;
    kv840::params::ParamGridDelegate* m_delegate = nullptr;
    kv840::params::ParamDescriptionPane* m_description = nullptr;
    kv840::ProgressHolder m_progress;

    QPushButton* m_reset = nullptr;        // 1007
    QCheckBox* m_onlyChangedBox = nullptr; // 1006
    QPushButton* m_save = nullptr;         // 1008
    QPushButton* m_load = nullptr;         // 1009
    QPushButton* m_writeAll = nullptr;     // 1069
    QPushButton* m_readAll = nullptr;      // 1004
    QPushButton* m_close = nullptr;        // 1070

    // Last: its thread is joined first when the window goes, before anything
    // the worker's answers would touch.
    kv840::WorkerThread<kv840::params::ParamsWorker> m_work;
};
