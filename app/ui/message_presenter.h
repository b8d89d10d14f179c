// Message boxes of the program, shown with QMessageBox over an owner window.
// The window and the start-up code talk to kv840::UserMessages so that tests
// can answer the questions themselves.
#pragma once

#include "connection_observer.h"

#include <QPointer>
#include <QWidget>

namespace kv840 {

class QtMessagePresenter final : public UserMessages {
public:
    explicit QtMessagePresenter(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }

    // Modal over the owner; returns when the user closed the box.
    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override;
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                  bool defaultYes) override;

private:
    QPointer<QWidget> m_owner;
};

// The table's texts break lines with "\r\n"; a message box wants "\n".
QString messageText(const QString& tableText);

} // namespace kv840
