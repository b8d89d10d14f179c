// The poller of one link against a simulated bus in this process: every
// device's values from its own registers, a foreign device left alone, a
// silent device probed at a growing interval while the others keep their
// rate, and writes between passes.
#include "event_list.h"
#include "language.h"
#include "language_texts.h"
#include "link_poller.h"
#include "lum_io.h"
#include "plant.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <kv840sim/bus.h>
#include <map>
#include <mutex>
#include <thread>

namespace kv840::service {
namespace {

using namespace std::chrono;

TEST(Backoff, DoublesUpToItsLimitAndStartsAgainAfterAnAnswer) {
    struct Case {
        uint32_t first, limit;
        std::vector<uint32_t> waits;
    };
    for (const Case& c : {Case{1000, 8000, {1000, 2000, 4000, 8000, 8000}},
                          Case{1000, 3000, {1000, 2000, 3000, 3000}},
                          Case{1000, 500, {1000, 1000}}, // a limit below the first wait
                          Case{3'000'000'000u,
                               4'000'000'000u,
                               {3'000'000'000u, 4'000'000'000u}}}) { // no wrap when doubling
        Backoff backoff(c.first, c.limit);
        for (const uint32_t wait : c.waits) {
            EXPECT_EQ(backoff.next(), wait) << c.first << ".." << c.limit;
        }
        backoff.reset();
        EXPECT_EQ(backoff.next(), c.first);
    }
}

// Register r of the device at address a holds 100 * a + r, so that a value
// from another register or another device shows at once.
uint16_t distinctValue(uint8_t address, int reg) {
    return static_cast<uint16_t>(100 * address + reg);
}

class Recorder final : public PollerObserver {
public:
    void deviceSample(const std::string& device, const LiveSample& sample) override {
        const std::lock_guard lock(m_mutex);
        m_samples[device].push_back(sample);
    }
    void deviceUnidentified(const std::string& device) override {
        const std::lock_guard lock(m_mutex);
        ++m_unidentified[device];
    }
    void pollerReport(const std::string& text) override {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(text);
    }

    std::vector<LiveSample> samples(const std::string& device) const {
        const std::lock_guard lock(m_mutex);
        const auto it = m_samples.find(device);
        return it == m_samples.end() ? std::vector<LiveSample>{} : it->second;
    }
    std::optional<LiveSample> last(const std::string& device) const {
        const auto all = samples(device);
        return all.empty() ? std::nullopt : std::optional<LiveSample>(all.back());
    }
    int unidentified(const std::string& device) const {
        const std::lock_guard lock(m_mutex);
        const auto it = m_unidentified.find(device);
        return it == m_unidentified.end() ? 0 : it->second;
    }
    bool reported(const std::string& part) const {
        const std::lock_guard lock(m_mutex);
        for (const std::string& line : m_reports) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<LiveSample>> m_samples;
    std::map<std::string, int> m_unidentified;
    std::vector<std::string> m_reports;
};

bool waitFor(const std::function<bool()>& done, milliseconds limit) {
    const auto end = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() >= end) {
            return done();
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class LinkPollerTest : public ::testing::Test {
protected:
    LinkPollerTest() { language.chooseLanguage(kLanguageEnglish); }

    // A bus of KV-840s at `addresses`, frozen, each with its distinct values.
    void startBus(const std::vector<uint8_t>& addresses) {
        for (const uint8_t address : addresses) {
            kv840sim::SimulatedDevice* device = bus.addDevice(address);
            ASSERT_NE(device, nullptr);
            device->setThermalModelRunning(false);
            for (const PollLayout& entry : poll::kLayout) {
                device->setReg(static_cast<uint16_t>(entry.reg), distinctValue(address, entry.reg));
            }
        }
        ASSERT_TRUE(bus.startTcp()) << bus.lastError();
        link.name = "bus";
        link.type = LinkType::Tcp;
        link.host = "127.0.0.1";
        link.port = bus.tcpPort();
        link.timeoutMs = 50;
        link.lostLinkSeconds = 1;
        link.backoffMaxSeconds = 2;
    }

    static DeviceConfig deviceAt(uint8_t address) {
        DeviceConfig device;
        device.name = "d" + std::to_string(address);
        device.link = "bus";
        device.address = address;
        return device;
    }

    DeviceStatus statusOf(const std::string& device) const {
        const auto counters = poller->counters(device);
        return counters ? counters->status : DeviceStatus::Unidentified;
    }
    uint64_t passesOf(const std::string& device) const {
        const auto counters = poller->counters(device);
        return counters ? counters->passes : 0;
    }

    void startPoller(const std::vector<uint8_t>& addresses) {
        poller = std::make_unique<LinkPoller>(link, texts, recorder);
        for (const uint8_t address : addresses) {
            poller->addDevice(deviceAt(address));
        }
        ASSERT_TRUE(poller->start());
    }

    CLanguage language;
    LanguageTexts texts{language};
    kv840sim::Bus bus;
    LinkConfig link;
    Recorder recorder;
    std::unique_ptr<LinkPoller> poller; // last: stopped before the rest goes
};

TEST_F(LinkPollerTest, EachDeviceGetsItsOwnRegistersAndAForeignDeviceIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2, 3, 4}));
    bus.device(4)->setDeviceId(7); // answers, but is no KV-840
    ASSERT_NO_FATAL_FAILURE(startPoller({1, 2, 3, 4}));

    for (const uint8_t address : {1, 2, 3}) {
        const std::string name = "d" + std::to_string(address);
        SCOPED_TRACE(name);
        ASSERT_TRUE(waitFor(
            [&] {
                const auto sample = recorder.last(name);
                return sample && sample->tableRead;
            },
            10s));
        const LiveSample sample = *recorder.last(name);
        EXPECT_EQ(sample.deviceAddress, address);
        EXPECT_EQ(sample.deviceId, device::kDeviceId);
        EXPECT_EQ(sample.firmware, 55);
        EXPECT_FALSE(sample.linkLost);
        for (std::size_t i = 0; i < poll::kEntryCount; ++i) {
            EXPECT_EQ(sample.values[i], distinctValue(address, poll::kLayout[i].reg))
                << "register " << poll::kLayout[i].reg;
        }
        EXPECT_EQ(statusOf(name), DeviceStatus::Polling);
    }
    ASSERT_TRUE(waitFor([&] { return statusOf("d4") == DeviceStatus::WrongDevice; }, 10s));
    EXPECT_TRUE(recorder.reported("d4 (address 4): another device answers (id 7"));
    EXPECT_TRUE(recorder.samples("d4").empty()) << "a foreign device must not reach the log";
    EXPECT_GT(recorder.unidentified("d4"), 0);
    EXPECT_EQ(passesOf("d4"), 0u);
}

TEST_F(LinkPollerTest, SilentDeviceIsLostThenProbedSlowerAndComesBackByItself) {
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2}));
    ASSERT_NO_FATAL_FAILURE(startPoller({1, 2}));
    ASSERT_TRUE(waitFor([&] { return passesOf("d1") > 3 && passesOf("d2") > 3; }, 10s));

    bus.device(2)->setSilent(true);
    // The session's own rule: "no communication" once the link has failed
    // for lost_link_s, with the values zeroed.
    ASSERT_TRUE(waitFor([&] { return statusOf("d2") == DeviceStatus::BackedOff; }, 10s));
    const LiveSample lost = *recorder.last("d2");
    EXPECT_TRUE(lost.linkLost);
    EXPECT_NE(lost.eventMask & event::kNoCommunication, 0u);
    EXPECT_EQ(lost.values[poll::temperature(1)], 0);

    // Backed off: probes only, at a growing interval up to the limit, while
    // the lost sample keeps coming for the log and the broker.
    const uint64_t passes1 = passesOf("d1");
    const uint64_t probes = poller->counters("d2")->probes;
    const std::size_t lostSamples = recorder.samples("d2").size();
    // Waits of 1 s and 2 s, then 2 s each (the limit).
    ASSERT_TRUE(waitFor([&] { return poller->counters("d2")->probes >= probes + 3; }, 15s));
    EXPECT_EQ(poller->counters("d2")->waitMs, 2000u);
    EXPECT_GT(passesOf("d1"), passes1 + 10) << "the answering device keeps being polled";
    EXPECT_GT(recorder.samples("d2").size(), lostSamples);
    EXPECT_TRUE(recorder.last("d2")->linkLost);
    EXPECT_EQ(statusOf("d2"), DeviceStatus::BackedOff);

    bus.device(2)->setSilent(false);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto sample = recorder.last("d2");
            return sample && !sample->linkLost && sample->tableRead;
        },
        10s));
    EXPECT_EQ(statusOf("d2"), DeviceStatus::Polling);
    const LiveSample back = *recorder.last("d2");
    EXPECT_EQ(back.eventMask & event::kNoCommunication, 0u);
    EXPECT_EQ(back.values[poll::temperature(1)], distinctValue(2, device::reg::temperature(1)));
    EXPECT_TRUE(recorder.reported("d2 (address 2): answers again"));
}

TEST_F(LinkPollerTest, QueuedWritesRunBetweenPasses) {
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2}));
    ASSERT_NO_FATAL_FAILURE(startPoller({1, 2}));
    ASSERT_TRUE(waitFor([&] { return passesOf("d1") > 0 && passesOf("d2") > 0; }, 10s));

    std::mutex mutex;
    std::map<std::string, int> results;
    const auto record = [&](const std::string& key) {
        return [&, key](int result) {
            const std::lock_guard lock(mutex);
            results[key] = result;
        };
    };
    const auto resultOf = [&](const std::string& key) -> std::optional<int> {
        const std::lock_guard lock(mutex);
        const auto it = results.find(key);
        return it == results.end() ? std::nullopt : std::optional<int>(it->second);
    };
    const uint16_t setpoint = device::reg::setpoint(1);
    ASSERT_TRUE(poller->queueWrite("d2", setpoint, 77, record("write")));
    ASSERT_TRUE(waitFor([&] { return resultOf("write").has_value(); }, 10s));
    EXPECT_EQ(resultOf("write"), 1);
    EXPECT_EQ(bus.device(2)->reg(setpoint), 77);
    EXPECT_EQ(bus.device(1)->reg(setpoint), distinctValue(1, setpoint));
    // The next passes read it back.
    EXPECT_TRUE(waitFor([&] { return recorder.last("d2")->values[poll::setpoint(1)] == 77; }, 10s));

    EXPECT_FALSE(poller->queueWrite("nobody", setpoint, 1, record("unknown")));
    bus.device(1)->setSilent(true);
    ASSERT_TRUE(waitFor([&] { return statusOf("d1") == DeviceStatus::BackedOff; }, 10s));
    ASSERT_TRUE(poller->queueWrite("d1", setpoint, 5, record("lost")));
    ASSERT_TRUE(waitFor([&] { return resultOf("lost").has_value(); }, 10s));
    EXPECT_EQ(resultOf("lost"), LUM_ERR_TIMEOUT);
    EXPECT_FALSE(resultOf("unknown").has_value());
}

TEST_F(LinkPollerTest, StopCutsARequestToASilentDevice) {
    ASSERT_NO_FATAL_FAILURE(startBus({1}));
    link.timeoutMs = 5000; // only the cut ends a request in time
    bus.device(1)->setSilent(true);
    ASSERT_NO_FATAL_FAILURE(startPoller({1}));
    std::this_thread::sleep_for(300ms); // the identity request is on the wire
    const auto start = steady_clock::now();
    poller->stop();
    EXPECT_LT(steady_clock::now() - start, 3s);
}

// Eight devices on a line paced as a serial line: with one of them silent the
// other seven keep (at least) 90 % of the passes they had with all eight
// answering, once it is backed off.
TEST_F(LinkPollerTest, SilentDeviceCostsTheOthersAtMostATenthOfTheirRate) {
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2, 3, 4, 5, 6, 7, 8}));
    bus.setWireTime(38400, 8, kv840sim::Parity::None, 2);
    link.backoffMaxSeconds = 60;
    const std::vector<uint8_t> all{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_NO_FATAL_FAILURE(startPoller(all));
    const auto others = [&] {
        uint64_t total = 0;
        for (const uint8_t address : all) {
            if (address != 3) {
                total += passesOf("d" + std::to_string(address));
            }
        }
        return total;
    };
    const auto measure = [&](milliseconds window) {
        const uint64_t before = others();
        const auto start = steady_clock::now();
        std::this_thread::sleep_for(window);
        const double seconds = duration<double>(steady_clock::now() - start).count();
        return static_cast<double>(others() - before) / seconds;
    };
    constexpr milliseconds kWindow = 12s;
    ASSERT_TRUE(waitFor([&] { return passesOf("d8") > 2; }, 20s));
    const double allAnswering = measure(kWindow);

    bus.device(3)->setSilent(true);
    ASSERT_TRUE(waitFor([&] { return statusOf("d3") == DeviceStatus::BackedOff; }, 10s));
    // Past the first quick probes: the interval is what a long silence gets.
    ASSERT_TRUE(waitFor([&] { return poller->counters("d3")->waitMs >= 8000; }, 20s));
    const double oneSilent = measure(kWindow);

    RecordProperty("passes_per_s_all_answering", std::to_string(allAnswering));
    RecordProperty("passes_per_s_one_silent", std::to_string(oneSilent));
    EXPECT_GT(allAnswering, 0.0);
    EXPECT_GE(oneSilent, 0.9 * allAnswering)
        << "seven devices: " << oneSilent << " passes/s, with all eight " << allAnswering;
}

// The plant on reload: a device whose settings stay keeps its poller and its
// run; a changed link restarts with its devices; a broker whose password
// cannot be read changes nothing.
class PlantTest : public LinkPollerTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kv840-plant-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        plant.stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ServiceConfig configWith(const std::vector<uint8_t>& addresses) {
        ServiceConfig config;
        config.links.push_back(link);
        for (const uint8_t address : addresses) {
            DeviceConfig device = deviceAt(address);
            device.logFile = folder + "/" + device.name + ".mdb";
            config.devices.push_back(device);
        }
        return config;
    }
    uint64_t plantPasses(const std::string& device) const {
        const auto counters = plant.counters(device);
        return counters ? counters->passes : 0;
    }
    bool reported(const std::string& part) const {
        const std::lock_guard lock(mutex);
        return std::any_of(reports.begin(), reports.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    std::string folder;
    mutable std::mutex mutex;
    std::vector<std::string> reports;
    Plant plant{texts,
                [this](const std::string& text) {
                    const std::lock_guard lock(mutex);
                    reports.push_back(text);
                },
                "testhost"};
};

TEST_F(PlantTest, ReloadRestartsOnlyWhatChanged) {
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2, 3}));
    std::string error;
    ASSERT_TRUE(plant.apply(configWith({1, 2}), error)) << error;
    ASSERT_TRUE(waitFor([&] { return plantPasses("d1") > 5 && plantPasses("d2") > 5; }, 10s));

    // d2 goes, d3 comes; d1 and its link go on: its pass count never starts again.
    const uint64_t before = plantPasses("d1");
    ASSERT_TRUE(plant.apply(configWith({1, 3}), error)) << error;
    ASSERT_TRUE(waitFor([&] { return plantPasses("d3") > 5; }, 10s));
    EXPECT_GE(plantPasses("d1"), before + 5);
    EXPECT_FALSE(plant.counters("d2").has_value());
    EXPECT_FALSE(reported("link bus: settings changed"));

    // A broker password that cannot be read: refused, and the plant runs on.
    ServiceConfig withBroker = configWith({1, 3});
    withBroker.mqtt.enabled = true;
    withBroker.mqtt.passwordFile = folder + "/no-such-password";
    EXPECT_FALSE(plant.apply(withBroker, error));
    EXPECT_FALSE(error.empty());
    const uint64_t running = plantPasses("d1");
    EXPECT_TRUE(waitFor([&] { return plantPasses("d1") > running + 5; }, 10s));

    // A changed link takes its devices down and up again: a new run.
    link.timeoutMs = 80;
    const uint64_t beforeRestart = plantPasses("d1");
    ASSERT_TRUE(plant.apply(configWith({1, 3}), error)) << error;
    EXPECT_TRUE(reported("link bus: settings changed"));
    ASSERT_TRUE(waitFor([&] { return plantPasses("d1") > 0; }, 10s));
    EXPECT_LT(plantPasses("d1"), beforeRestart);
}

} // namespace
} // namespace kv840::service
