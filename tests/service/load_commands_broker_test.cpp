// Load commands through a real broker that wants TLS and a login: nothing is
// taken while commands are off, refusals never reach the device, accepted
// commands reach it with the load window's register and value, and every
// command is answered on its result topic and logged.
#include "broker_support.h"
#include "load_commands.h"
#include "lum_io.h"
#include "plant_publisher.h"
#include "publish_schedule.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace kv840::service {
namespace {

using namespace std::chrono_literals;
using mqtt::testing::parseJson;
using mqtt::testing::Received;
using mqtt::testing::TestBroker;
using mqtt::testing::TestSubscriber;

// Generous: the machine may be busy with other builds and tests.
constexpr auto kWait = 15s;

// Stands in for the pollers: records every write and answers it from a thread
// of its own, as a poller answers from its thread after its turn on the bus.
class FakeWriter {
public:
    struct Write {
        std::string device;
        uint16_t reg;
        int32_t value;
    };

    ~FakeWriter() {
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    RegisterWriter writer() {
        return [this](const std::string& device, uint16_t reg, int32_t value, WriteDone done) {
            const std::lock_guard lock(m_mutex);
            m_writes.push_back({device, reg, value});
            const int code = device == m_failing ? LUM_ERR_TIMEOUT : 0;
            m_threads.emplace_back([done = std::move(done), code] { done(code, 0); });
        };
    }
    void failFor(const std::string& device) { m_failing = device; } // before start
    std::vector<Write> writes() const {
        const std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Write> m_writes;
    std::vector<std::thread> m_threads;
    std::string m_failing;
};

class LoadCommandBrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_broker.start(error)) << error;
    }

    mqtt::PlantOptions options(bool commands) const {
        mqtt::PlantOptions options;
        options.broker.host = "127.0.0.1";
        options.broker.port = m_broker.port();
        options.broker.topicPrefix = "plant";
        options.broker.clientId = "kv840-test-commands";
        options.broker.user = TestBroker::kUser;
        options.broker.password = TestBroker::kPassword;
        options.broker.tls = true;
        options.broker.caFile = m_broker.caFile();
        options.broker.reconnectMin = 100ms;
        options.broker.reconnectMax = 300ms;
        options.commands = commands;
        return options;
    }

    std::vector<std::string> logged() const {
        const std::lock_guard lock(m_logMutex);
        return m_log;
    }
    void keepLog(mqtt::PlantPublisher& plant) {
        plant.publisher().setLogHandler([this](const std::string& line) {
            const std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        });
    }

    TestBroker m_broker{TestBroker::Security::TlsAndPassword};
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

const std::vector<mqtt::PlantDevice> kDevices = {{"oven", 60s}, {"tank", 60s}};

TEST_F(LoadCommandBrokerTest, CommandsOffTakeNothing) {
    mqtt::PlantPublisher plant(options(false), kDevices, SystemClock::instance());
    FakeWriter fake;
    LoadCommands commands(fake.writer());
    plant.setLoadCommandExecutor(commands);
    keepLog(plant);
    TestSubscriber client(m_broker.plainPort(), "plant/#", TestBroker::kUser,
                          TestBroker::kPassword);
    ASSERT_TRUE(client.waitSubscribed());
    ASSERT_TRUE(plant.start()) << plant.publisher().lastError();
    ASSERT_TRUE(client.waitForPayload("plant/service/availability", "online"));

    ASSERT_TRUE(client.publish("plant/oven/load/1/set", "on"));
    ASSERT_TRUE(client.publish("plant/oven/load/2/set", "150"));
    // The broker has passed both on; a subscription would have had them too.
    ASSERT_TRUE(client.waitForCount("plant/oven/load/2/set", 1, kWait));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(fake.writes().empty());
    EXPECT_TRUE(client.messages("plant/oven/load/1/result").empty());
    EXPECT_TRUE(client.messages("plant/oven/load/2/result").empty());
}

TEST_F(LoadCommandBrokerTest, EveryCommandIsAnsweredAndOnlyValidOnesAreWritten) {
    mqtt::PlantPublisher plant(options(true), kDevices, SystemClock::instance());
    FakeWriter fake;
    fake.failFor("tank");
    LoadCommands commands(fake.writer());
    plant.setLoadCommandExecutor(commands);
    keepLog(plant);
    TestSubscriber client(m_broker.plainPort(), "plant/#", TestBroker::kUser,
                          TestBroker::kPassword);
    ASSERT_TRUE(client.waitSubscribed());

    // Left retained before the service came: it must not run now, nor at any
    // later reconnect.
    ASSERT_TRUE(client.publish("plant/oven/load/3/set", "on", true));
    ASSERT_TRUE(client.waitForCount("plant/oven/load/3/set", 1, kWait));
    ASSERT_TRUE(plant.start()) << plant.publisher().lastError();
    ASSERT_TRUE(client.waitForPayload("plant/service/availability", "online"));
    // The subscription goes out right after "online"; a command to a channel
    // that does not exist, answered and never written, shows it is in place.
    int probes = 0;
    do {
        ASSERT_TRUE(client.publish("plant/oven/load/9/set", "on"));
        ++probes;
    } while (!client.waitForCount("plant/oven/load/9/result", 1, 1s) && probes < 15);
    ASSERT_FALSE(client.messages("plant/oven/load/9/result").empty());

    struct Case {
        const char* topic;
        const char* payload;
        const char* result; // "written", "refused" or "failed"
        int reg;            // the register written or meant; -1 none
        int value;
    };
    const Case cases[] = {
        {"plant/oven/load/1/set", "on", "written", 8, 1},
        {"plant/oven/load/2/set", "101", "refused", 9, 101},
        {"plant/oven/load/2/set", "55", "written", 9, 55},
        {"plant/oven/load/4/set", "OFF", "written", 11, 0},
        {"plant/oven/load/7/set", "on", "refused", -1, 0},
        {"plant/oven/load/1/set", "half", "refused", -1, 0},
        {"plant/boiler/load/1/set", "on", "refused", -1, 0},
        {"plant/tank/load/2/set", "20", "failed", 9, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " " + c.payload);
        std::string resultTopic = c.topic;
        resultTopic.replace(resultTopic.size() - 3, 3, "result");
        const std::size_t before = client.messages(resultTopic).size();
        ASSERT_TRUE(client.publish(c.topic, c.payload));
        ASSERT_TRUE(client.waitForCount(resultTopic, before + 1, kWait));
        const Received answer = client.messages(resultTopic).back();
        EXPECT_FALSE(answer.retain);
        const QJsonObject json = parseJson(answer.payload);
        EXPECT_EQ(json["result"].toString().toStdString(), c.result) << answer.payload;
        EXPECT_EQ(json["command"].toString().toStdString(), c.payload);
        if (c.reg >= 0) {
            EXPECT_EQ(json["register"].toInt(), c.reg) << answer.payload;
            EXPECT_EQ(json["value"].toInt(), c.value) << answer.payload;
        } else {
            EXPECT_FALSE(json.contains("register")) << answer.payload;
        }
        EXPECT_EQ(json.contains("reason"), std::string(c.result) != "written") << answer.payload;
    }

    // Only the valid commands reached the devices, in order, with the load
    // output's register and value; the retained one never did.
    const std::vector<FakeWriter::Write> writes = fake.writes();
    const std::vector<std::tuple<std::string, int, int>> expected = {
        {"oven", 8, 1}, {"oven", 9, 55}, {"oven", 11, 0}, {"tank", 9, 20}};
    ASSERT_EQ(writes.size(), expected.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(std::tie(writes[i].device, writes[i].reg, writes[i].value),
                  std::make_tuple(std::get<0>(expected[i]), std::get<1>(expected[i]),
                                  std::get<2>(expected[i])))
            << "write " << i;
    }
    EXPECT_TRUE(client.messages("plant/oven/load/3/result").empty());

    // One log line per command with its outcome, and the retained one noted.
    const std::vector<std::string> lines = logged();
    const auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    const auto probesAnswered = client.messages("plant/oven/load/9/result").size();
    EXPECT_EQ(count("load command "), static_cast<long>(std::size(cases) + probesAnswered));
    EXPECT_EQ(count("load command oven/1 \"on\": written, register 8 = 1"), 1);
    EXPECT_EQ(count("load command oven/2 \"101\": refused"), 1);
    EXPECT_EQ(count("load command tank/2 \"20\": failed"), 1);
    EXPECT_EQ(count("retained message on plant/oven/load/3/set"), 1);
}

// A reload may replace the publisher while a device still works on a write:
// its result then answers into nothing (the sanitizer build sees a use after
// free here if it does not).
TEST_F(LoadCommandBrokerTest, AResultAfterThePublisherWentIsDropped) {
    class Holding final : public mqtt::LoadCommandExecutor {
    public:
        void execute(const mqtt::LoadCommandRequest&, Done done) override {
            const std::lock_guard lock(mutex);
            pending.push_back(std::move(done));
        }
        std::size_t count() {
            const std::lock_guard lock(mutex);
            return pending.size();
        }
        std::mutex mutex;
        std::vector<Done> pending;
    } holding;
    auto plant =
        std::make_unique<mqtt::PlantPublisher>(options(true), kDevices, SystemClock::instance());
    plant->setLoadCommandExecutor(holding);
    TestSubscriber client(m_broker.plainPort(), "plant/#", TestBroker::kUser,
                          TestBroker::kPassword);
    ASSERT_TRUE(client.waitSubscribed());
    ASSERT_TRUE(plant->start()) << plant->publisher().lastError();
    ASSERT_TRUE(client.waitForPayload("plant/service/availability", "online"));
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (holding.count() == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(client.publish("plant/oven/load/1/set", "on"));
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_GT(holding.count(), 0u);
    plant.reset();
    mqtt::LoadCommandResult written;
    written.outcome = mqtt::LoadOutcome::Written;
    for (const auto& done : holding.pending) {
        done(written);
    }
    EXPECT_TRUE(client.messages("plant/oven/load/1/result").empty());
}

} // namespace
} // namespace kv840::service
