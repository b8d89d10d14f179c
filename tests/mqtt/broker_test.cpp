// The publisher against a real broker started by the test: retained state
// and availability arrive with their values, the last will shows a killed
// process offline, and a restarted broker gets everything again.
#include "broker_support.h"
#include "mqtt_publisher.h"
#include "plant_publisher.h"
#include "publish_schedule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace kv840::mqtt {
namespace {

using namespace std::chrono_literals;
using testing::parseJson;
using testing::Received;
using testing::TestBroker;
using testing::TestSubscriber;

// Generous: the machine may be busy with other builds and tests.
constexpr auto kWait = 15s;

// A device whose every value differs from every other, and from another
// device's (offset).
DeviceState distinctState(int offset) {
    // The link is up and the values follow from `offset`: with 100, temperatures 110, 111, none,
    // 113, setpoints from 120, loads from 130, relays 105, faults 106, events 107 and firmware 50;
    // channel use and device id are the same for every offset.
    DeviceState state;
    state.linkUp = true;
    for (int i = 0; i < device::kChannelCount; ++i) {
        state.temperatures[i] = offset + 10 + i;
        state.setpoints[i] = offset + 20 + i;
        state.channelUse[i] = i % 3;
        state.loads[i] = offset + 30 + i;
    }
    // An unset temperature must come out as null in the JSON state.
    state.temperatures[2].reset();
    state.relays = offset + 5;
    state.faults = offset + 6;
    state.eventMask = static_cast<uint32_t>(offset + 7);
    state.deviceId = 2;
    // offset % 10 keeps firmware at 50 for offsets 100 to 500 but makes it 51 for 501, so the
    // tank's later state differs from its first.
    state.firmware = 50 + offset % 10;
    state.time = std::chrono::system_clock::now();
    return state;
}

// Checks a JSON state against distinctState(offset): relays appear as status, faults as error and
// the event mask as events, and index 2 of temperatures must be null; the array checks print the
// payload on failure.
void expectState(const std::string& payload, int offset) {
    const QJsonObject json = parseJson(payload);
    EXPECT_EQ(json["link"].toString(), "online") << payload;
    EXPECT_EQ(json["temperatures"].toArray(),
              QJsonArray({offset + 10, offset + 11, QJsonValue(), offset + 13}))
        << payload;
    EXPECT_EQ(json["setpoints"].toArray(),
              QJsonArray({offset + 20, offset + 21, offset + 22, offset + 23}))
        << payload;
    EXPECT_EQ(json["loads"].toArray(),
              QJsonArray({offset + 30, offset + 31, offset + 32, offset + 33}))
        << payload;
    EXPECT_EQ(json["status"].toInt(), offset + 5);
    EXPECT_EQ(json["error"].toInt(), offset + 6);
    EXPECT_EQ(json["events"].toInt(), offset + 7);
    EXPECT_EQ(json["firmware"].toInt(), 50 + offset % 10);
}

class BrokerTest : public ::testing::Test {
protected:
    // Every test gets its own broker on a fresh port and folder; an ASSERT failure here skips the
    // test body.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_broker.start(error)) << error;
    }

    // A 5 s keepalive and reconnect delays of 100 to 500 ms let the restart tests see the
    // publisher drop and return well within kWait; the client id follows the prefix.
    PublisherOptions options(const std::string& prefix) const {
        PublisherOptions options;
        options.host = "127.0.0.1";
        options.port = m_broker.port();
        options.topicPrefix = prefix;
        options.clientId = "kv840-test-" + prefix;
        options.keepaliveSeconds = 5;
        options.reconnectMin = 100ms;
        options.reconnectMax = 500ms;
        return options;
    }

    TestBroker m_broker;
};

TEST_F(BrokerTest, RetainedStateAndAvailabilityCarryThePublishedValues) {
    Publisher publisher(options("site"));
    ASSERT_TRUE(publisher.start()) << publisher.lastError();
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Polls until connected, so the subscriber below joins a broker the publisher has already
    // reached.
    while (!publisher.isConnected() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(publisher.isConnected());
    // `early` is subscribed before anything is published, so it gets the live messages; `late`
    // below only gets what the broker retained.
    TestSubscriber early(m_broker.port(), "site/#");
    ASSERT_TRUE(early.waitSubscribed());
    DevicePublication oven("site", "oven", SystemClock::instance(), 60s);
    DevicePublication tank("site", "tank", SystemClock::instance(), 60s);
    for (const Message& message : oven.update(distinctState(100))) {
        EXPECT_TRUE(publisher.publish(message)) << message.topic;
    }
    for (const Message& message : tank.update(distinctState(200))) {
        EXPECT_TRUE(publisher.publish(message)) << message.topic;
    }

    // Once the broker has them, a subscriber that comes later gets them as
    // retained messages.
    EXPECT_TRUE(early.waitFor(
        "site/oven/state", [](const Received&) { return true; }, kWait));
    // Both states must have reached the broker before `late` subscribes.
    EXPECT_TRUE(early.waitFor(
        "site/tank/state", [](const Received&) { return true; }, kWait));
    EXPECT_TRUE(early.waitForPayload("site/tank/availability", "online"));
    // Joins only after the broker has both states, so everything it gets on them comes from the
    // broker's store.
    TestSubscriber late(m_broker.port(), "site/#");
    ASSERT_TRUE(late.waitSubscribed());
    Received state;
    ASSERT_TRUE(late.waitFor(
        "site/oven/state", [](const Received&) { return true; }, kWait, &state));
    // The retain flag shows the message came from the broker's store, not live.
    EXPECT_TRUE(state.retain);
    expectState(state.payload, 100);
    ASSERT_TRUE(late.waitFor(
        "site/tank/state", [](const Received&) { return true; }, kWait, &state));
    expectState(state.payload, 200);
    EXPECT_TRUE(late.waitForPayload("site/oven/availability", "online"));
    // The service availability comes from the publisher itself, not from a device publication.
    EXPECT_TRUE(late.waitForPayload("site/service/availability", "online"));

    // A device's link lost: its availability follows, its values go null.
    DeviceState lost = distinctState(100);
    // Only the link flag changes, so the nulls in the state come from the lost link, not from the
    // values.
    lost.linkUp = false;
    for (const Message& message : oven.update(lost)) {
        EXPECT_TRUE(publisher.publish(message)) << message.topic;
    }
    EXPECT_TRUE(late.waitForPayload("site/oven/availability", "offline"));
    ASSERT_TRUE(late.waitFor(
        "site/oven/state",
        [](const Received& m) { return parseJson(m.payload)["link"].toString() == "offline"; },
        kWait, &state));
    EXPECT_TRUE(parseJson(state.payload)["temperatures"].toArray()[0].isNull());
    // A single retained copy: the oven's update sent nothing new on the tank's topics.
    EXPECT_TRUE(late.messages("site/tank/availability").size() == 1u)
        << "the other device is not touched";

    // A clean stop says offline itself: no will fires for it.
    publisher.stop();
    EXPECT_TRUE(late.waitForPayload("site/service/availability", "offline"));
    // After stop() publish() returns false.
    EXPECT_FALSE(publisher.publish({"site/x", "y", false}));
}

TEST_F(BrokerTest, LastWillShowsAKilledPublisherOffline) {
    TestSubscriber subscriber(m_broker.port(), "will/#");
    ASSERT_TRUE(subscriber.waitSubscribed());
    int out = -1;
    // The helper gets the broker's port and the prefix `will`; its stdout comes through a pipe so
    // the test can wait for its ready line, and its stderr goes into the broker's folder.
    const pid_t helper =
        testing::spawnProgram({KV840_WILL_HELPER, std::to_string(m_broker.port()), "will"}, &out,
                              m_broker.folder() + "/helper.log");
    ASSERT_GT(helper, 0);
    // Waits up to kWait for the first line; empty on time-out or if the helper's output ends
    // first.
    const std::string line = testing::readLine(out, kWait);
    close(out);
    EXPECT_EQ(line, "ready");
    EXPECT_TRUE(subscriber.waitForPayload("will/service/availability", "online"));
    Received state;
    EXPECT_TRUE(subscriber.waitFor(
        "will/dev1/state", [](const Received&) { return true; }, kWait, &state));
    // These four temperatures are the ones the helper publishes for dev1.
    EXPECT_EQ(parseJson(state.payload)["temperatures"].toArray(), QJsonArray({11, 12, 13, 14}));

    // SIGKILL gives the helper no chance to disconnect cleanly, so only the last will it left with
    // the broker can report it offline.
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    int status = 0;
    // Reaps the helper and confirms a signal ended it, not a normal exit.
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(subscriber.waitForPayload("will/service/availability", "offline"));
    // Retained: a subscriber that comes afterwards sees it too.
    TestSubscriber after(m_broker.port(), "will/service/#");
    // No waitSubscribed() is needed here: a retained message arrives as soon as the subscription
    // exists, and waitFor waits for it.
    EXPECT_TRUE(after.waitFor(
        "will/service/availability",
        [](const Received& m) { return m.payload == "offline" && m.retain; }, kWait));
}

TEST_F(BrokerTest, RepublishesEverythingAfterABrokerRestart) {
    Publisher publisher(options("plant"));
    DevicePublication oven("plant", "oven", SystemClock::instance(), 60s);
    // The state is set before start(), so the first message on plant/oven/state comes from the
    // connected handler's republish.
    oven.update(distinctState(300));
    std::mutex mutex; // the handler runs on the publisher's thread
    // Called at every connect, the first one and the one after the restart, so republish() must
    // send the current state again each time.
    publisher.setConnectedHandler([&] {
        const std::lock_guard lock(mutex);
        for (const Message& message : oven.republish()) {
            publisher.publish(message);
        }
    });
    ASSERT_TRUE(publisher.start()) << publisher.lastError();

    TestSubscriber subscriber(m_broker.port(), "plant/#");
    ASSERT_TRUE(subscriber.waitSubscribed());
    EXPECT_TRUE(subscriber.waitFor(
        "plant/oven/state", [](const Received&) { return true; }, kWait));
    // Exactly one connect so far.
    EXPECT_EQ(publisher.connectionCount(), 1u);

    // Counted before the restart, so the wait below needs one state message beyond these.
    const std::size_t statesBefore = subscriber.messages("plant/oven/state").size();

    // The broker goes and comes back without its retained messages.
    m_broker.stop();
    const auto down = std::chrono::steady_clock::now() + kWait;
    // Waits for the publisher to notice the broker is gone before checking publish().
    while (publisher.isConnected() && std::chrono::steady_clock::now() < down) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(publisher.isConnected());
    // A publish while disconnected fails at once; the check on plant/x at the end confirms it was
    // not delivered after the reconnect either.
    EXPECT_FALSE(publisher.publish({"plant/x", "y", false})) << "nothing queued while down";
    std::string error;
    // Same port and config as before, but without persistence, so the broker starts with no
    // retained messages.
    ASSERT_TRUE(m_broker.start(error)) << error;

    // The first subscriber comes back by itself; whether it sees the
    // republish live or retained depends on who is first after the restart.
    ASSERT_TRUE(subscriber.waitForCount("plant/oven/state", statesBefore + 1, kWait));
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The second connect raises connectionCount to 2; the connected handler has then run twice.
    while (publisher.connectionCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(publisher.connectionCount(), 2u);

    // Retained again on the restarted broker, which began empty.
    TestSubscriber fresh(m_broker.port(), "plant/#");
    ASSERT_TRUE(fresh.waitSubscribed());
    Received state;
    // Requires the retain flag, which only the handler's republish onto the empty broker can have
    // produced.
    ASSERT_TRUE(fresh.waitFor(
        "plant/oven/state", [](const Received& m) { return m.retain; }, kWait, &state));
    expectState(state.payload, 300);
    EXPECT_TRUE(fresh.waitFor(
        "plant/oven/availability",
        [](const Received& m) { return m.payload == "online" && m.retain; }, kWait));
    EXPECT_TRUE(fresh.waitFor(
        "plant/service/availability",
        [](const Received& m) { return m.payload == "online" && m.retain; }, kWait));
    EXPECT_TRUE(fresh.messages("plant/x").empty());
}

// No fixture: constructing the broker fixes its port, but it is not started until the publisher
// has tried to reach it.
TEST(BrokerLater, PublisherStartedBeforeTheBrokerConnectsWhenItComes) {
    TestBroker broker;
    PublisherOptions options;
    options.host = "127.0.0.1";
    options.port = broker.port();
    options.topicPrefix = "early";
    options.clientId = "kv840-test-early";
    options.reconnectMin = 100ms;
    options.reconnectMax = 400ms;
    Publisher publisher(options);
    std::vector<std::string> logLines;
    std::mutex mutex;
    publisher.setLogHandler([&](const std::string& line) {
        const std::lock_guard lock(mutex);
        logLines.push_back(line);
    });
    ASSERT_TRUE(publisher.start()) << "an absent broker is no reason to give up";
    // Leaves time for attempts against the absent broker; the first log line must report one as
    // not reachable.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(publisher.isConnected());

    std::string error;
    ASSERT_TRUE(broker.start(error)) << error;
    // No waitSubscribed(): the online message is retained, so it arrives even when the
    // subscription comes after it.
    TestSubscriber subscriber(broker.port(), "early/#");
    EXPECT_TRUE(subscriber.waitForPayload("early/service/availability", "online"));
    EXPECT_TRUE(publisher.isConnected());
    // Stopped before the log is read; the lock still guards the vector against the publisher's
    // thread.
    publisher.stop();
    const std::lock_guard lock(mutex);
    ASSERT_GE(logLines.size(), 2u);
    // The first line is about a failed attempt and the last about the later connect; lines in
    // between are not checked.
    EXPECT_NE(logLines.front().find("not reachable"), std::string::npos) << logLines.front();
    EXPECT_NE(logLines.back().find("connected to"), std::string::npos) << logLines.back();
}

// The plant's devices through one connection: each its own topics, the
// discovery messages and every state again after a broker restart.
TEST_F(BrokerTest, PlantPublisherServesEveryDeviceAndComesBackWithThem) {
    // With discovery on, the plant publisher also sends configuration messages per device, whose
    // topics come from discoveryMessages().
    PlantOptions plant;
    plant.broker = options("hall");
    plant.discovery = true;
    PlantPublisher publisher(plant, {{"oven", 60s}, {"tank", 60s}}, SystemClock::instance());
    // `#` catches every topic, and subscribing before start() means no message of the first
    // connect is missed.
    TestSubscriber subscriber(m_broker.port(), "#");
    ASSERT_TRUE(subscriber.waitSubscribed());
    ASSERT_TRUE(publisher.start()) << publisher.publisher().lastError();
    const std::string ovenConfig = discoveryMessages("hall", "oven").front().topic;
    const std::string tankConfig = discoveryMessages("hall", "tank").back().topic;
    EXPECT_TRUE(subscriber.waitForCount(ovenConfig, 1, kWait));
    EXPECT_TRUE(subscriber.waitForCount(tankConfig, 1, kWait));
    // Only discovery and availability go out at start; a state needs an update().
    EXPECT_TRUE(subscriber.messages("hall/oven/state").empty()) << "no state before a pass";

    EXPECT_TRUE(publisher.update("oven", distinctState(400)));
    EXPECT_TRUE(publisher.update("tank", distinctState(500)));
    // A device name the plant publisher was not given is refused.
    EXPECT_FALSE(publisher.update("fridge", distinctState(600)));
    Received state;
    ASSERT_TRUE(subscriber.waitFor(
        "hall/oven/state", [](const Received&) { return true; }, kWait, &state));
    expectState(state.payload, 400);
    ASSERT_TRUE(subscriber.waitFor(
        "hall/tank/state", [](const Received&) { return true; }, kWait, &state));
    expectState(state.payload, 500);

    const std::size_t tankStates = subscriber.messages("hall/tank/state").size();
    m_broker.stop();
    const auto down = std::chrono::steady_clock::now() + kWait;
    while (publisher.publisher().isConnected() && std::chrono::steady_clock::now() < down) {
        std::this_thread::sleep_for(20ms);
    }
    // A pass while the broker is away is not lost: the return brings it.
    EXPECT_TRUE(publisher.update("tank", distinctState(501)));
    std::string error;
    // The 501 state was accepted while the broker was down and must reach the restarted broker
    // after the reconnect.
    ASSERT_TRUE(m_broker.start(error)) << error;
    const auto up = std::chrono::steady_clock::now() + kWait;
    while (publisher.publisher().connectionCount() < 2 && std::chrono::steady_clock::now() < up) {
        std::this_thread::sleep_for(20ms);
    }
    // An ASSERT, since without the second connect the checks below could only time out.
    ASSERT_EQ(publisher.publisher().connectionCount(), 2u);
    // The tank's state goes last: once it is seen, the broker holds the rest.
    ASSERT_TRUE(subscriber.waitForCount("hall/tank/state", tankStates + 1, kWait));

    // Joins after the republish, so every check requires retain: both discovery configs, the
    // oven's unchanged 400 state and the tank's newer 501 state.
    TestSubscriber fresh(m_broker.port(), "#");
    ASSERT_TRUE(fresh.waitSubscribed());
    EXPECT_TRUE(fresh.waitFor(
        ovenConfig, [](const Received& m) { return m.retain; }, kWait));
    EXPECT_TRUE(fresh.waitFor(
        tankConfig, [](const Received& m) { return m.retain; }, kWait));
    ASSERT_TRUE(fresh.waitFor(
        "hall/oven/state", [](const Received& m) { return m.retain; }, kWait, &state));
    expectState(state.payload, 400);
    ASSERT_TRUE(fresh.waitFor(
        "hall/tank/state", [](const Received& m) { return m.retain; }, kWait, &state));
    expectState(state.payload, 501);
}

// A broker that wants TLS and a login: the right CA and password get in, a
// wrong password or a CA that did not sign the broker's certificate do not.
class SecureBrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_broker.start(error)) << error;
    }

    // The TLS listener with the test's login; caFile names the CA that signed the broker's
    // certificate. Delays of 100 to 300 ms give several attempts within the failing cases' 1.5 s.
    PublisherOptions options(const std::string& prefix) const {
        PublisherOptions options;
        options.host = "127.0.0.1";
        options.port = m_broker.port();
        options.topicPrefix = prefix;
        options.clientId = "kv840-test-" + prefix;
        options.user = TestBroker::kUser;
        options.password = TestBroker::kPassword;
        options.tls = true;
        options.caFile = m_broker.caFile();
        options.reconnectMin = 100ms;
        options.reconnectMax = 300ms;
        return options;
    }

    // The certificates and password file are made in the constructor, before SetUp starts the
    // broker.
    TestBroker m_broker{TestBroker::Security::TlsAndPassword};
};

TEST_F(SecureBrokerTest, RightCaAndPasswordGetIn) {
    // The plain listener needs the login but no TLS, so the subscriber works without certificates.
    TestSubscriber subscriber(m_broker.plainPort(), "tls/#", TestBroker::kUser,
                              TestBroker::kPassword);
    ASSERT_TRUE(subscriber.waitSubscribed());
    Publisher publisher(options("tls"));
    ASSERT_TRUE(publisher.start()) << publisher.lastError();
    // The publisher's own availability arriving shows it got through TLS and the login.
    EXPECT_TRUE(subscriber.waitForPayload("tls/service/availability", "online"));
    EXPECT_TRUE(publisher.publish({"tls/oven/availability", "online", true}));
    EXPECT_TRUE(subscriber.waitForPayload("tls/oven/availability", "online"));
}

TEST_F(SecureBrokerTest, WrongPasswordOrCaIsRefused) {
    struct Case {
        const char* name;
        std::function<void(PublisherOptions&)> spoil;
        const char* logged;
    };
    // Each case spoils one option, and `logged` is text its failed attempts must log: a bad or
    // missing login is refused by the broker, while a foreign CA or a plain client on the TLS port
    // never gets a working connection.
    const Case cases[] = {
        {"wrong password", [](PublisherOptions& o) { o.password = "guess"; }, "refused"},
        {"no login", [](PublisherOptions& o) { o.user.clear(); }, "refused"},
        {"another CA", [this](PublisherOptions& o) { o.caFile = m_broker.otherCaFile(); },
         "not reachable"},
        {"no TLS", [](PublisherOptions& o) { o.tls = false; }, "not reachable"},
    };
    for (const Case& c : cases) {
        PublisherOptions spoilt = options("bad");
        c.spoil(spoilt);
        // A new publisher per case, so its connect count and log start from zero.
        Publisher publisher(spoilt);
        std::mutex mutex;
        std::string logged;
        publisher.setLogHandler([&](const std::string& line) {
            const std::lock_guard lock(mutex);
            logged += line + "\n";
        });
        // start() succeeds despite the spoilt option; the failure only shows in the connect
        // attempts.
        ASSERT_TRUE(publisher.start()) << c.name << ": " << publisher.lastError();
        // Several attempts at the short retry delay: none may get in.
        std::this_thread::sleep_for(1500ms);
        // No attempt may have connected, not even briefly.
        EXPECT_EQ(publisher.connectionCount(), 0u) << c.name;
        EXPECT_FALSE(publisher.isConnected()) << c.name;
        publisher.stop();
        const std::lock_guard lock(mutex);
        EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << ": " << logged;
    }
}

// No broker is needed: an unreadable CA file is caught by start() itself, and lastError() names
// the path.
TEST(PublisherOptionsCheck, UnreadableCaFileFailsAtStart) {
    PublisherOptions options;
    options.tls = true;
    options.caFile = "/nonexistent/ca.crt";
    Publisher publisher(options);
    EXPECT_FALSE(publisher.start());
    EXPECT_NE(publisher.lastError().find("/nonexistent/ca.crt"), std::string::npos)
        << publisher.lastError();
}

} // namespace
} // namespace kv840::mqtt
