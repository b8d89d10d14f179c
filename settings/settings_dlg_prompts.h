// The modal questions and choosers of the program settings dialog, behind an interface so
// that tests can answer them and record what was asked.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace kv840 {

enum class PromptIcon { Information, Warning, Question, Error };
enum class PromptButtons { Ok, OkCancel, YesNo };
enum class PromptAnswer { Ok, Cancel, Yes, No };

/// One message box. `textRow` and `captionRow` name the text table rows the texts came from,
/// or -1 for a text the table does not hold.
struct Prompt {
    int textRow = -1;
    int captionRow = -1;
    QString text;
    QString caption;
    PromptIcon icon = PromptIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
};

/// The save-style file chooser of the database path.
struct FileRequest {
    QString caption;
    QString startPath;     ///< file selected when the chooser opens
    QString filter;        ///< Qt form: "Desc (*.a *.b);;Other (*)"
    QString defaultSuffix; ///< appended to a typed name without one
};

class ISettingsDlgPrompts {
public:
    virtual ~ISettingsDlgPrompts() = default;

    /// Shows `prompt` modally over `parent` and returns the button pressed.
    virtual PromptAnswer ask(QWidget* parent, const Prompt& prompt) = 0;

    /// The colour chooser starting at `initial` (a colour value, red in the low byte); nullopt
    /// when cancelled.
    virtual std::optional<int32_t> chooseColour(QWidget* parent, int32_t initial) = 0;

    /// The save-style file chooser; an empty string when cancelled. The chooser does not ask
    /// about overwriting: the chosen file is opened, never replaced.
    virtual QString chooseSaveFile(QWidget* parent, const FileRequest& request) = 0;
};

/// The real message boxes, colour dialog and file dialog. Lives as long as the program.
ISettingsDlgPrompts& qtSettingsDlgPrompts();

} // namespace kv840
