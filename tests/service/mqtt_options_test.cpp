// The [mqtt] section handed to the publisher: the password from its file,
// a client id of its own per machine.
#include "mqtt_options.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kv840::service {
namespace {

TEST(MqttOptions, EveryKeyReachesThePublisher) {
    char name[] = "/tmp/kv840-pw-XXXXXX";
    // mkstemp creates the file and replaces the XXXXXX. The descriptor is closed so ofstream can
    // write the password with a trailing newline.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << "hunter2\n";
    // The data directory {"/tmp"} only matters for log files. There is no client_id key, so the id
    // comes from the machine name passed below.
    const ConfigResult parsed =
        parseServiceConfig("[link a]\ntype=udp\nhost=10.1.1.1\nport=7\n"
                           "[device d]\nlink=a\naddress=9\n"
                           "[mqtt]\nhost=mq.site\nport=8883\nuser=svc\npassword_file=" +
                               std::string(name) +
                               "\ntls=yes\nca_file=/etc/ca.pem\ntopic_prefix=site/b\nqos=0\n"
                               "keepalive_s=20\n",
                           "f", {"/tmp"});
    ASSERT_TRUE(parsed.errors.empty()) << formatError(parsed.errors.front());
    mqtt::PublisherOptions options;
    std::string error;
    // "hall7" is the host name. With no client_id set, it becomes "kv840d-hall7".
    ASSERT_TRUE(mqttPublisherOptions(parsed.config.mqtt, "hall7", options, error)) << error;
    // The file is removed here, so the second call below finds it gone.
    std::remove(name);
    EXPECT_EQ(options.host, "mq.site");
    EXPECT_EQ(options.port, 8883);
    EXPECT_EQ(options.clientId, "kv840d-hall7");
    EXPECT_EQ(options.user, "svc");
    // The trailing newline written to the file is not part of the password.
    EXPECT_EQ(options.password, "hunter2");
    EXPECT_TRUE(options.tls);
    EXPECT_EQ(options.caFile, "/etc/ca.pem");
    EXPECT_EQ(options.topicPrefix, "site/b");
    EXPECT_EQ(options.qos, 0);
    EXPECT_EQ(options.keepaliveSeconds, 20);

    // A password file gone since the check is an error, not an empty password.
    EXPECT_FALSE(mqttPublisherOptions(parsed.config.mqtt, "hall7", options, error));
    // The second call fails because the password file was removed above.
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// oven sets period_s = 5, while tank has no period_s and gets the 60-second default. Devices keep
// the order of the file.
TEST(MqttOptions, PlantGetsEveryDeviceWithItsPeriod) {
    const ConfigResult parsed =
        parseServiceConfig("[link a]\ntype=tcp\nhost=10.1.1.1\nport=7\n"
                           "[device oven]\nlink=a\naddress=1\nperiod_s=5\n"
                           "[device tank]\nlink=a\naddress=2\n"
                           "[mqtt]\nretain=no\ndiscovery=yes\ntopic_prefix=x\n",
                           "f", {"/tmp"});
    ASSERT_TRUE(parsed.errors.empty()) << formatError(parsed.errors.front());
    mqtt::PlantOptions options;
    std::vector<mqtt::PlantDevice> devices;
    std::string error;
    ASSERT_TRUE(mqttPlantOptions(parsed.config, "h", options, devices, error)) << error;
    EXPECT_FALSE(options.retainState);
    EXPECT_TRUE(options.discovery);
    // commands is not given in this file, so it stays false.
    EXPECT_FALSE(options.commands) << "off unless asked for";
    EXPECT_EQ(options.broker.topicPrefix, "x");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "oven");
    EXPECT_EQ(devices[0].period, std::chrono::seconds(5));
    EXPECT_EQ(devices[1].name, "tank");
    EXPECT_EQ(devices[1].period, std::chrono::seconds(60));
}

// A default ServiceConfig with no devices or links is enough for mqttPlantOptions, and the
// commands flag passes straight through.
TEST(MqttOptions, CommandsReachThePlant) {
    ServiceConfig config;
    config.mqtt.commands = true;
    mqtt::PlantOptions options;
    std::vector<mqtt::PlantDevice> devices;
    std::string error;
    ASSERT_TRUE(mqttPlantOptions(config, "h", options, devices, error)) << error;
    EXPECT_TRUE(options.commands);
}

TEST(MqttOptions, GivenClientIdIsKept) {
    MqttConfig config;
    config.clientId = "site-a";
    mqtt::PublisherOptions options;
    std::string error;
    // A client id set in the config is used as it is, and the host name is not added to it.
    ASSERT_TRUE(mqttPublisherOptions(config, "hall7", options, error));
    EXPECT_EQ(options.clientId, "site-a");
    // No password_file gives an empty password and no error.
    EXPECT_TRUE(options.password.empty());
    EXPECT_FALSE(localHostName().empty());
}

} // namespace
} // namespace kv840::service
