// The program's message boxes in one place: the box of a kv840::Prompt (icon,
// buttons, default and escape button, the table's "\r\n" line breaks,
// always-on-top and modality), a box that survives its owner going away while
// it is up, and the core's owner-less messages put over an owner window.
#pragma once

#include "connection_observer.h"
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

// Where the core's messages stand among the windows, and the boxes' object names.
struct MessagePlacement {
    bool onTop = false;
    bool ownerModal = false;
    QString messageName = QStringLiteral("messageBox");
    QString questionName = QStringLiteral("questionBox");
};

// The core's messages, which name no window, asked through `prompts` (the real
// boxes when null) over the owner window.
class OwnerMessages final : public UserMessages {
public:
    explicit OwnerMessages(QWidget* owner = nullptr, MessagePlacement placement = {},
                           Prompts* prompts = nullptr);
    void setOwner(QWidget* owner) { m_owner = owner; }

    // Both return when the box is closed, or when the owner went away with it;
    // they touch nothing of this object after the box has run, which may have
    // outlived it.
    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override;
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                  bool defaultYes) override;

private:
    Prompt placed(Prompt prompt, const QString& name) const;

    QPointer<QWidget> m_owner;
    MessagePlacement m_placement;
    Prompts& m_prompts;
};

} // namespace kv840
