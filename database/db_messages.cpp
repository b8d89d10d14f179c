/*
 * Fills a text row's "%s" placeholders and wraps the result, with the title row as caption, into a
 * DBMessage.
 */
#include "db_messages.h"

namespace kv840 {

QString fillTextRow(const TextSource& texts, int textRow, const QStringList& parts) {
    const QString pattern = texts.text(textRow);
    const QLatin1String placeholder("%s");
    QString result;
    qsizetype from = 0;
    qsizetype next = 0;
    for (qsizetype at = pattern.indexOf(placeholder); at >= 0;
         at = pattern.indexOf(placeholder, from)) {
        result += QStringView(pattern).mid(from, at - from);
        if (next < parts.size()) {
            result += parts[next];
        }
        ++next;
        from = at + placeholder.size();
    }
    result += QStringView(pattern).mid(from);
    return result;
}

DBMessage makeDBMessage(const TextSource& texts, int textRow, const QStringList& parts) {
    return DBMessage{textRow, fillTextRow(texts, textRow, parts), texts.text(row::kDatabaseTitle)};
}

} // namespace kv840
