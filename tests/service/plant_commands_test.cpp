// Load commands end to end inside the service: a command on the broker
// becomes a write on the device's bus between the poller's passes, and the
// device's answer comes back as the result.
#include "broker_support.h"
#include "device_map.h"
#include "language.h"
#include "language_texts.h"
#include "plant.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <kv840sim/bus.h>

namespace kv840::service {
namespace {

using namespace std::chrono_literals;
using mqtt::testing::parseJson;
using mqtt::testing::Received;
using mqtt::testing::TestBroker;
using mqtt::testing::TestSubscriber;

// Generous: the machine may be busy with other builds and tests.
constexpr auto kWait = 20s;

TEST(PlantCommands, ACommandIsWrittenOnTheBusAndTheDevicesAnswerComesBack) {
    TestBroker broker(TestBroker::Security::TlsAndPassword);
    std::string error;
    ASSERT_TRUE(broker.start(error)) << error;
    const std::string passwordFile = broker.folder() + "/password";
    std::ofstream(passwordFile) << TestBroker::kPassword << "\n";

    // Device 1 lets the link drive its loads; device 2 keeps them to itself.
    kv840sim::Bus bus;
    for (const uint8_t address : {1, 2}) {
        kv840sim::SimulatedDevice* device = bus.addDevice(address);
        ASSERT_NE(device, nullptr);
        device->setThermalModelRunning(false);
    }
    bus.device(1)->setReg(device::reg::kLinkMode,
                          static_cast<uint16_t>(device::kRemoteLoadControl));
    ASSERT_TRUE(bus.startTcp()) << bus.lastError();

    ServiceConfig config;
    LinkConfig link;
    link.name = "bus";
    link.type = LinkType::Tcp;
    link.host = "127.0.0.1";
    link.port = bus.tcpPort();
    link.timeoutMs = 100;
    config.links.push_back(link);
    for (const uint8_t address : {1, 2}) {
        DeviceConfig device;
        device.name = "d" + std::to_string(address);
        device.link = "bus";
        device.address = address;
        device.logFile = broker.folder() + "/" + device.name + ".mdb";
        config.devices.push_back(device);
    }
    config.mqtt.enabled = true;
    config.mqtt.host = "127.0.0.1";
    config.mqtt.port = broker.port();
    config.mqtt.clientId = "kv840d-commands-test";
    config.mqtt.user = TestBroker::kUser;
    config.mqtt.passwordFile = passwordFile;
    config.mqtt.tls = true;
    config.mqtt.caFile = broker.caFile();
    config.mqtt.topicPrefix = "site";
    config.mqtt.commands = true;

    CLanguage language;
    language.chooseLanguage(kLanguageEnglish);
    LanguageTexts texts(language);
    std::mutex mutex;
    std::vector<std::string> reports;
    Plant plant(
        texts,
        [&](const std::string& line) {
            const std::lock_guard lock(mutex);
            reports.push_back(line);
        },
        "testhost");
    TestSubscriber client(broker.plainPort(), "site/#", TestBroker::kUser, TestBroker::kPassword);
    ASSERT_TRUE(client.waitSubscribed());
    ASSERT_TRUE(plant.apply(config, error)) << error;
    ASSERT_TRUE(client.waitForPayload("site/d1/availability", "online", kWait));
    ASSERT_TRUE(client.waitForPayload("site/d2/availability", "online", kWait));

    // The subscription follows "online"; a command to a channel that does not
    // exist, answered at once, shows it is in place.
    int probes = 0;
    do {
        ASSERT_TRUE(client.publish("site/d1/load/9/set", "on"));
    } while (!client.waitForCount("site/d1/load/9/result", 1, 1s) && ++probes < 15);

    ASSERT_TRUE(client.publish("site/d1/load/2/set", "55"));
    Received answer;
    ASSERT_TRUE(client.waitFor(
        "site/d1/load/2/result", [](const Received&) { return true; }, kWait, &answer));
    EXPECT_EQ(parseJson(answer.payload)["result"].toString(), "written") << answer.payload;
    EXPECT_EQ(bus.device(1)->reg(device::reg::loadOutput(2)), 55);

    ASSERT_TRUE(client.publish("site/d2/load/1/set", "on"));
    ASSERT_TRUE(client.waitFor(
        "site/d2/load/1/result", [](const Received&) { return true; }, kWait, &answer));
    const QJsonObject refused = parseJson(answer.payload);
    EXPECT_EQ(refused["result"].toString(), "failed") << answer.payload;
    EXPECT_NE(refused["reason"].toString().indexOf("rS.A = 2"), -1) << answer.payload;
    EXPECT_EQ(bus.device(2)->reg(device::reg::loadOutput(1)), 0);
    plant.stop();
}

} // namespace
} // namespace kv840::service
