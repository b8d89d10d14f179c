// The panel's publisher as a sink of the panel's own connection to the
// simulator: with publishing on, a test broker gets the device's registers as
// the state message; with it off, the broker gets nothing at all.
#include "broker_support.h"
#include "connection_manager.h"
#include "connection_observer.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "language_texts.h"
#include "live_state.h"
#include "lum_io.h"
#include "panel_publisher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kv840::mqtt {
namespace {

using namespace std::chrono_literals;
using testing::parseJson;
using testing::Received;
using testing::TestBroker;
using testing::TestSubscriber;

// Every wait in these tests gives up after this long. The poller wait below returns as soon as its
// condition holds, so the length only costs time when a test fails.
constexpr auto kWait = 20s;

// The connection's messages and pauses: none to show, none to wait for.
class QuietObserver final : public WindowlessObserver {
public:
    // Each prompt is answered Ok, so the connection never stops for a user. Its text is kept so
    // that a failed connect can print the first message it raised.
    PromptAnswer ask(QWidget*, const Prompt& prompt) override {
        const std::lock_guard lock(m_mutex);
        messages.push_back(prompt.text.toStdString());
        return PromptAnswer::Ok;
    }
    std::mutex m_mutex;
    std::vector<std::string> messages;
};

// A broker that requires TLS and a password, the simulator on TCP, and one ConnectionManager built
// on settings that point at both. Each test sets mqtt_bEnable and the password file before it
// calls connect.
class PanelPublisherTest : public ::testing::Test {
protected:
    // The broker and the simulator are started before their ports are copied into the settings.
    // The sink is added after the connection is built and before any connect.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_broker.start(error)) << error;
        ASSERT_TRUE(m_sim.startTcp()) << m_sim.lastError();
        // The thermal model is stopped so the temperatures stay as setRegisters writes them. The
        // exact comparisons in the first test need this.
        m_sim.setThermalModelRunning(false);
        m_language.chooseLanguage(kLanguageEnglish);
        m_settings.setDefaults();
        // The port name "TCP/IP" selects the TCP link to tcp_adr and tcp_port instead of a serial
        // port.
        m_settings.com_name = "TCP/IP";
        m_settings.tcp_adr = "127.0.0.1";
        m_settings.tcp_port = m_sim.tcpPort();
        m_settings.modbus_timeout = 200;
        m_settings.mqtt_host = "127.0.0.1";
        m_settings.mqtt_port = m_broker.port();
        // The sink connects with TLS, checked against the broker's CA file. The test subscribers
        // use the broker's plainPort instead.
        m_settings.mqtt_bTls = 1;
        m_settings.mqtt_ca_file = QString::fromStdString(m_broker.caFile());
        m_settings.mqtt_user = TestBroker::kUser;
        // The password is read from a file named in the settings, not stored in them.
        // writePassword creates that file, and the second test removes it to check what happens
        // when it is missing.
        m_settings.mqtt_password_file = QString::fromStdString(passwordFile());
        m_settings.mqtt_client_id = "kv840-panel-test";
        m_settings.mqtt_prefix = "desk";
        m_settings.mqtt_device = "oven";
        // Log lines may arrive while the test thread reads m_log, so they are appended under
        // m_logMutex. The test takes the same lock to read them.
        m_sink.setLogHandler([this](const std::string& line) {
            const std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        });
        // The observer is passed by pointer and the sink by reference. Both are members declared
        // before m_connection, so they are destroyed after it.
        m_connection = std::make_unique<ConnectionManager>(m_settings, m_texts, m_live, m_workers,
                                                           &m_observer);
        m_connection->addSink(m_sink);
    }
    // The connection is disconnected first so the poller stops feeding the sink, and only then
    // destroyed. The password file is removed last, so no test inherits it.
    void TearDown() override {
        if (m_connection) {
            m_connection->disconnect();
        }
        m_connection.reset();
        std::remove(passwordFile().c_str());
    }

    // The table read through, and a few passes more for the sink to act on.
    bool pollerHasReadTheTable() {
        // Polls tableRead every 10 ms until the poller has read the whole table, or returns false
        // once kWait is past. The 500 ms after that gives the sink a few more passes before the
        // test looks at the broker.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (m_live.pollStatus.tableRead.load() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(500ms);
        return true;
    }

    // The file sits in the broker's folder. Its name "panel-password" is what the logged error in
    // the second test is matched against.
    std::string passwordFile() const { return m_broker.folder() + "/panel-password"; }
    // The temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete before connect reads it.
    void writePassword() const { std::ofstream(passwordFile()) << TestBroker::kPassword << "\n"; }

    // Every register the state reports, each its own value.
    void setRegisters() {
        // Each array holds channels 1 to 4, with a different value for every register, so a value
        // taken from the wrong register shows up. Channel 3's 999 is expected back as a null
        // temperature.
        const int16_t temperatures[] = {21, -7, 999, 184};
        const int16_t setpoints[] = {150, 45, -18, 60};
        const int16_t use[] = {2, 1, 1, 0};
        const int16_t loads[] = {73, 1, 0, 0};
        for (int n = 1; n <= device::kChannelCount; ++n) {
            const auto i = static_cast<std::size_t>(n - 1);
            // Negative values are stored as 16-bit two's complement, for example -7 as 0xFFF9
            // (65529). The first test expects them back as signed numbers in the JSON.
            m_sim.setReg(device::reg::temperature(n), static_cast<uint16_t>(temperatures[i]));
            m_sim.setReg(device::reg::setpoint(n), static_cast<uint16_t>(setpoints[i]));
            m_sim.setReg(device::reg::channelUse(n), static_cast<uint16_t>(use[i]));
            m_sim.setReg(device::reg::loadOutput(n), static_cast<uint16_t>(loads[i]));
        }
        // Relays 0b0011 and a single breakage bit for channel 3. The state reports these as
        // "status" and "error".
        m_sim.setReg(device::reg::kRelays, 0b0011);
        m_sim.setReg(device::reg::kFaults, 1 << device::breakageBit(3));
    }

    TestBroker m_broker{TestBroker::Security::TlsAndPassword};
    kv840sim::Simulator m_sim;
    CLanguage m_language;
    LanguageTexts m_texts{m_language};
    CAppSettings m_settings;
    LiveState m_live;
    WorkerSlots m_workers;
    QuietObserver m_observer;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    // Before the connection: it must outlive it.
    PanelPublisherSink m_sink{m_settings};
    std::unique_ptr<ConnectionManager> m_connection;
};

TEST_F(PanelPublisherTest, PublishesTheRegistersWhenOn) {
    writePassword();
    setRegisters();
    // The switch is read when connect runs, which is why publishing() is checked right after
    // connect.
    m_settings.mqtt_bEnable = 1;
    // The Modbus address is 1, while the state's device_id is expected to be 2, the identity the
    // device itself reports.
    m_settings.modbus_adr = 1;
    // The subscriber is on the broker's plain port and subscribed before the connection starts, so
    // it sees the first states as they are sent.
    TestSubscriber subscriber(m_broker.plainPort(), "desk/#", TestBroker::kUser,
                              TestBroker::kPassword);
    ASSERT_TRUE(subscriber.waitSubscribed());

    ASSERT_TRUE(m_connection->connect())
        << (m_observer.messages.empty() ? std::string() : m_observer.messages.front());
    EXPECT_TRUE(m_sink.publishing());
    Received state;
    // Skips any state message until one reports the link online, and keeps that message for the
    // checks below.
    ASSERT_TRUE(subscriber.waitFor(
        "desk/oven/state",
        [](const Received& m) { return parseJson(m.payload)["link"].toString() == "online"; },
        kWait, &state));
    const QJsonObject json = parseJson(state.payload);
    EXPECT_EQ(json["device_id"].toInt(), 2);
    // The default QJsonValue is null: channel 3's 999 is reported as no reading.
    EXPECT_EQ(json["temperatures"].toArray(), QJsonArray({21, -7, QJsonValue(), 184}))
        << state.payload;
    EXPECT_EQ(json["setpoints"].toArray(), QJsonArray({150, 45, -18, 60})) << state.payload;
    EXPECT_EQ(json["channel_use"].toArray(), QJsonArray({2, 1, 1, 0})) << state.payload;
    EXPECT_EQ(json["loads"].toArray(), QJsonArray({73, 1, 0, 0})) << state.payload;
    EXPECT_EQ(json["status"].toInt(), 0b0011);
    EXPECT_EQ(json["error"].toInt(), 1 << device::breakageBit(3));
    EXPECT_TRUE(subscriber.waitForPayload("desk/oven/availability", "online"));
    EXPECT_TRUE(subscriber.waitForPayload("desk/service/availability", "online"));
    // This subscriber joins after the state was sent and still gets a copy marked retain, because
    // the broker kept it.
    TestSubscriber late(m_broker.plainPort(), "desk/oven/state", TestBroker::kUser,
                        TestBroker::kPassword);
    EXPECT_TRUE(late.waitFor(
        "desk/oven/state", [](const Received& m) { return m.retain; }, kWait))
        << "retained for whoever subscribes later";

    // A value that changes on the device reaches the broker with the next pass.
    m_sim.setReg(device::reg::temperature(1), 22);
    // Only channel 1's temperature changes. The change alone makes the next pass due, so the
    // message comes well inside kWait.
    EXPECT_TRUE(subscriber.waitFor(
        "desk/oven/state",
        [](const Received& m) { return parseJson(m.payload)["temperatures"].toArray()[0] == 22; },
        kWait));

    // The connection's end says offline.
    m_connection->disconnect();
    // publishing() is already false when disconnect returns. The offline availability then reaches
    // the subscriber.
    EXPECT_FALSE(m_sink.publishing());
    EXPECT_TRUE(subscriber.waitForPayload("desk/service/availability", "offline"));
}

TEST_F(PanelPublisherTest, PublishesNothingWhenOffOrWithoutItsPassword) {
    setRegisters();
    // The "#" filter records any topic at all that the panel might send.
    TestSubscriber subscriber(m_broker.plainPort(), "#", TestBroker::kUser, TestBroker::kPassword);
    ASSERT_TRUE(subscriber.waitSubscribed());

    // Off: the connection polls as ever, the broker hears nothing.
    m_settings.mqtt_bEnable = 0;
    // The password file exists during this run, so the off switch is the only reason the broker
    // stays silent.
    writePassword();
    ASSERT_TRUE(m_connection->connect());
    EXPECT_FALSE(m_sink.publishing());
    // A full table read proves the poller ran and had data to publish, so silence cannot come from
    // an idle connection.
    ASSERT_TRUE(pollerHasReadTheTable());
    m_connection->disconnect();

    // On, but the password file is gone: logged, and the device is served all
    // the same.
    m_settings.mqtt_bEnable = 1;
    // Without the file the sink does not start publishing, yet connect still succeeds and the
    // poller still reads the table.
    std::remove(passwordFile().c_str());
    ASSERT_TRUE(m_connection->connect());
    EXPECT_FALSE(m_sink.publishing());
    ASSERT_TRUE(pollerHasReadTheTable());
    m_connection->disconnect();
    {
        const std::lock_guard lock(m_logMutex);
        // Exactly one log line over both runs: the disabled run logs nothing, and the run without
        // the file logs once.
        ASSERT_EQ(m_log.size(), 1u);
        EXPECT_NE(m_log[0].find("panel-password cannot be read"), std::string::npos) << m_log[0];
    }

    // A client of the broker's own publishes last, so that the subscriber has
    // seen everything sent before it.
    TestSubscriber marker(m_broker.plainPort(), "marker", TestBroker::kUser, TestBroker::kPassword);
    ASSERT_TRUE(marker.waitSubscribed());
    ASSERT_TRUE(marker.publish("marker", "end"));
    ASSERT_TRUE(subscriber.waitForPayload("marker", "end", kWait));
    // Both topics are empty for both runs: no state and no service availability, not even offline.
    EXPECT_TRUE(subscriber.messages("desk/oven/state").empty());
    EXPECT_TRUE(subscriber.messages("desk/service/availability").empty());
}

} // namespace
} // namespace kv840::mqtt
