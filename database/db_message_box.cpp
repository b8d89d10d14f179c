/*
 * Builds the database warning prompt from a DBMessage and shows it either non-modally with a close
 * callback or through qtPrompts(), which waits until it is closed.
 */
#include "db_message_box.h"

#include "message_box.h"

#include <QMessageBox>

namespace kv840 {
namespace {

Prompt databasePrompt(const DBMessage& message) {
    Prompt prompt = messagePrompt(message.text, message.caption, MessageIcon::Warning);
    prompt.textRow = message.textRow;
    prompt.onTop = true;
    prompt.objectName = QStringLiteral("databaseMessage");
    return prompt;
}

} // namespace

QMessageBox* openDBMessageBox(const DBMessage& message, std::function<void()> closed) {
    QMessageBox* box = makePromptBox(nullptr, databasePrompt(message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // The box is the connection's context, so the connection and its captured callback go when the
    // box deletes itself after closing.
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) {
            closed();
        }
    });
    box->show();
    return box;
}

void QtDBMessages::showDatabaseMessage(const DBMessage& message) {
    qtPrompts().ask(nullptr, databasePrompt(message));
}

} // namespace kv840
