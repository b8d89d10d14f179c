// Filling the printf-style fields of text-table rows ("%d", "%.2f", "%s").
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

namespace kv840::params {

using RowArg = std::variant<int32_t, double, QString>;

// Replaces the conversions of `format` left to right with `args`, each
// formatted by its own conversion ("%d" of an int, "%.2f" of a double, "%s" of a
// text); "%%" gives "%". The row is never handed to printf as a whole, so a
// stray '%' cannot read arguments that are not there: conversions beyond the
// arguments, and unknown ones, stay as they are.
QString fillRow(const QString& format, std::initializer_list<RowArg> args);

// The table breaks lines with "\r\n"; message boxes and terminals want "\n".
QString plainLineBreaks(QString text);

} // namespace kv840::params
