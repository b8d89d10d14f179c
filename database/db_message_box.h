// Message boxes of the database layer: the warning icon, an OK button, the
// caption row 145, on top of other windows and without an owner window.
#pragma once

#include "db_messages.h"

#include <QPointer>
#include <functional>

class QMessageBox;

namespace kv840 {

// Opens the box without waiting (the logger's messages: the worker must be
// free to end while the box is open). `closed` runs on this thread when the
// user closes it. The box deletes itself once closed.
QMessageBox* openDBMessageBox(const DBMessage& message, std::function<void()> closed = {});

// For users of CMeasurementDB on the user-interface thread (the viewer):
// each message is shown modally and the call returns when it is closed.
class QtDBMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage& message) override;
};

} // namespace kv840
