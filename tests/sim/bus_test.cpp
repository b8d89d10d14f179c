// Several simulated devices on one line, spoken to over each transport by a
// raw master.
#include "kv840sim/bus.h"
#include "raw_client.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace simtest;
using kv840sim::Bus;
using kv840sim::SimulatedDevice;

// Every BusTest and BusFaultTest bus holds devices at these three addresses only, so address 3 is
// free for the absent-address test and device 2 sits between two neighbours.
constexpr uint8_t kAddresses[] = {1, 2, 5};

// A read answer built from the values the test gave the device, so that a
// device answering with another's registers shows.
Bytes readAnswer(uint8_t address, const std::vector<uint16_t>& values) {
    // The header is address, function 3 and a byte count of two per register: five registers give
    // a count of 10, and with the two CRC bytes from withCrc a frame of 15 bytes.
    Bytes frame{address, 0x03, static_cast<uint8_t>(2 * values.size())};
    // Each register goes high byte first, as on the wire: 1002 (0x03EA) becomes 0x03 then 0xEA.
    for (uint16_t v : values) {
        frame.push_back(static_cast<uint8_t>(v >> 8));
        frame.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return withCrc(frame);
}

// Registers 0..4 as each test device has them: its own id, firmware 55, then
// 1002, 1003 and a temperature of its own.
std::vector<uint16_t> ownRegisters(uint8_t address) {
    // For address 5 this gives 105, 55, 1002, 1003, 50: the id and the temperature differ from
    // device to device, so an answer carrying another device's registers fails the comparison.
    return {static_cast<uint16_t>(100 + address), 55, 1002, 1003,
            static_cast<uint16_t>(10 * address)};
}

// The id and register 4 are set after setDistinctRegisters, so these two values are the ones the
// device then holds, matching ownRegisters for its address.
void giveOwnRegisters(SimulatedDevice& device) {
    device.setDistinctRegisters(); // also freezes the model
    device.setDeviceId(static_cast<uint16_t>(100 + device.address()));
    device.setReg(4, static_cast<uint16_t>(10 * device.address()));
}

// Sums every kind of injected fault a device has counted; a sum of 0 shows that the device went
// through the test with no fault applied to it.
uint64_t total(const kv840sim::FaultCounts& c) {
    return c.dropped + c.silenced + c.corrupted + c.heldBack + c.exceptions + c.readdressed +
           c.hangUps;
}

enum class Link { Tcp, TcpConverter, Udp, Pty };

// Indexed by the enum's value, so the names must stay in the same order as the members of Link.
std::string linkName(Link link) {
    constexpr const char* kNames[] = {"Tcp", "TcpConverter", "Udp", "Pty"};
    return kNames[static_cast<int>(link)];
}

// One master on the bus's line, whichever transport carries it.
class Master {
public:
    // Converter mode is set on every call, switched off for all links but TcpConverter. Both TCP
    // links share one stream client, and UDP returns at once because it has no stream to check.
    // False means the bus failed to start or the stream did not open, and the caller then prints
    // bus.lastError().
    bool open(Bus& bus, Link link, const std::string& ptyLink) {
        bus.setConverterMode(link == Link::TcpConverter);
        switch (link) {
        case Link::Tcp:
        case Link::TcpConverter:
            if (!bus.startTcp()) {
                return false;
            }
            stream_ = std::make_unique<TcpClient>(bus.tcpPort());
            break;
        case Link::Udp:
            if (!bus.startUdp()) {
                return false;
            }
            udp_ = std::make_unique<UdpClient>(bus.udpPort());
            return true;
        case Link::Pty:
            if (!bus.startPty(ptyLink)) {
                return false;
            }
            stream_ = std::make_unique<PtyClient>(ptyLink);
            break;
        }
        return stream_->isOpen();
    }
    // A stream answers directly. UDP sends the request, then joins every datagram of the answer
    // into one frame, so an answer split over several datagrams compares equal to the whole frame.
    // nullopt means the send failed or nothing arrived within the timeout.
    std::optional<Bytes> exchange(const Bytes& request,
                                  std::chrono::milliseconds timeout = kAnswerTimeout) {
        if (stream_) {
            return stream_->exchange(request, timeout);
        }
        if (!udp_->send(request)) {
            return std::nullopt;
        }
        const auto datagrams = udp_->receiveAnswer(timeout);
        if (datagrams.empty()) {
            return std::nullopt;
        }
        Bytes joined;
        for (const Bytes& d : datagrams) {
            joined.insert(joined.end(), d.begin(), d.end());
        }
        return joined;
    }

private:
    // After a successful open exactly one of these two is set: stream_ for TCP and PTY, udp_ for
    // UDP.
    std::unique_ptr<StreamClient> stream_;
    std::unique_ptr<UdpClient> udp_;
};

// A parameterised test is named like "SilencedDeviceComesBack/Pty"; left in, the slash would turn
// the link into a path in a subdirectory. The process id and test name keep links of parallel runs
// and of different tests apart.
std::string ptyLinkPath() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-'); // parameterised names have one
    return ::testing::TempDir() + "kv840-sim-bus-" + std::to_string(::getpid()) + "-" + name;
}

class BusTest : public ::testing::TestWithParam<Link> {
protected:
    // The devices are added and filled before the master opens, so the first request already finds
    // every device with its own registers.
    void SetUp() override {
        for (uint8_t address : kAddresses) {
            SimulatedDevice* device = bus.addDevice(address);
            ASSERT_NE(device, nullptr);
            giveOwnRegisters(*device);
        }
        ASSERT_TRUE(master.open(bus, GetParam(), ptyLinkPath())) << bus.lastError();
    }
    // Each device answers its own registers, in turn.
    void expectEveryDeviceAnswers() {
        // Reads registers 0 to 4 of each device in turn and expects that device's own values, not
        // those of another.
        for (uint8_t address : kAddresses) {
            EXPECT_EQ(master.exchange(readRequest(0, 5, address)),
                      readAnswer(address, ownRegisters(address)))
                << "device " << int{address};
        }
    }

    Bus bus;
    Master master;
};

// Device 2 counts two frames and two answers (the reads and the echoed write), the others one
// each. This shows a frame addressed to one device is not counted by the others, and the write
// reaches register 32 of device 2 alone.
TEST_P(BusTest, EachAddressReadsAndWritesItsOwnDevice) {
    expectEveryDeviceAnswers();
    const Bytes write = writeRequest(32, 77, 2);
    EXPECT_EQ(master.exchange(write), write);
    EXPECT_EQ(bus.device(2)->reg(32), 77);
    EXPECT_EQ(bus.device(1)->reg(32), 1032);
    EXPECT_EQ(bus.device(5)->reg(32), 1032);
    for (uint8_t address : kAddresses) {
        EXPECT_EQ(bus.device(address)->framesReceived(), address == 2 ? 2U : 1U);
        EXPECT_EQ(bus.device(address)->requestsAnswered(), address == 2 ? 2U : 1U);
    }
}

// Neither a read at the free address 3 nor a write to broadcast address 0 gets an answer, so each
// waits only kQuietTime. The bus then counts both frames as unclaimed, and the devices still
// answer normally afterwards.
TEST_P(BusTest, AbsentAddressAndBroadcastGetNoAnswerWhileTheOthersAnswer) {
    EXPECT_FALSE(master.exchange(readRequest(0, 1, 3), kQuietTime));
    EXPECT_FALSE(master.exchange(writeRequest(32, 77, 0), kQuietTime));
    for (uint8_t address : kAddresses) {
        EXPECT_EQ(bus.device(address)->reg(32), 1032) << "a broadcast stores nothing";
    }
    expectEveryDeviceAnswers();
    EXPECT_EQ(bus.framesUnclaimed(), 2U);
}

// While device 2 is silent, device 5 still answers, so silence stays with one device. The single
// unanswered request counts as one silenced fault, and devices 1 and 5 count none.
TEST_P(BusTest, SilencedDeviceComesBack) {
    bus.device(2)->setSilent(true);
    EXPECT_FALSE(master.exchange(readRequest(0, 5, 2), kQuietTime));
    EXPECT_EQ(master.exchange(readRequest(0, 5, 5)), readAnswer(5, ownRegisters(5)));
    bus.device(2)->setSilent(false);
    expectEveryDeviceAnswers();
    EXPECT_EQ(bus.device(2)->faultCounts().silenced, 1U);
    EXPECT_EQ(total(bus.device(1)->faultCounts()) + total(bus.device(5)->faultCounts()), 0U);
}

INSTANTIATE_TEST_SUITE_P(Links, BusTest,
                         ::testing::Values(Link::Tcp, Link::TcpConverter, Link::Udp, Link::Pty),
                         [](const auto& info) { return linkName(info.param); });

// A fault set on device 2 alone, and what device 2 then answers in place of
// its clean answer (nullopt: nothing).
struct FaultCase {
    // The name gtest gives the test instance.
    const char* name;
    // Applies the fault to device 2 once the bus is running.
    std::function<void(SimulatedDevice&)> set;
    // Maps the clean answer of device 2 to the bytes it should send instead.
    std::function<std::optional<Bytes>(const Bytes& clean)> answer;
};

class BusFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Runs over plain TCP only. Device 2 gets twice kQuietTime to answer, so a held-back or
// byte-by-byte answer can still arrive within its exchange, while the other devices get the normal
// timeout.
TEST_P(BusFaultTest, StrikesOnlyItsDevice) {
    Bus bus;
    for (uint8_t address : kAddresses) {
        giveOwnRegisters(*bus.addDevice(address));
    }
    ASSERT_TRUE(bus.startTcp()) << bus.lastError();
    TcpClient master(bus.tcpPort());
    ASSERT_TRUE(master.isOpen());
    GetParam().set(*bus.device(2));
    // Twice round, so that faults striking every n-th request strike again
    // and the answers behind a faulty one are seen to be in step.
    for (int round = 0; round < 2; ++round) {
        for (uint8_t address : kAddresses) {
            const Bytes clean = readAnswer(address, ownRegisters(address));
            const auto answer = master.exchange(readRequest(0, 5, address),
                                                address == 2 ? kQuietTime * 2 : kAnswerTimeout);
            if (address == 2) {
                EXPECT_EQ(answer, GetParam().answer(clean)) << "round " << round;
            } else {
                EXPECT_EQ(answer, clean) << "device " << int{address} << ", round " << round;
            }
        }
    }
    // After both rounds nothing more may arrive, so a held-back answer was not also sent late or
    // twice.
    EXPECT_TRUE(master.receiveFor(kQuietTime).empty()) << "nothing late from device 2";
    EXPECT_EQ(total(bus.device(1)->faultCounts()) + total(bus.device(5)->faultCounts()), 0U);
}

// As the simulator breaks a CRC: its last byte flipped by 0x5A.
Bytes corrupted(Bytes frame) {
    // An empty frame is returned unchanged. Otherwise only the last byte, the CRC's high byte,
    // changes, so the frame keeps its length but fails the CRC check.
    if (!frame.empty()) {
        frame[frame.size() - 1] = static_cast<uint8_t>(frame[frame.size() - 1] ^ 0x5A);
    }
    return frame;
}

// Drops the two CRC bytes, puts the new address first and recomputes the CRC. The result is a
// valid frame from the wrong address, for example device 2's answer sent from address 9.
Bytes readdressed(const Bytes& clean, uint8_t address) {
    Bytes frame(clean.begin(), clean.end() - 2);
    frame[0] = address;
    return withCrc(frame);
}

// The split and hold-back cases expect device 2's clean bytes: the answer's content is unchanged,
// only how it is cut up or when it arrives differs.
INSTANTIATE_TEST_SUITE_P(
    Faults, BusFaultTest,
    ::testing::Values(
        FaultCase{"Drop", [](SimulatedDevice& d) { d.setDropEvery(1); },
                  [](const Bytes&) { return std::optional<Bytes>(); }},
        FaultCase{"CorruptCrc", [](SimulatedDevice& d) { d.setCorruptCrcEvery(1); },
                  [](const Bytes& clean) { return std::optional<Bytes>(corrupted(clean)); }},
        FaultCase{"Exception", [](SimulatedDevice& d) { d.setForcedException(4); },
                  [](const Bytes&) {
                      // Address 2, function 0x03 with the exception bit set (0x83), then the code
                      // 4 the fault forces, and a CRC.
                      return std::optional<Bytes>(withCrc({0x02, 0x83, 0x04}));
                  }},
        FaultCase{"AnswerAddress", [](SimulatedDevice& d) { d.setAnswerAddress(uint8_t{9}); },
                  [](const Bytes& clean) { return std::optional<Bytes>(readdressed(clean, 9)); }},
        FaultCase{"SplitByteByByte",
                  [](SimulatedDevice& d) { d.setSplitMode(kv840sim::SplitMode::ByteByByte); },
                  [](const Bytes& clean) { return std::optional<Bytes>(clean); }},
        FaultCase{
            "HoldBack",
            [](SimulatedDevice& d) { d.setHoldBack(std::chrono::milliseconds{150}, 1, true); },
            [](const Bytes& clean) { return std::optional<Bytes>(clean); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole bus shares one line: requests for different devices sent at once
// are answered one after the other, each after the wire time of its exchange.
TEST(BusLineTest, ThirtyTwoDevicesAt9600TakeTheTimeOfOneLine) {
    // Thirty-two devices at 9600 baud, 8 data bits, no parity and 2 stop bits, behind one PTY
    // master.
    constexpr unsigned kDevices = 32;
    Bus bus;
    for (unsigned address = 1; address <= kDevices; ++address) {
        SimulatedDevice* device = bus.addDevice(static_cast<uint8_t>(address));
        ASSERT_NE(device, nullptr);
        device->setThermalModelRunning(false);
        device->setDeviceId(static_cast<uint16_t>(500 + address));
    }
    bus.setWireTime(9600, 8, kv840sim::Parity::None, 2);
    const std::string link = ptyLinkPath();
    ASSERT_TRUE(bus.startPty(link)) << bus.lastError();
    PtyClient master(link);
    ASSERT_TRUE(master.isOpen());

    // All 32 read requests are joined and written in one send, so the bus has every request before
    // the first answer goes out.
    Bytes requests;
    for (unsigned address = 1; address <= kDevices; ++address) {
        const Bytes r = readRequest(0, 1, static_cast<uint8_t>(address));
        requests.insert(requests.end(), r.begin(), r.end());
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(master.send(requests));
    for (unsigned address = 1; address <= kDevices; ++address) {
        // The answers must come back in the order of the requests, one whole frame for each
        // device.
        const auto a = master.receiveAnswer();
        ASSERT_TRUE(a) << "device " << address;
        EXPECT_EQ(
            *a, readAnswer(static_cast<uint8_t>(address), {static_cast<uint16_t>(500 + address)}));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // A line per device would answer all of them within about one exchange.
    const auto oneExchange = kv840sim::exchangeWireTime(8, 7, 9600, 8, kv840sim::Parity::None, 2);
    EXPECT_GE(took, oneExchange * kDevices);
}

// Ten lines, each a converter with ten devices at the same addresses 1..10:
// every line answers only with its own devices, however the polls interleave.
TEST(BusLineTest, HundredDevicesBehindTenConverters) {
    // Ten separate buses in converter mode, each reached over its own TCP master.
    constexpr int kLines = 10;
    constexpr uint8_t kDevicesPerLine = 10;
    std::vector<std::unique_ptr<Bus>> lines;
    std::vector<std::unique_ptr<TcpClient>> masters;
    for (int line = 0; line < kLines; ++line) {
        auto& bus = *lines.emplace_back(std::make_unique<Bus>());
        for (uint8_t address = 1; address <= kDevicesPerLine; ++address) {
            SimulatedDevice* device = bus.addDevice(address);
            ASSERT_NE(device, nullptr);
            device->setThermalModelRunning(false);
            device->setDeviceId(static_cast<uint16_t>(100 * line + address));
        }
        bus.setConverterMode(true);
        ASSERT_TRUE(bus.startTcp()) << bus.lastError();
        masters.push_back(std::make_unique<TcpClient>(bus.tcpPort()));
        ASSERT_TRUE(masters.back()->isOpen());
    }
    // The address is the outer loop and the line the inner one, so polls to the same address on
    // different lines interleave.
    for (uint8_t address = 1; address <= kDevicesPerLine; ++address) {
        for (int line = 0; line < kLines; ++line) {
            EXPECT_EQ(masters[line]->exchange(readRequest(0, 1, address)),
                      readAnswer(address, {static_cast<uint16_t>(100 * line + address)}))
                << "line " << line << ", device " << int{address};
        }
    }
}

TEST(BusDevicesTest, AddressesAreUniqueAndModelsSeparate) {
    Bus bus;
    // addDevice refuses broadcast address 0, the reserved 248 and an address already taken by
    // returning nullptr.
    EXPECT_EQ(bus.addDevice(0), nullptr) << "broadcast";
    EXPECT_EQ(bus.addDevice(248), nullptr) << "reserved";
    SimulatedDevice* seven = bus.addDevice(7);
    SimulatedDevice* three = bus.addDevice(3);
    ASSERT_TRUE(seven && three);
    EXPECT_EQ(bus.addDevice(7), nullptr) << "taken";
    // addresses() keeps the order in which devices were added, 7 then 3, and does not sort them.
    EXPECT_EQ(bus.addresses(), (std::vector<uint8_t>{7, 3}));
    EXPECT_EQ(bus.device(3), three);
    EXPECT_EQ(bus.device(4), nullptr);
    EXPECT_EQ(seven->reg(28), 7) << "rS.n shows the device's address";

    seven->setThermalModelRunning(false);
    three->setThermalModelRunning(false);
    // Register 4 is read as int16_t because the temperature is signed.
    const uint16_t threeBefore = three->reg(4);
    // Raising device 7's setpoint in register 32 and stepping only its model must warm device 7
    // alone. A sensor fault set on one device likewise must not appear on the other.
    seven->setReg(32, 150);
    seven->stepModel(300);
    EXPECT_GT(static_cast<int16_t>(seven->reg(4)), static_cast<int16_t>(threeBefore) + 5);
    EXPECT_EQ(three->reg(4), threeBefore);
    seven->setSensorFault(1, kv840sim::SensorFault::Break);
    EXPECT_EQ(three->sensorFault(1), kv840sim::SensorFault::None);
}

} // namespace
