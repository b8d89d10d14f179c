#include "logger_row.h"

#include "channel_refresh.h"
#include "ole_date.h"

namespace kv840 {

std::vector<DBValue> buildLoggerRow(const LoggerRowInput& input) {
    std::vector<DBValue> row;
    row.reserve(15);
    row.emplace_back(toOleDate(input.now));
    row.emplace_back(input.firstOfRun ? QString::fromLatin1(kEventStart) : QString());
    for (int channel = 1; channel <= 4; ++channel) {
        const int32_t value = input.poll[poll::temperature(channel)];
        if (value == kSensorMarkerLow || value == kSensorMarkerHigh) {
            row.emplace_back(std::monostate{});
        } else {
            row.emplace_back(int64_t{value});
        }
    }
    for (int channel = 1; channel <= 4; ++channel) {
        row.emplace_back(int64_t{input.poll[poll::setpoint(channel)]});
    }
    row.emplace_back(int64_t{input.poll[poll::kRelays]});
    row.emplace_back(int64_t{input.poll[poll::kFaults]});
    row.emplace_back(int64_t{input.eventMask});
    row.emplace_back(int64_t{input.deviceId});
    row.emplace_back(int64_t{input.firmware});
    return row;
}

} // namespace kv840
