/*
 * Copies a text row character by character. At each '%' it reads flags, a width, a precision and a
 * letter from "difFeEgGs", and formats just that field with QString::asprintf, using the next
 * argument converted to the type the letter needs. A '%' that does not parse, or has no argument
 * left, is copied as plain text. plainLineBreaks is a separate CRLF-to-LF pass for the texts shown
 * in message boxes.
 */
#include "row_format.h"

#include <vector>

namespace kv840::params {
namespace {

bool isFlag(QChar c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

// One conversion applied to one argument; `format` is "%" + flags, width,
// precision and the conversion letter, all checked by the caller.
QString formatOne(const QString& format, QChar conversion, const RowArg& arg) {
    // asprintf takes an 8-bit format; the caller has checked it holds only ASCII flags, digits,
    // '.' and the letter.
    const QByteArray c = format.toLatin1();
    if (conversion == u's') {
        if (const auto* text = std::get_if<QString>(&arg)) {
            return *text;
        }
        if (const auto* i = std::get_if<int32_t>(&arg)) {
            return QString::number(*i);
        }
        // Neither text nor integer leaves the double alternative.
        return QString::number(std::get<double>(arg));
    }
    if (conversion == u'd' || conversion == u'i') {
        int value = 0;
        if (const auto* i = std::get_if<int32_t>(&arg)) {
            value = *i;
        } else if (const auto* d = std::get_if<double>(&arg)) {
            // A double for %d is truncated, so 2.9 prints 2; a text argument prints 0.
            value = static_cast<int>(*d);
        }
        return QString::asprintf(c.constData(), value);
    }
    double value = 0.0;
    if (const auto* d = std::get_if<double>(&arg)) {
        value = *d;
    } else if (const auto* i = std::get_if<int32_t>(&arg)) {
        // Integers are widened for the floating conversions; a text argument prints 0.0.
        value = *i;
    }
    return QString::asprintf(c.constData(), value);
}

} // namespace

QString fillRow(const QString& format, std::initializer_list<RowArg> args) {
    const std::vector<RowArg> list(args);
    std::size_t next = 0;
    QString out;
    out.reserve(format.size() + 16);
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        while (j < format.size() && isFlag(format[j])) {
            ++j;
        }
        while (j < format.size() && format[j].isDigit()) {
            ++j;
        }
        if (j < format.size() && format[j] == u'.') {
            ++j;
            while (j < format.size() && format[j].isDigit()) {
                ++j;
            }
        }
        const bool known = j < format.size() && QStringLiteral("difFeEgGs").contains(format[j]);
        // Only the '%' is copied, and scanning resumes right after it, so the rest of the field
        // comes out as text: fillRow("%d %d", {5}) gives "5 %d". Length modifiers such as "%ld"
        // are not recognised either.
        if (!known || next >= list.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar conversion = format[j];
        // For example "%.2f" with 1.5 gives "1.50".
        out += formatOne(format.mid(i, j - i + 1), conversion, list[next++]);
        i = j + 1;
    }
    return out;
}

QString plainLineBreaks(QString text) {
    // A lone "\r" is left as it is.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace kv840::params
