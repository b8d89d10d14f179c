// kv840d as a process, as systemd runs it: against a simulated bus in this
// process and a mosquitto broker started by the test. What it logs and
// publishes must be the registers (each device and register its own value),
// a foreign device stays out of the log, a silent device goes offline and
// comes back, signals stop and reload it, and neither a killed service nor
// a restarted broker leaves a wrong picture or a hole in the log.
#include "broker_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <kv840sim/bus.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kv840::service {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using mqtt::testing::parseJson;
using mqtt::testing::Received;
using mqtt::testing::TestBroker;
using mqtt::testing::TestSubscriber;

// Generous: the machine may be busy with other builds and tests.
constexpr auto kWait = 20s;

// Register r of the device at address a holds 100 * a + r.
int distinctValue(int address, int reg) {
    return 100 * address + reg;
}

bool waitFor(const std::function<bool()>& done, milliseconds limit) {
    const auto end = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() >= end) {
            return done();
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One log row as the viewer reads it: time (OLE days), event text, temp1,
// the program's event mask. NULL values come back empty.
struct Row {
    double time = 0;
    std::string event;
    std::optional<double> temp1;
    int64_t mask = 0;
};

// The rows of a log file, read-only; none when there is no file or table.
std::vector<Row> readRows(const std::string& path) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT Time, Event, temp1, lumora_error FROM KV840_table ORDER BY "
                           "rowid",
                           -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            row.time = sqlite3_column_double(statement, 0);
            const auto* text = sqlite3_column_text(statement, 1);
            row.event = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            if (sqlite3_column_type(statement, 2) != SQLITE_NULL) {
                row.temp1 = sqlite3_column_double(statement, 2);
            }
            row.mask = sqlite3_column_int64(statement, 3);
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string integrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// The longest gap between two rows, in seconds.
double longestGap(const std::vector<Row>& rows) {
    double gap = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        gap = std::max(gap, (rows[i].time - rows[i - 1].time) * 86400.0);
    }
    return gap;
}

constexpr int64_t kNoCommunication = 1 << 13;

class Kv840dTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kv840d-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (HasFailure()) {
            std::cerr << "kv840d's standard error:\n" << errors() << "\n";
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // KV-840s at `kv840`, a foreign device at `foreign`, each with its values.
    void startBus(const std::vector<uint8_t>& kv840, const std::vector<uint8_t>& foreign = {}) {
        for (const uint8_t address : kv840) {
            kv840sim::SimulatedDevice* device = bus.addDevice(address);
            ASSERT_NE(device, nullptr);
            device->setThermalModelRunning(false);
            for (int reg = 2; reg <= 86; ++reg) {
                device->setReg(static_cast<uint16_t>(reg),
                               static_cast<uint16_t>(distinctValue(address, reg)));
            }
        }
        for (const uint8_t address : foreign) {
            kv840sim::SimulatedDevice* device = bus.addDevice(address);
            ASSERT_NE(device, nullptr);
            device->setDeviceId(7);
        }
        ASSERT_TRUE(bus.startTcp()) << bus.lastError();
    }

    // The configuration: devices NAME=ADDRESS on the bus, a row a second,
    // MQTT to `broker` when given.
    void writeConfig(const std::vector<std::pair<std::string, int>>& devices,
                     const TestBroker* broker) {
        std::ostringstream text;
        text << "[link bus]\ntype = tcp\nhost = 127.0.0.1\nport = " << bus.tcpPort()
             << "\ntimeout_ms = 100\nlost_link_s = 1\nbackoff_max_s = 2\n";
        for (const auto& [name, address] : devices) {
            text << "\n[device " << name << "]\nlink = bus\naddress = " << address
                 << "\nperiod_s = 1\n";
        }
        if (broker != nullptr) {
            text << "\n[mqtt]\nhost = 127.0.0.1\nport = " << broker->port()
                 << "\ntopic_prefix = t\nclient_id = kv840d-test-" << getpid()
                 << "\nkeepalive_s = 5\n";
        }
        writeFile(configPath(), text.str());
    }

    static void writeFile(const std::string& path, const std::string& text) {
        // Written beside and renamed, as an editor does, so that a reload
        // never reads half a file.
        const std::string temporary = path + ".new";
        std::ofstream(temporary) << text;
        std::filesystem::rename(temporary, path);
    }

    std::string configPath() const { return folder + "/kv840d.conf"; }
    std::string logOf(const std::string& device) const { return folder + "/" + device + ".mdb"; }
    std::string errors() const {
        std::ifstream file(folder + "/kv840d.err");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    void startService() {
        pid = mqtt::testing::spawnProgram({KV840D_PROGRAM, "--config", configPath()}, nullptr,
                                          folder + "/kv840d.err");
        ASSERT_GT(pid, 0);
    }

    // SIGTERM; the exit code, or -1 when it did not end within `limit`.
    int terminate(milliseconds limit, milliseconds* took = nullptr) {
        const auto start = steady_clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (steady_clock::now() - start > limit) {
                return -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        pid = -1;
        if (took != nullptr) {
            *took = duration_cast<milliseconds>(steady_clock::now() - start);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder;
    kv840sim::Bus bus;
    pid_t pid = -1;
};

TEST_F(Kv840dTest, LogsAndPublishesEachDevicesRegistersAndLeavesAForeignDeviceOut) {
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(error)) << error;
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2}, {3}));
    writeConfig({{"oven", 1}, {"tank", 2}, {"stranger", 3}}, &broker);
    TestSubscriber subscriber(broker.port(), "t/#");
    ASSERT_TRUE(subscriber.waitSubscribed());
    ASSERT_NO_FATAL_FAILURE(startService());

    EXPECT_TRUE(subscriber.waitForPayload("t/service/availability", "online", kWait));
    for (const auto& [name, address] : {std::pair<std::string, int>{"oven", 1}, {"tank", 2}}) {
        SCOPED_TRACE(name);
        Received state;
        ASSERT_TRUE(subscriber.waitFor(
            "t/" + name + "/state",
            [](const Received& m) { return parseJson(m.payload)["link"] == "online"; }, kWait,
            &state));
        const QJsonObject json = parseJson(state.payload);
        QJsonArray temperatures, setpoints, channelUse, loads;
        for (int n = 1; n <= 4; ++n) {
            temperatures.append(distinctValue(address, 3 + n));
            loads.append(distinctValue(address, 7 + n));
            channelUse.append(distinctValue(address, 31 + 14 * (n - 1)));
            setpoints.append(distinctValue(address, 32 + 14 * (n - 1)));
        }
        EXPECT_EQ(json["temperatures"].toArray(), temperatures);
        EXPECT_EQ(json["setpoints"].toArray(), setpoints);
        EXPECT_EQ(json["channel_use"].toArray(), channelUse);
        EXPECT_EQ(json["loads"].toArray(), loads);
        EXPECT_EQ(json["status"].toInt(), distinctValue(address, 2));
        EXPECT_EQ(json["error"].toInt(), distinctValue(address, 3));
        EXPECT_EQ(json["device_id"].toInt(), 2);
        EXPECT_EQ(json["firmware"].toInt(), 55);
        EXPECT_TRUE(subscriber.waitForPayload("t/" + name + "/availability", "online", kWait));
        // Identified before anything is said about it: no "offline" first.
        EXPECT_EQ(subscriber.messages("t/" + name + "/availability").front().payload, "online");
        EXPECT_TRUE(waitFor([&] { return readRows(logOf(name)).size() >= 2; }, kWait));
    }
    EXPECT_TRUE(subscriber.waitForPayload("t/stranger/availability", "offline", kWait));

    // A silent device goes offline (after lost_link_s) and comes back by itself.
    bus.device(2)->setSilent(true);
    EXPECT_TRUE(subscriber.waitForPayload("t/tank/availability", "offline", kWait));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto rows = readRows(logOf("tank"));
            return !rows.empty() && !rows.back().temp1 && (rows.back().mask & kNoCommunication);
        },
        kWait))
        << "rows of a lost link: NULL values and the no-communication bit";
    bus.device(2)->setSilent(false);
    EXPECT_TRUE(subscriber.waitForPayload("t/tank/availability", "online", kWait));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto rows = readRows(logOf("tank"));
            return !rows.empty() && rows.back().temp1 == distinctValue(2, 4);
        },
        kWait));

    milliseconds took{};
    EXPECT_EQ(terminate(3s, &took), 0) << "SIGTERM must end it promptly";
    RecordProperty("sigterm_ms", static_cast<int>(took.count()));
    EXPECT_TRUE(subscriber.waitForPayload("t/service/availability", "offline", kWait));

    for (const auto& [name, address] : {std::pair<std::string, int>{"oven", 1}, {"tank", 2}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(integrityOf(logOf(name)), "ok");
        const std::vector<Row> rows = readRows(logOf(name));
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows.front().event, "EVENT_START");
        for (const Row& row : rows) {
            // Whole rows only: the device's value, or NULL with the link lost.
            if (row.temp1) {
                EXPECT_EQ(*row.temp1, distinctValue(address, 4));
            } else {
                EXPECT_NE(row.mask & kNoCommunication, 0);
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(logOf("stranger")));
    EXPECT_NE(errors().find("stranger (address 3): another device answers (id 7"),
              std::string::npos);
}

TEST_F(Kv840dTest, KilledServiceShowsOfflineThroughTheLastWill) {
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(error)) << error;
    ASSERT_NO_FATAL_FAILURE(startBus({1}));
    writeConfig({{"oven", 1}}, &broker);
    TestSubscriber subscriber(broker.port(), "t/service/#");
    ASSERT_TRUE(subscriber.waitSubscribed());
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_TRUE(subscriber.waitForPayload("t/service/availability", "online", kWait));

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    pid = -1;
    EXPECT_TRUE(subscriber.waitForPayload("t/service/availability", "offline", kWait));
}

TEST_F(Kv840dTest, BrokerRestartLosesNoRowAndGetsTheStateAgain) {
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(error)) << error;
    ASSERT_NO_FATAL_FAILURE(startBus({1}));
    writeConfig({{"oven", 1}}, &broker);
    TestSubscriber subscriber(broker.port(), "t/#");
    ASSERT_TRUE(subscriber.waitSubscribed());
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_TRUE(subscriber.waitForPayload("t/oven/availability", "online", kWait));
    ASSERT_TRUE(waitFor([&] { return readRows(logOf("oven")).size() >= 2; }, kWait));

    broker.stop();
    std::this_thread::sleep_for(4s);
    const std::size_t whileAway = readRows(logOf("oven")).size();
    ASSERT_TRUE(broker.start(error)) << error;
    // Retained messages went with the broker: what comes now is the republish.
    TestSubscriber after(broker.port(), "t/#");
    ASSERT_TRUE(after.waitSubscribed());
    EXPECT_TRUE(after.waitForPayload("t/oven/availability", "online", kWait));
    EXPECT_TRUE(after.waitFor(
        "t/oven/state",
        [](const Received& m) { return parseJson(m.payload)["temperatures"][0] == 104; }, kWait));
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(terminate(3s), 0);

    const std::vector<Row> rows = readRows(logOf("oven"));
    EXPECT_GT(whileAway, 4u);
    EXPECT_GT(rows.size(), whileAway);
    // A row each second throughout: none missing while the broker was away.
    EXPECT_LT(longestGap(rows), 2.5);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const Row& row) { return row.event == "EVENT_START"; }),
              1);
}

TEST_F(Kv840dTest, SighupAddsAndRemovesDevicesWhileTheOthersGoOn) {
    ASSERT_NO_FATAL_FAILURE(startBus({1, 2, 3}));
    writeConfig({{"oven", 1}, {"tank", 2}}, nullptr);
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_TRUE(waitFor([&] { return readRows(logOf("tank")).size() >= 2; }, kWait));
    ASSERT_TRUE(waitFor([&] { return readRows(logOf("oven")).size() >= 2; }, kWait));

    writeConfig({{"oven", 1}, {"freezer", 3}}, nullptr);
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_TRUE(waitFor([&] { return readRows(logOf("freezer")).size() >= 2; }, kWait));
    EXPECT_EQ(readRows(logOf("freezer")).back().temp1, distinctValue(3, 4));
    const std::size_t tankRows = readRows(logOf("tank")).size();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(readRows(logOf("tank")).size(), tankRows) << "a removed device logs no more";

    // A bad file is reported with its line and the running plant is kept.
    writeFile(configPath(), "[link bus]\ntype = tcp\nhost = 127.0.0.1\nport = 99999\n");
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    EXPECT_TRUE(waitFor(
        [&] { return errors().find("the running one is kept") != std::string::npos; }, kWait));
    EXPECT_NE(errors().find("kv840d.conf:4: port: 99999 is outside"), std::string::npos);
    const std::size_t freezerRows = readRows(logOf("freezer")).size();
    EXPECT_TRUE(
        waitFor([&] { return readRows(logOf("freezer")).size() >= freezerRows + 2; }, kWait));

    ASSERT_EQ(terminate(3s), 0);
    // The device that stayed was never restarted: one run, no hole.
    const std::vector<Row> oven = readRows(logOf("oven"));
    EXPECT_EQ(std::count_if(oven.begin(), oven.end(),
                            [](const Row& row) { return row.event == "EVENT_START"; }),
              1);
    EXPECT_LT(longestGap(oven), 2.5);
    for (const Row& row : oven) {
        EXPECT_EQ(row.temp1, distinctValue(1, 4));
    }
}

} // namespace
} // namespace kv840::service
