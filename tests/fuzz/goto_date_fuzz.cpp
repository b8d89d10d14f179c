// Any text typed into the viewer's go-to field: an accepted time has every
// field within its range, and the field's own formatting of it reads back as
// the same time.
#include "fuzz_support.h"
#include "viewer_data.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstddef>
#include <cstdint>
#include <optional>

using kv840::formatGotoTime;
using kv840::parseGotoTime;
using kv840::fuzz::require;
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QDateTime> parsed = parseGotoTime(text);
    if (!parsed) {
        return 0;
    }
    require(parsed->isValid());
    const QDate date = parsed->date();
    const QTime time = parsed->time();
    require(date.day() >= 1 && date.day() <= 31);
    require(date.month() >= 1 && date.month() <= 12);
    require(date.year() >= 1970 && date.year() <= 3000);
    require(time.hour() >= 0 && time.hour() <= 23);
    require(time.minute() >= 0 && time.minute() <= 59);
    require(time.second() >= 0 && time.second() <= 59);

    const std::optional<QDateTime> again = parseGotoTime(formatGotoTime(*parsed));
    require(again && *again == *parsed);
    return 0;
}
