// kv840d's command line: which configuration to read and whether only to
// check it. Kept apart from main() so that tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kv840::service {

// The configuration file of an installed service.
inline constexpr char kInstalledConfigPath[] = "/etc/kv840/kv840d.conf";
// Where an installed service keeps the log files named without a path.
inline constexpr char kInstalledLogDirectory[] = "/var/lib/kv840";

// Exit codes, as systemd and scripts read them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadUsage = 2; // bad command line or bad configuration

struct CommandLine {
    std::string configPath; // empty: kInstalledConfigPath
    bool check = false;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. False, with `error`, for an
// unknown option or a missing value.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// The log directory for files named without a path: kInstalledLogDirectory for
// an installed service, else the folder of the configuration file (the current
// one for a bare file name).
std::string defaultLogDirectory(const std::string& configPath, bool installed);

std::string usageText();

// Runs kv840d with `args`: --help, --version, --check (every fault of the
// configuration on `err`, exit 0 or 2), or the plant in the foreground until
// SIGTERM or SIGINT (see runPlant; a bad configuration exits 2 before it
// starts). `installed` chooses the defaults of an installed service.
int runService(const std::vector<std::string>& args, bool installed, std::ostream& out,
               std::ostream& err);

} // namespace kv840::service
