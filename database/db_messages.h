// Messages of the database layer and the interface that shows them.
//
// The layer never touches a window: whoever owns a CMeasurementDB hands it a
// DBMessages that puts the text in front of the user (the viewer shows a box
// on its own thread, the logger passes it to the user-interface thread).
#pragma once

#include "text_source.h"

#include <QString>
#include <QStringList>

namespace kv840 {

// One warning for the user: a filled message and the viewer's title as its caption.
struct DBMessage {
    int textRow = 0;
    QString text;
    QString caption;
};

class DBMessages {
public:
    virtual ~DBMessages() = default;
    // Shows `message` with the warning icon and an OK button, on top of other
    // windows. May return before or after the user has closed it.
    virtual void showDatabaseMessage(const DBMessage& message) = 0;
};

// The text of `textRow` with each "%s" replaced by the next of `parts`, in
// order; placeholders beyond the parts stay empty. Parts are inserted as they
// are: a "%s" inside a part is not expanded.
QString fillTextRow(const TextSource& texts, int textRow, const QStringList& parts);

// The message of `textRow` filled with `parts`, captioned with row 145.
DBMessage makeDBMessage(const TextSource& texts, int textRow, const QStringList& parts);

} // namespace kv840
