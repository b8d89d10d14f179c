// kv840ctl: configures a KV-840 from a shell, on the engine of the parameters
// window (the same map, parameter files and device loops), and exports its
// measurement logs as CSV with the viewer's exporter.
#pragma once

#include "register_access.h"

#include <QStringList>
#include <QTextStream>

namespace kv840::ctl {

inline constexpr int kExitDone = 0;
inline constexpr int kExitDeviceFailure = 1; // link, device, or the output file
inline constexpr int kExitBadInput = 2;      // usage, or an input the command refuses

// Runs one command line (the arguments after the program name). Results go to
// `out`, messages to `err`; returns the exit code. The commands' own requests
// go through `io`; connecting goes through the connection core.
int runCtl(const QStringList& args, QTextStream& out, QTextStream& err,
           params::RegisterAccess& io = params::LumIoRegisters::instance());

} // namespace kv840::ctl
