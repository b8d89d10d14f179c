/*
 * Builds and runs the program's Qt message boxes for Prompt values. makePromptBox turns a Prompt
 * into a configured, unshown QMessageBox. QtPrompts::ask runs it behind a QPointer guard and reads
 * the answer with promptAnswer, falling back to the negative answer when the box vanished or no
 * mapped button was clicked. OwnerMessages sits in front of any Prompts: it overwrites a prompt's
 * placement and object name, fills in its owner window and forwards to the real boxes from
 * qtPrompts() unless another Prompts was given.
 */
#include "message_box.h"

#include "language.h"
#include "text_rows.h"

#include <QAbstractButton>
#include <QPushButton>

namespace kv840 {
namespace {

// TryAgain and Continue map onto Qt's Retry and Ignore; nameFailureButtons relabels those in the
// program's language.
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
    case PromptAnswer::TryAgain:
        return QMessageBox::Retry;
    case PromptAnswer::Continue:
        return QMessageBox::Ignore;
    }
    // Reached only for a value outside the enum; NoButton makes box.button() return null, so
    // nothing is preselected.
    return QMessageBox::NoButton;
}

QMessageBox::StandardButtons toButtons(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::CancelTryAgainContinue:
        return QMessageBox::Cancel | QMessageBox::Retry | QMessageBox::Ignore;
    }
    // Out-of-range values still get a box with an OK button rather than none.
    return QMessageBox::Ok;
}

// The failure question's buttons read in the program's language, not Qt's.
void nameFailureButtons(QMessageBox& box) {
    const struct {
        QMessageBox::StandardButton button;
        int textRow;
        const char* objectName;
    } kButtons[] = {
        {QMessageBox::Cancel, row::kAnswerCancel, "cancelButton"},
        {QMessageBox::Retry, row::kAnswerTryAgain, "tryAgainButton"},
        {QMessageBox::Ignore, row::kAnswerContinue, "continueButton"},
    };
    for (const auto& b : kButtons) {
        // A button the box lacks is skipped, so the table may name more buttons than a prompt
        // shows.
        if (QAbstractButton* button = box.button(b.button)) {
            button->setText(lang().text(b.textRow));
            button->setObjectName(QLatin1String(b.objectName));
        }
    }
}

class QtPrompts final : public Prompts {
public:
    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override {
        QPointer<QMessageBox> box = makePromptBox(owner, prompt);
        // The owner may be destroyed while exec() runs and take the box with it; the guard then
        // reads null.
        box->exec();
        if (box.isNull()) {
            return negativeAnswer(prompt.buttons);
        }
        const PromptAnswer answer = promptAnswer(*box, prompt.buttons);
        // Deferred deletion, so the box is freed after this call has read its answer.
        box->deleteLater();
        return answer;
    }
};

} // namespace

QMessageBox::Icon messageBoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        // Information falls out of the switch to share the default return with any value outside
        // the enum.
        break;
    }
    return QMessageBox::Information;
}

QString messageBoxText(QString tableText) {
    // Only "\r\n" pairs are replaced; a lone "\r" stays as it is.
    tableText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return tableText;
}

QPointer<QMessageBox> makePromptBox(QWidget* owner, const Prompt& prompt) {
    QPointer<QMessageBox> box =
        new QMessageBox(messageBoxIcon(prompt.icon), prompt.caption, messageBoxText(prompt.text),
                        toButtons(prompt.buttons), owner);
    box->setObjectName(prompt.objectName);
    // Window-modal blocks only the owner's window, which needs an owner; without one the box
    // blocks the whole program.
    box->setWindowModality(prompt.ownerModal && owner != nullptr ? Qt::WindowModal
                                                                 : Qt::ApplicationModal);
    if (prompt.onTop) {
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    if (prompt.buttons == PromptButtons::CancelTryAgainContinue) {
        nameFailureButtons(*box);
    }
    // A default answer that is not among the box's buttons finds none here, and Qt's own default
    // stays.
    if (QAbstractButton* preselected = box->button(toButton(prompt.defaultAnswer))) {
        // A standard button of QMessageBox is a QPushButton, which setDefaultButton requires.
        box->setDefaultButton(qobject_cast<QPushButton*>(preselected));
    }
    // Closing the box counts as its negative answer, as the platform's boxes do.
    box->setEscapeButton(box->button(toButton(negativeAnswer(prompt.buttons))));
    return box;
}

PromptAnswer promptAnswer(const QMessageBox& box, PromptButtons buttons) {
    // clickedButton() is null when the box closed without a click; standardButton() then gives
    // NoButton and the default branch applies.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Retry:
        return PromptAnswer::TryAgain;
    case QMessageBox::Ignore:
        return PromptAnswer::Continue;
    default:
        break;
    }
    return negativeAnswer(buttons);
}

Prompts& qtPrompts() {
    // Made on first use and kept until the program ends, so references handed out stay valid.
    static QtPrompts prompts;
    return prompts;
}

OwnerMessages::OwnerMessages(QWidget* owner, MessagePlacement placement, Prompts* prompts)
    : m_owner(owner), m_placement(std::move(placement)),
      m_prompts(prompts != nullptr ? *prompts : qtPrompts()) {}

PromptAnswer OwnerMessages::ask(QWidget* owner, const Prompt& prompt) {
    // A copy, so the caller's prompt keeps its own placement and name.
    Prompt placed = prompt;
    placed.onTop = m_placement.onTop;
    placed.ownerModal = m_placement.ownerModal;
    placed.objectName =
        prompt.buttons == PromptButtons::YesNo ? m_placement.questionName : m_placement.messageName;
    // m_owner is a QPointer, so an owner already destroyed reads null and the box goes up without
    // one, application-modal. The call is returned directly, so nothing of this object is read
    // after the box has run.
    return m_prompts.ask(owner != nullptr ? owner : m_owner.data(), placed);
}

} // namespace kv840
