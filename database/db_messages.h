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

// Text rows of the measurement database (the caption is row::kDatabaseTitle).
namespace row {
inline constexpr int kDbTrayTitle = 146;
inline constexpr int kDbTrayActive = 147;
inline constexpr int kDbTrayError = 148;
inline constexpr int kDbNoDirectory = 149;
inline constexpr int kDbCannotOpen = 150;
inline constexpr int kDbCannotCreate = 151;
inline constexpr int kDbCannotOpenTable = 152;
inline constexpr int kDbCannotCreateTable = 153;
inline constexpr int kDbCannotAddRow = 154;
inline constexpr int kDbFirstColumnCaption = 187; // 187..194: temp1..temp4, sp1..sp4
inline constexpr int kDbNotALog = 416;            // "%s": the file, "%s": why
inline constexpr int kDbEmptyFile = 417;          // why: zero bytes
inline constexpr int kDbNoTable = 418;            // why: "%s" the table
inline constexpr int kDbNoColumn = 419;           // why: "%s" the table, "%s" the column
inline constexpr int kDbLoggingAgain = 420;       // "%s": the file
inline constexpr int kDbFileReplaced = 421;       // "%s": the file
} // namespace row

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
