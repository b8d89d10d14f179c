/*
 * Turns one poll snapshot plus the event mask, ids and time into the fifteen column values of a
 * logger row, in the table's column order.
 */
#include "logger_row.h"

#include "device_map.h"
#include "event_list.h"
#include "ole_date.h"

namespace kv840 {

std::vector<DBValue> buildLoggerRow(const LoggerRowInput& input) {
    std::vector<DBValue> row;
    // Time, Event, four temperatures, four setpoints and five words make fifteen.
    row.reserve(15);
    row.emplace_back(toOleDate(input.now));
    row.emplace_back(input.firstOfRun ? QString::fromLatin1(kEventStart) : QString());
    const bool linkLost = (input.eventMask & event::kNoCommunication) != 0;
    const auto reading = [&input, linkLost](std::size_t entry) -> DBValue {
        if (linkLost) {
            return std::monostate{};
        }
        return int64_t{input.poll[entry]};
    };
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        const int32_t value = input.poll[poll::temperature(channel)];
        // The marker check comes before the link check, so a marker reads null either way; every
        // other value goes through reading().
        if (device::isSensorMarker(value)) {
            row.emplace_back(std::monostate{});
        } else {
            row.push_back(reading(poll::temperature(channel)));
        }
    }
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        row.push_back(reading(poll::setpoint(channel)));
    }
    row.push_back(reading(poll::kRelays));
    row.push_back(reading(poll::kFaults));
    row.emplace_back(int64_t{input.eventMask});
    row.emplace_back(int64_t{input.deviceId});
    row.emplace_back(int64_t{input.firmware});
    return row;
}

} // namespace kv840
