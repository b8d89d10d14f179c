// The modal questions and choosers of the program settings dialogs, behind an interface so
// that tests can answer them and record what was asked.
#pragma once

#include "prompts.h"

#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace kv840 {

/// The save-style file chooser of the database path.
struct FileRequest {
    QString caption;
    QString startPath;     ///< file selected when the chooser opens
    QString filter;        ///< Qt form: "Desc (*.a *.b);;Other (*)"
    QString defaultSuffix; ///< appended to a typed name without one
};

/// The settings dialogs' choosers beside the common questions.
class ISettingsDlgPrompts : public Prompts {
public:
    /// The colour chooser starting at `initial` (a colour value, red in the low byte); nullopt
    /// when cancelled.
    virtual std::optional<int32_t> chooseColour(QWidget* parent, int32_t initial) = 0;

    /// The save-style file chooser; an empty string when cancelled. The chooser does not ask
    /// about overwriting: the chosen file is opened, never replaced.
    virtual QString chooseSaveFile(QWidget* parent, const FileRequest& request) = 0;
};

/// The program's message boxes, colour dialog and file dialog. Lives as long as the program.
ISettingsDlgPrompts& qtSettingsDlgPrompts();

} // namespace kv840
