// The program's message boxes in one place: the box of a kv840::Prompt (icon,
// buttons, default and escape button, the table's "\r\n" line breaks,
// always-on-top and modality), a box that survives its owner going away while
// it is up, and the prompts that name no window put over an owner window.
#pragma once

#include "prompts.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace kv840 {

QMessageBox::Icon messageBoxIcon(MessageIcon icon);

// The text table breaks lines with "\r\n"; a message box wants "\n".
QString messageBoxText(QString tableText);

// The box of `prompt`, not yet shown. Made on the heap behind a guard: an owner
// destroyed while the box is up takes the box with it, and the guard then reads
// null.
QPointer<QMessageBox> makePromptBox(QWidget* owner, const Prompt& prompt);

// The answer of the button clicked in a box of makePromptBox(); the negative
// answer of `buttons` when none was.
PromptAnswer promptAnswer(const QMessageBox& box, PromptButtons buttons);

// The real boxes. Lives as long as the program.
Prompts& qtPrompts();

// Where the placed prompts stand among the windows, and the boxes' object names
// (`questionName` for Yes/No, `messageName` for the others).
struct MessagePlacement {
    bool onTop = false;
    bool ownerModal = false;
    QString messageName = QStringLiteral("messageBox");
    QString questionName = QStringLiteral("questionBox");
};

// Prompts given `placement` and asked through `prompts` (the real boxes when
// null); one that comes with no owner goes over the owner window. What the core
// asks, naming no window, is put over the main window this way.
class OwnerMessages final : public Prompts {
public:
    explicit OwnerMessages(QWidget* owner = nullptr, MessagePlacement placement = {},
                           Prompts* prompts = nullptr);
    void setOwner(QWidget* owner) { m_owner = owner; }

    // Returns when the box is closed, or when the owner went away with it; it
    // touches nothing of this object after the box has run, which may have
    // outlived it.
    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override;

private:
    QPointer<QWidget> m_owner;
    MessagePlacement m_placement;
    Prompts& m_prompts;
};

} // namespace kv840
