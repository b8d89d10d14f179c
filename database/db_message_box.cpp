#include "db_message_box.h"

#include <QMessageBox>

namespace kv840 {
namespace {

QMessageBox* makeBox(const DBMessage& message) {
    // The text table breaks lines with "\r\n"; a message box wants "\n".
    QString text = message.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    auto* box = new QMessageBox(QMessageBox::Warning, message.caption, text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("databaseMessage"));
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

} // namespace

QMessageBox* openDBMessageBox(const DBMessage& message, std::function<void()> closed) {
    QMessageBox* box = makeBox(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) {
            closed();
        }
    });
    box->show();
    return box;
}

void QtDBMessages::showDatabaseMessage(const DBMessage& message) {
    QMessageBox* box = makeBox(message);
    box->exec();
    delete box;
}

} // namespace kv840
