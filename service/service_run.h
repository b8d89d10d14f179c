// kv840d in the foreground: the plant runs until SIGTERM or SIGINT; SIGHUP
// reads the configuration again. Signals are taken by a signalfd on the
// main thread, never by a handler, so everything they cause runs as ordinary
// code: a stop cuts the pollers' requests, lets each logger finish the row it
// writes and tells the broker "offline".
#pragma once

#include "service_config.h"

#include <ostream>
#include <string>

namespace kv840::service {

// Blocks SIGTERM, SIGINT and SIGHUP for the calling thread and every thread
// it starts afterwards (they are taken from a signalfd instead). Call before
// any thread starts. False when the signals cannot be set up.
bool blockServiceSignals();

// Runs `config`, read from `configPath`, until SIGTERM or SIGINT; reloads it on
// SIGHUP (a bad file is reported and the running configuration kept). Every
// report goes to `err` as one line. Returns the exit code: 0 after a stop,
// 1 when the plant cannot start.
int runPlant(const std::string& configPath, const ConfigDefaults& defaults,
             const ServiceConfig& config, std::ostream& err);

} // namespace kv840::service
