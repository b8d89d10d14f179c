#include "window_factories.h"

#include "db_dialog.h"
#include "load_manual_dlg.h"
#include "register_access.h"
#include "settdev_dlg.h"

namespace kv840 {

void registerWindowFactories(PanelCore& core, DialogWindows& windows) {
    windows.setFactory(
        DialogWindow::DeviceParameters, [&core](QWidget* owner) -> std::optional<QWidget*> {
            // Offline it first asks for the firmware version; closing that
            // question opens nothing and is no error.
            CSettDevDlg* window = CSettDevDlg::openOrRaise(
                core.settings(), core.texts(), core.live(), core.workers().deviceParameters,
                params::LumIoRegisters::instance(), nullptr, owner);
            if (window == nullptr) {
                return std::nullopt;
            }
            return window;
        });
    // Without the main window as parent: a message modal to a window holds
    // back its parents too.
    windows.setFactory(DialogWindow::LoadManagement, [&core](QWidget*) -> std::optional<QWidget*> {
        return makeLoadManagementWindow(core);
    });
    windows.setFactory(DialogWindow::DatabaseViewer, [&core](QWidget*) -> std::optional<QWidget*> {
        DBDialogEnv env;
        env.settings = &core.settings();
        env.language = &core.language();
        env.texts = &core.texts();
        env.clock = &core.clock();
        env.loggerPath = [&core] { return core.loggerPath(); };
        return new CDBDialog(env);
    });
}

} // namespace kv840
