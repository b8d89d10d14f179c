// Simulated measurement history for demonstrations and benchmarks: the rows
// the logger would have written while the panel watched the simulator's plant
// (oven, water tank, freezer, a spare channel switched off) for some hours,
// in two logging runs with a pause between them, with a sensor fault of the
// freezer for a few minutes and a few setpoint changes made by the operator. The
// plant runs ten times slower than the live scene, so that the oven's heat-up and
// its ramps after a setpoint change show on a day's graph.
#pragma once

#include "measurement_db.h"

#include <QString>
#include <cstdint>

namespace kv840 {

struct DemoHistoryOptions {
    double end = 0.0;         // OLE date of the last row
    double hours = 24.0;      // length of the history
    uint32_t stepSeconds = 1; // logging period
    int32_t deviceId = 2;
    int32_t firmware = 55;
};

struct DemoHistoryResult {
    bool ok = false;
    int64_t rows = 0;
    QString error;
};

// Appends the history to the open table of `db` in one transaction (nothing
// is kept when a row fails).
DemoHistoryResult writeDemoHistory(CMeasurementDB& db, const DemoHistoryOptions& options);

} // namespace kv840
