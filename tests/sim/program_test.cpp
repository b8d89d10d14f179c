// The kv840-sim program, started from its build path.
#include "options.h"
#include "raw_client.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child runs with this test process's environment.
extern char** environ;

namespace {

using namespace simtest;

// A child process with its stdout on a pipe; killed if the test leaves it running.
class Program {
public:
    // The child gets the pipe's write end as its stdout, with the read end closed in it. The
    // parent closes its own write end after spawning, so reads hit end-of-file once the child's
    // stdout closes. If pipe() fails, nothing is spawned and started() is false.
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), KV840_SIM_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The binary's own path also goes in argv[0]; the argv pointers point into args, which
        // lives until the end of the constructor.
        if (posix_spawn(&pid_, KV840_SIM_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
    // Only a child this object still owns is killed and reaped; wait() clears pid_ once it has
    // reaped the child, so a finished child is left alone here.
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }
    bool started() const { return pid_ > 0 && out_ != nullptr; }
    // Returns an empty string at end-of-file, and only then, since fgets keeps the newline; a line
    // longer than 511 characters comes back in pieces.
    std::string readLine() {
        char line[512];
        return std::fgets(line, sizeof line, out_) ? std::string(line) : std::string();
    }
    // Reads until the child's stdout closes, so it returns only after the child has closed it or
    // ended.
    std::string readAll() {
        std::string all;
        for (std::string line = readLine(); !line.empty(); line = readLine()) {
            all += line;
        }
        return all;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Exit status, or -1 if it has not ended within the time-out.
    int wait(std::chrono::milliseconds timeout = 10s) {
        int status = 0;
        const bool ended =
            eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

TEST(ProgramTest, HelpDocumentsEveryOption) {
    Program p({"--help"});
    ASSERT_TRUE(p.started());
    const std::string help = p.readAll();
    for (const char* option : {"--tcp HOST:PORT",    "--udp HOST:PORT",
                               "--pty PATH",         "--address N",
                               "--firmware N",       "--delay MS",
                               "--drop-every N",     "--corrupt-every N",
                               "--answer-address N", "--split byte|halves",
                               "--exception CODE",   "--wire",
                               "--fault CH:KIND",    "--frozen",
                               "--verbose",          "--silent",
                               "--close-every N",    "--set REG=VALUE",
                               "--scenario NAME",    "--hold-back MS,N",
                               "--hold-one MS,N",    "--distinct",
                               "--converter",        "127.0.0.1:1502",
                               "--devices LIST",     "--at LIST"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(p.wait(), 0);
}

TEST(ProgramTest, VersionAnswersAndExits) {
    Program p({"--version"});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.readAll(), std::string("kv840-sim ") + KV840_VERSION + "\n");
    EXPECT_EQ(p.wait(), 0);
}

// "many" is no number for --drop-every, so the program must exit with status 2 rather than start.
TEST(ProgramTest, BadOptionExitsWithUsageError) {
    Program p({"--drop-every", "many"});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.wait(), 2);
}

// Port 0 lets the system pick a port, and the program prints the bound one. The TCP line is read
// before the UDP line, so this test needs that order of output.
TEST(ProgramTest, ServesTcpAndUdpAndStopsCleanlyOnSigterm) {
    Program p({"--tcp", "127.0.0.1:0", "--udp", "127.0.0.1:0", "--address", "7", "--firmware", "52",
               "--fault", "2:break", "--frozen"});
    ASSERT_TRUE(p.started());
    const std::string tcpLine = p.readLine();
    const std::string udpLine = p.readLine();
    unsigned tcpPort = 0;
    unsigned udpPort = 0;
    ASSERT_EQ(std::sscanf(tcpLine.c_str(), "kv840-sim: TCP 127.0.0.1:%u", &tcpPort), 1) << tcpLine;
    ASSERT_EQ(std::sscanf(udpLine.c_str(), "kv840-sim: UDP 127.0.0.1:%u", &udpPort), 1) << udpLine;

    TcpClient tcp(static_cast<uint16_t>(tcpPort));
    // Reads six registers from device 7. With channel 2 broken, the test expects bit 7 set in
    // register 3 and 999 in register 5.
    const auto a = tcp.exchange(readRequest(0, 6, 7));
    ASSERT_TRUE(a);
    const auto regs = registersOf(*a);
    EXPECT_EQ(regs[1], 52);
    EXPECT_EQ(regs[3], 1 << 7) << "breakage of channel 2";
    EXPECT_EQ(static_cast<int16_t>(regs[5]), 999);
    UdpClient udp(static_cast<uint16_t>(udpPort));
    EXPECT_TRUE(udp.exchange(readRequest(0, 1, 7)));

    // SIGTERM must end the program with status 0 and close the TCP connection from its side.
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_TRUE(tcp.closedByPeer());
}

// The plant scenario sets registers 31 and 32 to 2 and 150. The --set given after it changes
// register 46 to 100, while register 45 keeps the scenario's 1.
TEST(ProgramTest, ScenarioComesFirstAndSetOverridesIt) {
    Program p({"--tcp", "127.0.0.1:0", "--scenario", "plant", "--set", "46=100", "--frozen"});
    ASSERT_TRUE(p.started());
    unsigned port = 0;
    const std::string line = p.readLine();
    ASSERT_EQ(std::sscanf(line.c_str(), "kv840-sim: TCP 127.0.0.1:%u", &port), 1) << line;
    TcpClient tcp(static_cast<uint16_t>(port));
    // Use and setpoint of channels 1 and 2: registers 31, 32 and 45, 46.
    const auto first = tcp.exchange(readRequest(31, 2));
    const auto second = tcp.exchange(readRequest(45, 2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(registersOf(*first), (std::vector<uint16_t>{2, 150}));
    EXPECT_EQ(registersOf(*second), (std::vector<uint16_t>{1, 100}));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

// After SIGINT the program must exit with 0 and the PTY link path must be gone.
TEST(ProgramTest, PtyLinkRemovedOnSigint) {
    const std::string link =
        ::testing::TempDir() + "kv840-sim-program-pty-" + std::to_string(::getpid());
    Program p({"--pty", link});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.readLine().rfind("kv840-sim: PTY " + link, 0), 0U);
    PtyClient port(link);
    EXPECT_TRUE(port.exchange(readRequest(0, 1)));
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
}

// Devices 1 and 2 take firmware 52, given before any --at; device 3 overrides it with 53 and
// device 2 is silent. A missing or silent device only costs kQuietTime.
TEST(ProgramTest, ServesABusWithFaultsPerDevice) {
    Program p({"--tcp", "127.0.0.1:0", "--devices", "1-3", "--frozen", "--firmware", "52", "--at",
               "2", "--silent", "--at", "3", "--firmware", "53"});
    ASSERT_TRUE(p.started());
    unsigned port = 0;
    const std::string line = p.readLine();
    ASSERT_EQ(std::sscanf(line.c_str(), "kv840-sim: TCP 127.0.0.1:%u", &port), 1) << line;
    TcpClient tcp(static_cast<uint16_t>(port));
    const auto firmwareAt = [&](uint8_t address) -> std::optional<uint16_t> {
        const auto a = tcp.exchange(readRequest(1, 1, address), kQuietTime);
        if (!a) {
            return std::nullopt;
        }
        EXPECT_EQ(a->at(0), address);
        return registersOf(*a).at(0);
    };
    EXPECT_EQ(firmwareAt(1), 52);
    EXPECT_EQ(firmwareAt(2), std::nullopt);
    EXPECT_EQ(firmwareAt(3), 53);
    EXPECT_EQ(firmwareAt(4), std::nullopt) << "no device there";

    // Each device's silence turns over: 2 answers now, 1 and 3 fall silent.
    p.signal(SIGUSR1);
    EXPECT_TRUE(eventually([&] { return firmwareAt(2) == 52; }));
    EXPECT_EQ(firmwareAt(1), std::nullopt);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

// ---------------------------------------------------------------- option parsing

kv840sim::Options parse(std::vector<const char*> args, bool expectOk = true) {
    // parseOptions expects argv[0] to be the program name, as in main. The options are returned
    // even when parsing fails, and the error text is printed only if the result differs from
    // expectOk.
    args.insert(args.begin(), "kv840-sim");
    kv840sim::Options o;
    std::string error;
    EXPECT_EQ(kv840sim::parseOptions(static_cast<int>(args.size()), args.data(), o, error),
              expectOk)
        << error;
    return o;
}

TEST(OptionsTest, DefaultIsTcpOnLoopback1502) {
    const auto o = parse({});
    ASSERT_TRUE(o.tcp);
    EXPECT_EQ(o.tcp->host, "127.0.0.1");
    EXPECT_EQ(o.tcp->port, 1502);
    EXPECT_FALSE(o.udp);
    EXPECT_FALSE(parse({"--udp", "127.0.0.1:5000"}).tcp) << "an explicit transport replaces it";
}

// "--fault 4:short" is stored as channel index 3, one less than the channel given. "--set 32=-20"
// stores -20 as 0xFFEC, its 16-bit two's complement.
TEST(OptionsTest, ParsesFaultInjection) {
    const auto o = parse({"--wire", "9600,8,E,1", "--split", "halves", "--fault", "4:short",
                          "--answer-address", "0", "--set", "32=-20", "--delay", "25"});
    EXPECT_EQ(o.wireBaud, 9600U);
    EXPECT_EQ(o.wireParity, kv840sim::Parity::Even);
    EXPECT_EQ(o.wireStopBits, 1U);
    EXPECT_EQ(o.device.split, kv840sim::SplitMode::Halves);
    ASSERT_EQ(o.device.faults.size(), 1U);
    EXPECT_EQ(o.device.faults[0].first, 3);
    EXPECT_EQ(o.device.faults[0].second, kv840sim::SensorFault::Short);
    EXPECT_EQ(o.device.answerAddress, 0);
    ASSERT_EQ(o.device.registers.size(), 1U);
    EXPECT_EQ(o.device.registers[0].second, 0xFFEC);
    EXPECT_EQ(o.device.delay, 25ms);
    EXPECT_EQ(o.device.scenario, kv840sim::Scenario::Factory);
    EXPECT_EQ(parse({"--scenario", "plant"}).device.scenario, kv840sim::Scenario::Plant);
    EXPECT_EQ(o.device.holdNth, 0U);

    EXPECT_FALSE(o.converter);
    // --hold-back repeats the hold on every n-th request, while --hold-one holds only once; both
    // take milliseconds and a count.
    const auto every = parse({"--hold-back", "750,3", "--distinct", "--converter"});
    EXPECT_TRUE(every.converter);
    EXPECT_EQ(every.device.hold, 750ms);
    EXPECT_EQ(every.device.holdNth, 3U);
    EXPECT_TRUE(every.device.holdRepeat);
    EXPECT_TRUE(every.device.distinct);
    const auto once = parse({"--hold-one", "1250,1"});
    EXPECT_EQ(once.device.hold, 1250ms);
    EXPECT_EQ(once.device.holdNth, 1U);
    EXPECT_FALSE(once.device.holdRepeat);
}

// Ranges are expanded and entries kept in the order written, so "8-8,3" gives 8 then 3. --address
// gives one device, and no option at all gives device 1.
TEST(OptionsTest, DevicesListsTheBus) {
    struct Case {
        const char* list;
        std::vector<uint8_t> addresses;
    };
    const Case cases[] = {
        {"1,2,5", {1, 2, 5}},
        {"1-4,9", {1, 2, 3, 4, 9}},
        {"247", {247}},
        {"8-8,3", {8, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse({"--devices", c.list}).addresses(), c.addresses) << c.list;
    }
    EXPECT_EQ(parse({"--address", "7"}).addresses(), std::vector<uint8_t>{7});
    EXPECT_EQ(parse({}).addresses(), std::vector<uint8_t>{1});
}

// Options before the first --at reach every device, and each --at scopes the device options after
// it until the next --at. "--at all" also reaches devices named in earlier scopes. Line options
// such as --wire apply wherever they stand.
TEST(OptionsTest, AtScopesDeviceOptionsUntilTheNextAt) {
    const auto o = parse({"--devices", "1-4", "--delay", "5", "--at", "2,3", "--drop-every", "3",
                          "--silent", "--at", "3", "--fault", "1:break", "--at", "all",
                          "--firmware", "50", "--wire", "9600,8,N,2"});
    EXPECT_EQ(o.wireBaud, 9600U) << "line options apply wherever they stand";
    const auto& one = o.deviceOptions(1);
    EXPECT_EQ(one.delay, 5ms);
    EXPECT_EQ(one.dropEvery, 0U);
    EXPECT_FALSE(one.silent);
    EXPECT_EQ(one.firmware, 50);
    const auto& two = o.deviceOptions(2);
    EXPECT_EQ(two.delay, 5ms) << "options before any --at reach every device";
    EXPECT_EQ(two.dropEvery, 3U);
    EXPECT_TRUE(two.silent);
    EXPECT_TRUE(two.faults.empty());
    EXPECT_EQ(two.firmware, 50) << "--at all reaches the devices named before";
    const auto& three = o.deviceOptions(3);
    EXPECT_EQ(three.dropEvery, 3U);
    ASSERT_EQ(three.faults.size(), 1U);
    EXPECT_EQ(three.faults[0].second, kv840sim::SensorFault::Break);
    EXPECT_EQ(o.deviceOptions(4).dropEvery, 0U);

    // The single-device form takes --at for its own address; without any --at it keeps no scopes
    // and its options belong to device 1.
    EXPECT_TRUE(parse({"--address", "7", "--at", "7", "--silent"}).deviceOptions(7).silent);
    EXPECT_TRUE(parse({"--silent"}).at.empty()) << "the single-device form keeps no scopes";
    EXPECT_TRUE(parse({"--silent"}).deviceOptions(1).silent);
}

TEST(OptionsTest, RejectsBadValues) {
    // Covers a missing port, a port above 65535, addresses 0 and 248, an unknown word for a value,
    // missing values, and empty, reversed, overlapping or duplicate device lists. It also covers
    // --at with no --devices or naming a device not on the bus, and --address used together with
    // --devices.
    for (std::vector<const char*> bad : {std::vector<const char*>{"--tcp", "127.0.0.1"},
                                         {"--tcp", "127.0.0.1:70000"},
                                         {"--address", "0"},
                                         {"--address", "248"},
                                         {"--wire", "9600,9,N,1"},
                                         {"--wire", "9600,8,X,1"},
                                         {"--split", "thirds"},
                                         {"--fault", "5:short"},
                                         {"--fault", "1:melt"},
                                         {"--exception", "0"},
                                         {"--set", "90=1"},
                                         {"--scenario", "demo"},
                                         {"--scenario"},
                                         {"--hold-back", "750"},
                                         {"--hold-back", "750,0"},
                                         {"--hold-one", "0,1"},
                                         {"--delay"},
                                         {"--bogus"},
                                         {"stray"},
                                         {"--devices", "0"},
                                         {"--devices", "1-248"},
                                         {"--devices", "3-1"},
                                         {"--devices", "1,1"},
                                         {"--devices", "1-3,2"},
                                         {"--devices", "1,"},
                                         {"--devices", ""},
                                         {"--at", "2"},
                                         {"--devices", "1-3", "--at", "4"},
                                         {"--devices", "1-3", "--address", "2"}}) {
        // Each of these argument lists must make parseOptions return false.
        parse(bad, false);
    }
}

// The error text must name the unknown option, the option missing its value, or the address with
// no device, exactly as shown.
TEST(OptionsTest, NamesAnUnknownOptionAndAMissingValue) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"--tcp", "127.0.0.1:0", "--bogus"}, "unknown option: --bogus"},
        {{"--delay"}, "--delay needs a value"},
        {{"--verbose", "--tcp"}, "--tcp needs a value"},
        {{"--devices", "1-3", "--at", "5", "--silent"}, "--at 5: no device at that address"},
        {{"--address", "2", "--devices", "1,2"}, "--address and --devices exclude each other"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "kv840-sim");
        kv840sim::Options o;
        std::string error;
        EXPECT_FALSE(kv840sim::parseOptions(static_cast<int>(args.size()), args.data(), o, error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_TRUE(parse({"--help"}).help);
}

} // namespace
