// kv840d's configuration file: what a good file yields, and that every kind of
// fault is refused with its line and a reason that names it.
#include "service_config.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace kv840::service {
namespace {

// The data directory that relative or missing log_file values are joined to.
const ConfigDefaults kDefaults{"/var/lib/kv840"};

// Joins every error on its own line, so a failing assertion shows all of them.
std::string allErrors(const ConfigResult& result) {
    std::string text;
    for (const auto& error : result.errors) {
        text += formatError(error) + "\n";
    }
    return text;
}

TEST(ServiceConfig, GoodFileGivesEveryValue) {
    const std::string text = "# a plant\n"
                             "[link line1]\n"
                             "type = serial\n"
                             "path = /dev/ttyUSB0\n"
                             "speed = 19200\n"
                             "data_bits = 7\n"
                             "parity = even\n"
                             "stop_bits = 1\n"
                             "timeout_ms = 300\n"
                             "repeats = 2\n"
                             "lost_link_s = 9\n"
                             "backoff_max_s = 20\n"
                             "\n"
                             "[link conv]\n"
                             "type = udp\n"
                             "host = 10.0.0.7\n"
                             "port = 4001\n"
                             "; two devices on the serial line, one behind the converter\n"
                             "[device oven]\n"
                             "link = line1\n"
                             "address = 247\n"
                             "period_s = 5\n"
                             "[device tank]\n"
                             "link = line1\n"
                             "address = 1\n"
                             "log_file = /data/tank.mdb\n"
                             "[device fridge-2]\n"
                             "link = conv\n"
                             "address = 1\n"
                             "log_file = sub/fridge.mdb\n"
                             "[mqtt]\n"
                             "  host = broker.example.org  \n"
                             "port = 8883\n"
                             "client_id = site-a\n"
                             "user = kv\n"
                             "password_file = /etc/kv840/pw\n"
                             "tls = yes\n"
                             "ca_file = /etc/kv840/ca.crt\n"
                             "topic_prefix = plant/a/\n"
                             "qos = 2\n"
                             "retain = off\n"
                             "keepalive_s = 30\n"
                             "discovery = true\n"
                             "commands = on\n";
    const ConfigResult result = parseServiceConfig(text, "kv840d.conf", kDefaults);
    ASSERT_TRUE(result.errors.empty()) << allErrors(result);
    const ServiceConfig& config = result.config;

    ASSERT_EQ(config.links.size(), 2u);
    const LinkConfig& serial = config.links[0];
    EXPECT_EQ(serial.name, "line1");
    EXPECT_EQ(serial.line, 2);
    EXPECT_EQ(serial.type, LinkType::Serial);
    EXPECT_EQ(serial.path, "/dev/ttyUSB0");
    EXPECT_EQ(serial.speed, 19200);
    EXPECT_EQ(serial.dataBits, 7);
    EXPECT_EQ(serial.parity, Parity::Even);
    EXPECT_EQ(serial.stopBits, 1);
    EXPECT_EQ(serial.timeoutMs, 300);
    EXPECT_EQ(serial.repeats, 2);
    EXPECT_EQ(serial.lostLinkSeconds, 9);
    EXPECT_EQ(serial.backoffMaxSeconds, 20);
    const LinkConfig& udp = config.links[1];
    EXPECT_EQ(udp.type, LinkType::Udp);
    EXPECT_EQ(udp.host, "10.0.0.7");
    EXPECT_EQ(udp.port, 4001);
    // The udp link gives none of these keys, so it gets 500 ms, 3 repeats and a 60-second backoff
    // cap.
    EXPECT_EQ(udp.timeoutMs, 500); // the panel's defaults
    EXPECT_EQ(udp.repeats, 3);
    EXPECT_EQ(udp.backoffMaxSeconds, 60);
    // findLink returns a pointer into config.links, or nullptr for an unknown name.
    EXPECT_EQ(config.findLink("conv"), &config.links[1]);
    EXPECT_EQ(config.findLink("nope"), nullptr);

    ASSERT_EQ(config.devices.size(), 3u);
    EXPECT_EQ(config.devices[0].name, "oven");
    EXPECT_EQ(config.devices[0].link, "line1");
    EXPECT_EQ(config.devices[0].address, 247);
    EXPECT_EQ(config.devices[0].periodSeconds, 5);
    // With no log_file, the default directory is joined to the device name plus ".mdb". An
    // absolute log_file is kept as it is, and a relative one is joined to the default directory.
    EXPECT_EQ(config.devices[0].logFile, "/var/lib/kv840/oven.mdb");
    EXPECT_EQ(config.devices[1].periodSeconds, 60);
    EXPECT_EQ(config.devices[1].logFile, "/data/tank.mdb");
    EXPECT_EQ(config.devices[2].logFile, "/var/lib/kv840/sub/fridge.mdb");

    const MqttConfig& mqtt = config.mqtt;
    EXPECT_TRUE(mqtt.enabled);
    EXPECT_EQ(mqtt.host, "broker.example.org");
    EXPECT_EQ(mqtt.port, 8883);
    EXPECT_EQ(mqtt.clientId, "site-a");
    EXPECT_EQ(mqtt.user, "kv");
    EXPECT_EQ(mqtt.passwordFile, "/etc/kv840/pw");
    EXPECT_EQ(mqtt.passwordFileLine, 36);
    EXPECT_TRUE(mqtt.tls);
    EXPECT_EQ(mqtt.caFile, "/etc/kv840/ca.crt");
    EXPECT_EQ(mqtt.topicPrefix, "plant/a"); // a trailing slash would make an empty level
    EXPECT_EQ(mqtt.qos, 2);
    EXPECT_FALSE(mqtt.retain);
    EXPECT_EQ(mqtt.keepaliveSeconds, 30);
    EXPECT_TRUE(mqtt.discovery);
    EXPECT_TRUE(mqtt.commands);
}

// A file with no [mqtt] section leaves MQTT and commands off, and the topic prefix keeps its
// default "kv840".
TEST(ServiceConfig, WithoutMqttSectionNothingIsPublished) {
    const ConfigResult result = parseServiceConfig(
        "[link a]\ntype=tcp\nhost=127.0.0.1\nport=1502\n[device d]\nlink=a\naddress=3\n", "f",
        kDefaults);
    ASSERT_TRUE(result.errors.empty()) << allErrors(result);
    EXPECT_FALSE(result.config.mqtt.enabled);
    EXPECT_FALSE(result.config.mqtt.commands);
    EXPECT_EQ(result.config.mqtt.topicPrefix, "kv840");
}

TEST(ServiceConfig, ByteOrderMarkAndWindowsLineEndsAreAccepted) {
    // The \r\n line ends are stripped, so values such as the host come out without a trailing \r.
    const ConfigResult result =
        parseServiceConfig("\xEF\xBB\xBF[link a]\r\ntype=tcp\r\nhost=127.0.0.1\r\nport=1502\r\n"
                           "[device d]\r\nlink=a\r\naddress=3\r\n",
                           "f", kDefaults);
    ASSERT_TRUE(result.errors.empty()) << allErrors(result);
    EXPECT_EQ(result.config.links[0].host, "127.0.0.1");
    EXPECT_EQ(result.config.devices[0].address, 3);
}

TEST(ServiceConfig, RelativeLogFilesStartFromTheGivenDirectory) {
    const std::string text = "[link a]\ntype=tcp\nhost=127.0.0.1\nport=1502\n"
                             "[device d]\nlink=a\naddress=3\n";
    EXPECT_EQ(parseServiceConfig(text, "f", {"/home/op/plant"}).config.devices[0].logFile,
              "/home/op/plant/d.mdb");
    // An empty default directory is read as ".", which gives "./d.mdb" rather than a bare
    // "/d.mdb".
    EXPECT_EQ(parseServiceConfig(text, "f", {""}).config.devices[0].logFile, "./d.mdb");
}

// The devices every faulty file below builds on: line 1..8.
const std::string kBase = "[link bus]\n"         // 1
                          "type = serial\n"      // 2
                          "path = /dev/ttyS0\n"  // 3
                          "[link conv]\n"        // 4
                          "type = tcp\n"         // 5
                          "host = 192.168.1.2\n" // 6
                          "port = 502\n"         // 7
                          "[device one]\n"       // 8
                          "link = bus\n"         // 9
                          "address = 1\n";       // 10

// One faulty file: kBase plus a tail, the line the single error must name, and a part of its
// reason.
struct BadCase {
    const char* name;
    std::string tail; // appended to kBase, starting on line 11
    int line;
    const char* reason; // a part of the reason
};

// Each BadCase value becomes one instance of the test below.
class ServiceConfigFaults : public testing::TestWithParam<BadCase> {};

TEST_P(ServiceConfigFaults, RefusedWithLineAndReason) {
    const BadCase& bad = GetParam();
    const ConfigResult result = parseServiceConfig(kBase + bad.tail, "plant.conf", kDefaults);
    // Exactly one error is expected, so each fault must not set off any follow-on error.
    ASSERT_EQ(result.errors.size(), 1u) << allErrors(result);
    EXPECT_EQ(result.errors[0].file, "plant.conf");
    EXPECT_EQ(result.errors[0].line, bad.line) << allErrors(result);
    EXPECT_NE(result.errors[0].reason.find(bad.reason), std::string::npos) << allErrors(result);
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceConfigFaults,
    testing::Values(
        BadCase{"DuplicateDeviceName", "[device one]\nlink = conv\naddress = 2\n", 11,
                "device 'one' is already defined on line 8"},
        BadCase{"DuplicateLinkName", "[link bus]\ntype = udp\n", 11,
                "link 'bus' is already defined on line 1"},
        BadCase{"SecondMqttSection", "[mqtt]\n[mqtt]\n", 12, "[mqtt] is already defined"},
        BadCase{"SameAddressSameLink", "[device two]\nlink = bus\naddress = 1\n", 13,
                "address 1 on link 'bus' is already device 'one'"},
        BadCase{"UnknownLink", "[device two]\nlink = bsu\naddress = 1\n", 12, "no [link bsu]"},
        BadCase{"DeviceWithoutLink", "[device two]\naddress = 4\n", 11, "has no link"},
        BadCase{"DeviceWithoutAddress", "[device two]\nlink = conv\n", 11, "has no address"},
        BadCase{"AddressZero", "[device two]\nlink = conv\naddress = 0\n", 13,
                "address: 0 is outside 1..247"},
        BadCase{"Address248", "[device two]\nlink = conv\naddress = 248\n", 13, "outside 1..247"},
        BadCase{"AddressNotANumber", "[device two]\nlink = conv\naddress = 2x\n", 13,
                "address: '2x' is not a whole number"},
        BadCase{"EmptyNumber", "[device two]\nlink = conv\naddress = 2\nperiod_s =\n", 14,
                "is not a whole number"},
        BadCase{"PeriodZero", "[device two]\nlink = conv\naddress = 2\nperiod_s = 0\n", 14,
                "period_s: 0 is outside"},
        BadCase{"SameLogFile",
                "[device two]\nlink = conv\naddress = 2\nlog_file = /var/lib/kv840/one.mdb\n", 14,
                "a file of its own"},
        BadCase{"DeviceNamedService", "[device service]\nlink = conv\naddress = 2\n", 11,
                "reserved"},
        BadCase{"UnknownDeviceKey", "period_sec = 5\n", 11, "unknown key 'period_sec' in [device]"},
        BadCase{"KeyGivenTwice", "address = 2\n", 11, "key 'address' is already given on line 10"},
        BadCase{"UnknownSection", "[devices two]\nlink = bus\n", 11,
                "unknown section [devices two]"},
        BadCase{"SectionWithoutName", "[device]\n", 11, "needs a name"},
        BadCase{"NameWithSlash", "[device a/b]\n", 11, "needs a name"},
        BadCase{"MqttWithName", "[mqtt main]\n", 11, "[mqtt] takes no name"},
        BadCase{"UnclosedHeader", "[link x\n", 11, "without ']'"},
        BadCase{"LineWithoutEquals", "address 2\n", 11, "expected 'key = value'"},
        BadCase{"NoType", "[link x]\nhost = 1.2.3.4\n", 11, "has no type"},
        BadCase{"BadType", "[link x]\ntype = rs485\n", 12, "'rs485' is not serial, tcp or udp"},
        BadCase{"SerialWithoutPath", "[link x]\ntype = serial\n", 11, "has no path"},
        BadCase{"HostName", "[link x]\ntype = tcp\nhost = plc.local\nport = 1\n", 13,
                "not a dotted IPv4 address"},
        BadCase{"NoPort", "[link x]\ntype = udp\nhost = 1.2.3.4\n", 11, "has no port"},
        BadCase{"PortTooHigh", "[link x]\ntype = udp\nhost = 1.2.3.4\nport = 65536\n", 14,
                "port: 65536 is outside 1..65535"},
        BadCase{"HostOnSerial", "[link x]\ntype = serial\npath = /dev/ttyS1\nhost = 1.2.3.4\n", 14,
                "host belongs to tcp and udp links"},
        BadCase{"SpeedOnTcp", "[link x]\ntype = tcp\nhost = 1.2.3.4\nport = 9\nspeed = 9600\n", 15,
                "speed belongs to serial links"},
        BadCase{"OddSpeed", "[link x]\ntype = serial\npath = /dev/ttyS1\nspeed = 9601\n", 14,
                "speed: 9601 is not one of"},
        BadCase{"BadParity", "[link x]\ntype = serial\npath = /dev/ttyS1\nparity = N\n", 14,
                "parity: 'N' is not none, odd or even"},
        BadCase{"ThreeStopBits", "[link x]\ntype = serial\npath = /dev/ttyS1\nstop_bits = 3\n", 14,
                "stop_bits: 3 is outside 1..2"},
        BadCase{"NoRepeats", "[link x]\ntype = serial\npath = /dev/ttyS1\nrepeats = 0\n", 14,
                "repeats: 0 is outside"},
        BadCase{"BackoffTooLong",
                "[link x]\ntype = serial\npath = /dev/ttyS1\nbackoff_max_s = 3601\n", 14,
                "backoff_max_s: 3601 is outside 1..3600"},
        BadCase{"PasswordInMainFile", "[mqtt]\nuser = kv\npassword = secret\n", 13,
                "does not belong in this file"},
        BadCase{"PasswordFileWithoutUser", "[mqtt]\npassword_file = /etc/pw\n", 12,
                "password_file without user"},
        BadCase{"CaFileWithoutTls", "[mqtt]\nca_file = /etc/ca\n", 12, "ca_file without tls"},
        BadCase{"QosThree", "[mqtt]\nqos = 3\n", 12, "qos: 3 is outside 0..2"},
        BadCase{"NotABool", "[mqtt]\nretain = maybe\n", 12, "'maybe' is not yes or no"},
        BadCase{"WildcardPrefix", "[mqtt]\ntopic_prefix = a/+/b\n", 12, "no wildcards"},
        BadCase{"EmptyLevelPrefix", "[mqtt]\ntopic_prefix = a//b\n", 12, "no empty levels"},
        BadCase{"CommandsWithoutTls", "[mqtt]\nuser = kv\ncommands = yes\n", 13,
                "commands need tls = yes and a user"},
        BadCase{"CommandsWithoutUser", "[mqtt]\ntls = yes\ncommands = yes\n", 13,
                "commands need tls"},
        BadCase{"EmptyText", "[mqtt]\nhost =\n", 12, "host: empty value"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ServiceConfig, KeyBeforeAnySection) {
    const ConfigResult result = parseServiceConfig("speed = 9600\n" + kBase, "f", kDefaults);
    ASSERT_EQ(result.errors.size(), 1u) << allErrors(result);
    EXPECT_EQ(result.errors[0].line, 1);
    EXPECT_NE(result.errors[0].reason.find("before any section"), std::string::npos);
}

TEST(ServiceConfig, FileWithoutDevicesIsRefusedAsAWhole) {
    const ConfigResult result =
        parseServiceConfig("[link a]\ntype=tcp\nhost=1.2.3.4\nport=1\n", "plant.conf", kDefaults);
    ASSERT_EQ(result.errors.size(), 1u) << allErrors(result);
    EXPECT_EQ(result.errors[0].line, 0);
    EXPECT_EQ(formatError(result.errors[0]),
              "plant.conf: no [device NAME] section: nothing to poll");
}

// One run names every fault, in the order of the file, so that an operator
// mends them in one go.
TEST(ServiceConfig, EveryFaultIsReportedInLineOrder) {
    const std::string text = kBase + "[device two]\n"   // 11
                                     "link = bus\n"     // 12
                                     "address = 1\n"    // 13: taken by 'one'
                                     "[mqtt]\n"         // 14
                                     "qos = 7\n"        // 15
                                     "password = x\n"   // 16
                                     "[link bad]\n"     // 17
                                     "type = tcp\n"     // 18
                                     "host = nowhere\n" // 19
                                     "port = 1\n";      // 20
    const ConfigResult result = parseServiceConfig(text, "plant.conf", kDefaults);
    ASSERT_EQ(result.errors.size(), 4u) << allErrors(result);
    EXPECT_EQ(result.errors[0].line, 13);
    EXPECT_EQ(result.errors[1].line, 15);
    EXPECT_EQ(result.errors[2].line, 16);
    EXPECT_EQ(result.errors[3].line, 19);
    EXPECT_EQ(formatError(result.errors[1]), "plant.conf:15: qos: 7 is outside 0..2");
}

// The same address on two links is two devices, not a clash.
TEST(ServiceConfig, SameAddressOnAnotherLinkIsFine) {
    const ConfigResult result =
        parseServiceConfig(kBase + "[device two]\nlink = conv\naddress = 1\n", "f", kDefaults);
    EXPECT_TRUE(result.errors.empty()) << allErrors(result);
}

TEST(ServiceConfig, ExampleFileIsValid) {
    const ConfigResult result = loadServiceConfig(KV840_EXAMPLE_CONFIG, {"/var/lib/kv840"});
    ASSERT_TRUE(result.errors.empty()) << allErrors(result);
    EXPECT_GE(result.config.links.size(), 2u);
    EXPECT_GE(result.config.devices.size(), 2u);
    EXPECT_TRUE(result.config.mqtt.enabled);
    // The example config must parse cleanly, enable MQTT and keep commands off.
    EXPECT_FALSE(result.config.mqtt.commands) << "commands must stay off in the example";
}

// A mkstemp file with the given contents, deleted when the object goes out of scope. Binary mode
// keeps \r\n exactly as written.
class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        char name[] = "/tmp/kv840-service-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        m_path = name;
        std::ofstream(m_path, std::ios::binary) << contents;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(ServiceConfig, MissingFileIsOneError) {
    const ConfigResult result = loadServiceConfig("/nonexistent/kv840d.conf", kDefaults);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(formatError(result.errors[0]), "/nonexistent/kv840d.conf: cannot be read");
}

TEST(ServiceConfig, PasswordFileFirstLineIsThePassword) {
    // Only the first line counts. Its \r\n is stripped and the space inside the password is kept.
    const TempFile file("s3cret word\r\nsecond line\n");
    std::string password;
    std::string error;
    ASSERT_TRUE(readPasswordFile(file.path(), password, error)) << error;
    EXPECT_EQ(password, "s3cret word");

    // An empty first line means there is no password, even if later lines hold text.
    const TempFile empty("\nlater\n");
    EXPECT_FALSE(readPasswordFile(empty.path(), password, error));
    EXPECT_NE(error.find("no password"), std::string::npos);
    EXPECT_FALSE(readPasswordFile("/nonexistent/pw", password, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(ServiceConfig, UnreadableReferencedFilesAreNamedOnTheirLines) {
    const TempFile password("pw\n");
    const std::string text = kBase +
                             "[mqtt]\n"    // 11
                             "user = kv\n" // 12
                             "password_file = " +
                             password.path() +
                             "\n"                               // 13
                             "tls = yes\n"                      // 14
                             "ca_file = /nonexistent/ca.crt\n"; // 15
    // parseServiceConfig does not open the files it refers to. checkReferencedFiles does that
    // afterwards, and reports each file on the line where it was given.
    const ConfigResult result = parseServiceConfig(text, "plant.conf", kDefaults);
    ASSERT_TRUE(result.errors.empty()) << allErrors(result);
    const auto errors = checkReferencedFiles(result.config, "plant.conf");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(formatError(errors[0]), "plant.conf:15: ca_file: /nonexistent/ca.crt cannot be read");

    ConfigResult noPassword = result;
    noPassword.config.mqtt.passwordFile = "/nonexistent/pw";
    noPassword.config.mqtt.caFile.clear();
    const auto passwordErrors = checkReferencedFiles(noPassword.config, "plant.conf");
    ASSERT_EQ(passwordErrors.size(), 1u);
    EXPECT_EQ(passwordErrors[0].line, 13);
}

} // namespace
} // namespace kv840::service
