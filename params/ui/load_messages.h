// The load management window's message boxes: modal to the window only, so
// that the main window stays live, and on top of all windows.
#pragma once

#include "connection_observer.h"

#include <QPointer>
#include <QWidget>

namespace kv840::params {

class LoadMessageBoxes final : public UserMessages {
public:
    explicit LoadMessageBoxes(QWidget* owner) : m_owner(owner) {}

    // Both return when the box is closed, or when the owner went away with
    // it (the connection closed); they touch nothing of this object after
    // the box has run, which may have outlived it.
    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override;
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                  bool defaultYes) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace kv840::params
