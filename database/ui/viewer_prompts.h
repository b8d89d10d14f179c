// Everything the database viewer asks the user or shows in a box of its own:
// messages and the overwrite question (the program's common prompts, placed
// as the viewer wants them), and its own choosers: the confirmation word, the
// file to open or to save, the printer, the moment to go to and the graph's
// settings. The window talks to this interface so tests can answer in its
// place.
#pragma once

#include "dialog_style.h"
#include "prompts.h"
#include "text_source.h"

#include <QDateTime>
#include <QString>
#include <optional>

class CAppSettings;
class CLanguage;
class QPrinter;
class QWidget;

namespace kv840 {

class ViewerPrompts : public Prompts {
public:
    // On top of other windows, modal to `owner`.
    void showMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon);
    // Yes and No, No preselected, the warning icon, on top; true for Yes.
    bool askYesNo(QWidget* owner, const QString& text, const QString& caption);
    // The confirmation word dialog; true only when the word was typed and confirmed.
    virtual bool confirm(QWidget* owner, const TextSource& texts) = 0;
    // A file chosen with the platform's open dialog; empty when cancelled.
    virtual QString chooseFile(QWidget* owner, const QString& qtFilter, const QString& directory,
                               const QString& defaultName, const QString& defaultSuffix) = 0;
    // A file name chosen with the platform's save dialog, which asks before
    // replacing a file; empty when cancelled. A name typed without a suffix gets
    // the suffix of the filter chosen (`defaultSuffix` for the first).
    // This and choosePrinter answer "cancelled" here rather than being pure, so
    // that a test double which never exports need not answer them.
    virtual QString chooseSaveFile(QWidget* owner, const QString& qtFilter,
                                   const QString& directory, const QString& defaultName,
                                   const QString& defaultSuffix);
    // The print dialog over `printer`; true when the user chose to print.
    virtual bool choosePrinter(QWidget* owner, QPrinter& printer);
    // The go-to dialog started at `initial`; the chosen local time, none when closed.
    virtual std::optional<QDateTime> chooseTime(QWidget* owner, const TextSource& texts,
                                                const DialogColours& colours,
                                                const QDateTime& initial) = 0;
    // The graph settings dialog, modal; the host applies the settings afterwards.
    virtual void editGraphSettings(QWidget* owner, CAppSettings& settings,
                                   const CLanguage& language) = 0;
};

// The real boxes and dialogs.
class QtViewerPrompts final : public ViewerPrompts {
public:
    static QtViewerPrompts& instance();

    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override;
    bool confirm(QWidget* owner, const TextSource& texts) override;
    QString chooseFile(QWidget* owner, const QString& qtFilter, const QString& directory,
                       const QString& defaultName, const QString& defaultSuffix) override;
    QString chooseSaveFile(QWidget* owner, const QString& qtFilter, const QString& directory,
                           const QString& defaultName, const QString& defaultSuffix) override;
    bool choosePrinter(QWidget* owner, QPrinter& printer) override;
    std::optional<QDateTime> chooseTime(QWidget* owner, const TextSource& texts,
                                        const DialogColours& colours,
                                        const QDateTime& initial) override;
    void editGraphSettings(QWidget* owner, CAppSettings& settings,
                           const CLanguage& language) override;
};

} // namespace kv840
