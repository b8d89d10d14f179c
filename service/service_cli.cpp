/*
 * Turns kv840d's arguments into a run: parseCommandLine fills a CommandLine, and runService acts
 * on it. Help and version answer before any file is read. Otherwise the configuration path is
 * settled and the log directory for bare file names is made absolute. The file is then parsed, its
 * referenced files are checked, and every fault is printed. The run either stops there with a
 * one-line summary (--check) or hands the checked configuration to runPlant.
 */
#include "service_cli.h"

#include "service_config.h"
#include "service_run.h"

#include <filesystem>

namespace kv840::service {

// Options may come in any order and may repeat; a later --config replaces an earlier one. The
// flags are only recorded here, and runService decides which of them wins.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--check") {
            line.check = true;
        } else if (arg == "--config" || arg == "-c") {
            // "-c" as the last argument has no file after it to take.
            if (i + 1 == args.size()) {
                error = arg + " needs a file";
                return false;
            }
            line.configPath = args[++i];
        } else if (arg.rfind("--config=", 0) == 0) {
            line.configPath = arg.substr(9);
            if (line.configPath.empty()) {
                error = "--config needs a file";
                return false;
            }
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    return true;
}

// For example, "/etc/kv840/kv840d.conf" gives "/etc/kv840", "/kv840d.conf" gives "/" (not an empty
// string), and a bare "kv840d.conf" gives ".", the current directory.
std::string defaultLogDirectory(const std::string& configPath, bool installed) {
    if (installed) {
        return kInstalledLogDirectory;
    }
    const auto slash = configPath.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : configPath.substr(0, slash);
}

std::string usageText() {
    return "Usage: kv840d [--config FILE] [--check]\n"
           "The plant service: polls KV-840 relays on serial lines and Ethernet converters,\n"
           "logs each device to a file of its own and publishes them over MQTT.\n"
           "\n"
           "  -c, --config FILE  the configuration (default " +
           std::string(kInstalledConfigPath) +
           ")\n"
           "  --check            check the configuration, print every fault and exit\n"
           "  -h, --help         show this text and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Log files named without a path go to " +
           std::string(kInstalledLogDirectory) +
           " for the installed service,\n"
           "else beside the configuration file. kv840d.conf.example describes every key.\n"
           "Exit codes: 0 done, 1 failure, 2 bad command line or bad configuration.\n";
}

int runService(const std::vector<std::string>& args, bool installed, std::ostream& out,
               std::ostream& err) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, line, error)) {
        err << "kv840d: " << error << "\n" << usageText();
        return kExitBadUsage;
    }
    // Help is checked before version, so "--version --help" prints the usage. Neither one reads
    // the configuration.
    if (line.help) {
        out << usageText();
        return kExitOk;
    }
    if (line.version) {
        out << "kv840d " << KV840_VERSION << "\n";
        return kExitOk;
    }
    const std::string path = line.configPath.empty() ? kInstalledConfigPath : line.configPath;
    // Absolute from here on: the database layer would take a relative log
    // file from the program's directory, not from the one the file was named in.
    std::error_code ignored;
    // If absolute() fails, the error_code overload returns an empty path, and readDevice then
    // falls back to "." for relative log files.
    const ConfigDefaults defaults{
        std::filesystem::absolute(defaultLogDirectory(path, installed), ignored).string()};
    ConfigResult result = loadServiceConfig(path, defaults);
    // Files named by the configuration are only checked once the configuration itself parsed
    // cleanly, so their faults never mix with parse faults.
    if (result.errors.empty()) {
        result.errors = checkReferencedFiles(result.config, path);
    }
    for (const ConfigError& fault : result.errors) {
        err << "kv840d: " << formatError(fault) << "\n";
    }
    // Every fault has been printed before this exit, so a single --check run lists them all.
    if (!result.errors.empty()) {
        return kExitBadUsage;
    }
    // A check reports the counts only after the same validation a real start would do.
    if (line.check) {
        out << path << ": " << result.config.links.size() << " links, "
            << result.config.devices.size() << " devices, MQTT "
            << (result.config.mqtt.enabled ? "on" : "off") << "\n";
        return kExitOk;
    }
    return runPlant(path, defaults, result.config, err);
}

} // namespace kv840::service
