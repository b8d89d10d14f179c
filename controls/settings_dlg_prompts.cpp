#include "settings_dlg_prompts.h"

#include "app_settings.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kv840 {

namespace {

QMessageBox::StandardButton toButton(PromptAnswer answer) {
    switch (answer) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

PromptAnswer fromButton(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Ok;
    }
}

QMessageBox::Icon toIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toButtons(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

class QtPrompts final : public ISettingsDlgPrompts {
public:
    PromptAnswer ask(QWidget* parent, const Prompt& prompt) override {
        QMessageBox box(toIcon(prompt.icon), prompt.caption, prompt.text, toButtons(prompt.buttons),
                        parent);
        box.setDefaultButton(toButton(prompt.defaultAnswer));
        // Closing the box counts as its negative answer, as the platform's boxes do.
        box.setEscapeButton(prompt.buttons == PromptButtons::YesNo      ? QMessageBox::No
                            : prompt.buttons == PromptButtons::OkCancel ? QMessageBox::Cancel
                                                                        : QMessageBox::Ok);
        return fromButton(box.exec());
    }

    std::optional<int32_t> chooseColour(QWidget* parent, int32_t initial) override {
        const QColor chosen =
            QColorDialog::getColor(colorFromRef(static_cast<uint32_t>(initial)), parent);
        if (!chosen.isValid()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(colorToRef(chosen));
    }

    QString chooseSaveFile(QWidget* parent, const FileRequest& request) override {
        QFileDialog dialog(parent, request.caption);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.selectFile(request.startPath);
        dialog.setSizeGripEnabled(true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

ISettingsDlgPrompts& qtSettingsDlgPrompts() {
    static QtPrompts prompts;
    return prompts;
}

} // namespace kv840
