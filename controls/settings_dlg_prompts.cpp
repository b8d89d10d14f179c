/*
 * Provides the Qt implementation of the settings dialog's prompts. Questions go to the shared
 * qtPrompts(), colours are picked with QColorDialog, and save paths with a modal QFileDialog.
 * qtSettingsDlgPrompts() returns one function-local instance by reference, so every caller shares
 * it.
 */
#include "settings_dlg_prompts.h"

#include "app_settings.h"
#include "message_box.h"

#include <QColorDialog>
#include <QFileDialog>

namespace kv840 {

namespace {

class QtSettingsPrompts final : public ISettingsDlgPrompts {
public:
    PromptAnswer ask(QWidget* parent, const Prompt& prompt) override {
        return qtPrompts().ask(parent, prompt);
    }

    std::optional<int32_t> chooseColour(QWidget* parent, int32_t initial) override {
        const QColor chosen =
            QColorDialog::getColor(colourFromRef(static_cast<uint32_t>(initial)), parent);
        // A cancelled colour dialog returns an invalid QColor, which is reported as no value.
        if (!chosen.isValid()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(colourToRef(chosen));
    }

    QString chooseSaveFile(QWidget* parent, const FileRequest& request) override {
        QFileDialog dialog(parent, request.caption);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog itself asks nothing when the chosen file already exists.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // One string can carry several filters separated by ";;".
        dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.selectFile(request.startPath);
        dialog.setSizeGripEnabled(true);
        // Cancel, or accepting with no file selected, gives an empty string.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

ISettingsDlgPrompts& qtSettingsDlgPrompts() {
    static QtSettingsPrompts prompts;
    return prompts;
}

} // namespace kv840
