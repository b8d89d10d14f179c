// kv840-soak's run: the panel's connection core, poller, display refresh,
// one-second clock and database logger against an in-process simulator with
// distinct registers, with faults injected phase by phase, checked all along.
#pragma once

#include <QString>
#include <chrono>

namespace kv840::soak {

struct SoakOptions {
    std::chrono::seconds duration{30 * 60};
    std::chrono::seconds reportEvery{60};
    QString databasePath; // empty: a file in a temporary directory, removed at the end
};

// Runs for `options.duration` and prints a report every `reportEvery` and at
// the end. 0 when nothing was mixed up, lost or leaked and link loss came and
// went with the faults; 1 otherwise; 2 when the run could not start.
int runSoak(const SoakOptions& options);

} // namespace kv840::soak
