// kv840d's command line: exit codes and what it prints, run in-process.
#include "service_cli.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace kv840::service {
namespace {

// code starts at -1 so that a run which never set it cannot pass for success.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the service in-process against string streams, so each test can read the exit code and
// everything printed to stdout and stderr.
CliRun run(const std::vector<std::string>& args, bool installed = false) {
    std::ostringstream out;
    std::ostringstream err;
    CliRun result;
    result.code = runService(args, installed, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

TEST(ServiceCli, CommandLineParsing) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string config;
        bool check;
    };
    // --config and -c both take the next argument, and --config= takes an inline value. A missing
    // value, an empty inline value, an unknown option or a bare path is refused. No arguments at
    // all is accepted with an empty path.
    const Case cases[] = {
        {{}, true, "", false},
        {{"--check"}, true, "", true},
        {{"--config", "a.conf", "--check"}, true, "a.conf", true},
        {{"-c", "/etc/x.conf"}, true, "/etc/x.conf", false},
        {{"--config=b.conf"}, true, "b.conf", false},
        {{"--config"}, false, "", false},
        {{"--config="}, false, "", false},
        {{"--verbose"}, false, "", false},
        {{"a.conf"}, false, "", false},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        const bool ok = parseCommandLine(c.args, line, error);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(ok, c.ok) << label;
        // Success and an empty error string must go together in every case.
        EXPECT_EQ(ok, error.empty()) << label;
        if (ok) {
            EXPECT_EQ(line.configPath, c.config) << label;
            EXPECT_EQ(line.check, c.check) << label;
        }
    }
}

TEST(ServiceCli, LogDirectoryFollowsTheConfigurationUnlessInstalled) {
    // Not installed, the log directory is the config file's directory. A bare file name gives "."
    // and a file at the root gives "/". Installed, the directory is /var/lib/kv840 whatever the
    // config path is.
    EXPECT_EQ(defaultLogDirectory("/home/op/plant/kv840d.conf", false), "/home/op/plant");
    EXPECT_EQ(defaultLogDirectory("kv840d.conf", false), ".");
    EXPECT_EQ(defaultLogDirectory("/kv840d.conf", false), "/");
    EXPECT_EQ(defaultLogDirectory("/home/op/plant/kv840d.conf", true), "/var/lib/kv840");
}

TEST(ServiceCli, HelpAndVersion) {
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.code, kExitOk);
    EXPECT_NE(help.out.find("--check"), std::string::npos);
    EXPECT_NE(help.out.find("/etc/kv840/kv840d.conf"), std::string::npos);
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.code, kExitOk);
    // rfind with position 0 only looks for a match at the start, so this checks that the output
    // begins with "kv840d ".
    EXPECT_EQ(version.out.rfind("kv840d ", 0), 0u);
}

TEST(ServiceCli, UnknownOptionIsBadUsage) {
    const CliRun result = run({"--frobnicate"});
    EXPECT_EQ(result.code, kExitBadUsage);
    EXPECT_NE(result.err.find("unknown option: --frobnicate\n"), std::string::npos);
}

TEST(ServiceCli, CheckAcceptsTheExample) {
    // KV840_EXAMPLE_CONFIG is a path to the shipped example. A clean check prints nothing to
    // stderr and reports the device count on stdout.
    const CliRun result = run({"--check", "--config", KV840_EXAMPLE_CONFIG});
    EXPECT_EQ(result.code, kExitOk) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_NE(result.out.find("3 devices"), std::string::npos) << result.out;
}

TEST(ServiceCli, CheckRefusesABadFileWithFileLineAndReason) {
    char name[] = "/tmp/kv840d-conf-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << "[link a]\ntype = tcp\nhost = 127.0.0.1\nport = 1502\n"
                           "[device d]\nlink = a\naddress = 300\n";
    const CliRun result = run({"--check", "--config", name});
    std::remove(name);
    EXPECT_EQ(result.code, kExitBadUsage);
    EXPECT_EQ(result.err, "kv840d: " + std::string(name) + ":7: address: 300 is outside 1..247\n");
}

} // namespace
} // namespace kv840::service
