#include "clock_tick.h"

#include "ole_date.h"
#include "poll_loop.h"

#include <cstring>
#include <utility>

namespace kv840 {
namespace {

// Fills the connected title's "%d", "%d" and "%.2f" in turn. The row ends with
// the maker's address, a build setting, so the row is not handed to printf as a
// whole: a stray '%' there must not read arguments that do not exist.
QString fillTitle(QString format, int32_t deviceId, int32_t firmware, float rate) {
    const std::pair<const char*, QString> fields[] = {
        {"%d", QString::number(deviceId)},
        {"%d", QString::number(firmware)},
        {"%.2f", QString::number(static_cast<double>(rate), 'f', 2)},
    };
    qsizetype from = 0;
    for (const auto& [conversion, text] : fields) {
        const qsizetype at = format.indexOf(QLatin1String(conversion), from);
        if (at < 0) {
            break;
        }
        format.replace(at, static_cast<qsizetype>(std::strlen(conversion)), text);
        from = at + text.size();
    }
    return format;
}

} // namespace

QString formatConnectionTime(uint32_t seconds) {
    return QString::asprintf("%.3u:%.2u:%.2u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

ClockTickResult OnClockTick(const ClockTickInput& input, const TextSource& texts) {
    ClockTickResult result;
    result.connectionSeconds = input.connected ? input.connectionSeconds + 1 : 0;
    result.connectionTime = formatConnectionTime(result.connectionSeconds);
    result.dateTime = formatDateTime(input.now);
    if (input.connected) {
        result.title = fillTitle(texts.text(row::kTitleConnected), input.deviceId, input.firmware,
                                 input.pollRate);
    } else {
        result.title = texts.text(row::kTitleIdle);
    }
    result.lostLinkSeconds = input.lostLinkSeconds;
    if (input.shownLinkState == kLinkFailed) {
        if (input.lostLinkSeconds < static_cast<uint32_t>(input.lostConnectSeconds)) {
            ++result.lostLinkSeconds;
        }
    } else {
        result.lostLinkSeconds = 0;
    }
    return result;
}

} // namespace kv840
