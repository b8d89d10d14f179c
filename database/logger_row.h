// The row the database logger writes every period, built from the live state
// without a window or a database, so that its rules can be tested alone.
#pragma once

#include "clock.h"
#include "db_connection.h"
#include "poll_table.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kv840 {

inline constexpr char kEventStart[] = "EVENT_START";

struct LoggerRowInput {
    PollValues poll{};
    uint32_t eventMask = 0; // the events the main window last published
    int32_t deviceId = 0;
    int32_t firmware = 0;
    LocalDateTime now;       // local time when the row is built, to the second
    bool firstOfRun = false; // the first row since the logger started
};

// One value per table column, in column order (CMeasurementDB::columns()):
// Time as an OLE date, Event "EVENT_START" on the first row of a run and
// empty otherwise, the four temperatures, the four setpoints, relay word,
// fault word, event mask, device id and firmware.
//
// A temperature that carries a sensor-fault marker (-999 short circuit, 999
// breakage) is logged as null: it is no reading, and 0 would be taken for
// one. The setpoint of that channel is logged as read.
//
// While the event mask carries the lost link, the device's values (the four
// temperatures, the four setpoints, relay word and fault word) are null: the
// poll table holds zeros then, which would read as a fall to 0 °C. The mask,
// device id and firmware are logged as they are.
std::vector<DBValue> buildLoggerRow(const LoggerRowInput& input);

} // namespace kv840
