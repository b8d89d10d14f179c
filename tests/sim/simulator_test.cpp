// The simulator in-process, spoken to over its real transports by a raw client.
#include "kv840sim/simulator.h"
#include "raw_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace simtest;
using kv840sim::Simulator;

// Fixture that gives each test a fresh Simulator with the thermal model stopped, a TCP listener on
// the simulator's port and one connected TcpClient. Because the model is stopped, register values
// only change when a test writes them.
class SimulatorTcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model is stopped before the transport starts so that no temperature moves between a
        // read and the check that follows it.
        sim.setThermalModelRunning(false);
        // An ASSERT in SetUp ends the test before its body runs, and the failure message carries
        // the simulator's lastError text.
        ASSERT_TRUE(sim.startTcp()) << sim.lastError();
        client = std::make_unique<TcpClient>(sim.tcpPort());
        ASSERT_TRUE(client->isOpen());
    }
    // Reads one register with a single-register read request and returns its value. When no answer
    // comes, EXPECT records the failure and 0xDEAD is returned, so the caller's comparison reports
    // the mismatch instead of crashing.
    uint16_t readOne(uint16_t reg) {
        const auto a = client->exchange(readRequest(reg, 1));
        EXPECT_TRUE(a);
        return a ? registersOf(*a).at(0) : 0xDEAD;
    }

    // Members are destroyed in reverse order, so the client closes its connection before the
    // Simulator is destroyed.
    Simulator sim;
    std::unique_ptr<TcpClient> client;
};

// Reads registers 0 to 11 in one request and checks the CRC, the register count, the two fixed
// identification values 2 and 55, and that each counter grew by exactly one.
TEST_F(SimulatorTcpTest, ReadsTheRegisterMapAndCounts) {
    const auto a = client->exchange(readRequest(0, 12));
    ASSERT_TRUE(a);
    // Rebuilding the CRC over everything but the last two bytes must reproduce the answer, so the
    // trailing CRC is correct.
    EXPECT_EQ(*a, withCrc(Bytes(a->begin(), a->end() - 2))) << "answer CRC";
    const auto regs = registersOf(*a);
    ASSERT_EQ(regs.size(), 12U);
    EXPECT_EQ(regs[0], 2);
    EXPECT_EQ(regs[1], 55);
    // Register 4 is checked against sim.reg rather than a constant, because its value comes from
    // the simulator's state.
    EXPECT_EQ(regs[4], sim.reg(4));
    EXPECT_EQ(sim.framesReceived(), 1U);
    EXPECT_EQ(sim.requestsAnswered(), 1U);
}

// A write that is accepted echoes the request and stores the value. A refused write returns a
// Modbus exception (function code with 0x80 added, 0x06 becomes 0x86) with code 3 and keeps the
// old value.
TEST_F(SimulatorTcpTest, WriteEchoStoresAndRefusalStoresNothing) {
    const Bytes write = writeRequest(32, 0xFFCE); // SP.1 = -50
    EXPECT_EQ(client->exchange(write), write);
    EXPECT_EQ(sim.reg(32), 0xFFCE);

    const auto refused = client->exchange(writeRequest(32, 201));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, withCrc({0x01, 0x86, 0x03}));
    EXPECT_EQ(sim.reg(32), 0xFFCE);
    // Function 0x10 with only its six header bytes gets exception code 1 (0x10|0x80 = 0x90), and a
    // read of register 13 gets code 2 (0x03|0x80 = 0x83).
    EXPECT_EQ(client->exchange(withCrc({0x01, 0x10, 0x00, 0x20, 0x00, 0x01})),
              withCrc({0x01, 0x90, 0x01}));
    EXPECT_EQ(client->exchange(readRequest(13, 1)), withCrc({0x01, 0x83, 0x02}));
}

// Writing register 9 is refused with code 3 until register 27 is set to 2. After that the same
// write is echoed and reads back as 1.
TEST_F(SimulatorTcpTest, LoadOutputsFollowRemoteControl) {
    EXPECT_EQ(client->exchange(writeRequest(9, 1)), withCrc({0x01, 0x86, 0x03}));
    EXPECT_EQ(client->exchange(writeRequest(27, 2)), writeRequest(27, 2));
    EXPECT_EQ(client->exchange(writeRequest(9, 1)), writeRequest(9, 1));
    EXPECT_EQ(readOne(9), 1);
}

// Each junk input (a read for address 2, one for address 0, one with a bad CRC, and three noise
// bytes) is followed by a good read of register 1. The answer must carry 55, so none of the junk
// produced an answer first.
TEST_F(SimulatorTcpTest, IgnoresOtherAddressesBadCrcAndNoise) {
    Bytes badCrc = readRequest(0, 1);
    // XOR with 0xFF changes every bit of the final CRC byte and keeps the frame length.
    badCrc.back() ^= 0xFF;
    // Each is followed by a good request; the first answer must be the good one's.
    for (const Bytes& junk :
         {readRequest(0, 1, 2), readRequest(0, 1, 0), badCrc, Bytes{0x13, 0x37, 0x00}}) {
        client->send(junk);
        const auto a = client->exchange(readRequest(1, 1));
        ASSERT_TRUE(a);
        EXPECT_EQ(registersOf(*a), std::vector<uint16_t>{55});
    }
    // Four frames equals the four good reads alone, so none of the junk was counted as a received
    // frame.
    EXPECT_EQ(sim.framesReceived(), 4U);
    // Nothing more arrives within kQuietTime, so no junk input got a late answer either.
    EXPECT_TRUE(client->receiveFor(kQuietTime).empty());

    // After setAddress(2) the simulator answers requests addressed to 2, and register 28 reflects
    // the new address.
    sim.setAddress(2);
    const auto a = client->exchange(readRequest(28, 1, 2));
    ASSERT_TRUE(a);
    EXPECT_EQ(registersOf(*a), std::vector<uint16_t>{2}) << "rS.n shows the address";
}

// Bytes sent 2 ms apart reach the simulator in separate reads, so this passes only if it joins
// them into one frame.
TEST_F(SimulatorTcpTest, RequestSentByteByByteIsAnswered) {
    const Bytes req = readRequest(0, 2);
    for (uint8_t b : req) {
        client->send({b});
        usleep(2000);
    }
    // receiveAnswer is used instead of exchange, which would send the request a second time.
    const auto a = client->receiveAnswer();
    ASSERT_TRUE(a);
    EXPECT_EQ(registersOf(*a), (std::vector<uint16_t>{2, 55}));
}

// With setDropEvery(3), requests 1 and 2 are answered, request 3 is dropped and request 4 is
// answered. That gives four frames received and three answered.
TEST_F(SimulatorTcpTest, DropEveryNthRequest) {
    sim.setDropEvery(3);
    for (uint16_t reg : {0, 1}) {
        ASSERT_TRUE(client->exchange(readRequest(reg, 1)));
    }
    client->send(readRequest(2, 1)); // third: dropped
    const auto a = client->exchange(readRequest(1, 1));
    ASSERT_TRUE(a);
    // Register 1's value 55 identifies the answer as the fourth request's, so the third one really
    // went unanswered.
    EXPECT_EQ(registersOf(*a), std::vector<uint16_t>{55}) << "the third got no answer";
    EXPECT_EQ(sim.framesReceived(), 4U);
    EXPECT_EQ(sim.requestsAnswered(), 3U);
}

// With every second answer corrupted, answers alternate good, bad, good. The bad one differs only
// in its last two CRC bytes.
TEST_F(SimulatorTcpTest, CorruptEveryNthAnswer) {
    sim.setCorruptCrcEvery(2);
    // Address 1, function 3, byte count 2, then 0x00 0x37, which is the value 55.
    const Bytes good = withCrc({0x01, 0x03, 0x02, 0x00, 0x37});
    EXPECT_EQ(client->exchange(readRequest(1, 1)), good);
    const auto bad = client->exchange(readRequest(1, 1));
    ASSERT_TRUE(bad);
    EXPECT_NE(*bad, good);
    EXPECT_EQ(Bytes(bad->begin(), bad->end() - 2), Bytes(good.begin(), good.end() - 2));
    EXPECT_EQ(client->exchange(readRequest(1, 1)), good);
}

// An answer address replaces only the first byte of the answer, and nullopt restores the normal
// address. A forced exception code 4 answers even a valid write without storing it, and 0 turns
// the forced exception off.
TEST_F(SimulatorTcpTest, AnswerAddressAndForcedException) {
    sim.setAnswerAddress(9);
    EXPECT_EQ(client->exchange(readRequest(1, 1)), withCrc({0x09, 0x03, 0x02, 0x00, 0x37}));
    sim.setAnswerAddress(std::nullopt);
    sim.setForcedException(4);
    EXPECT_EQ(client->exchange(writeRequest(32, 40)), withCrc({0x01, 0x86, 0x04}));
    EXPECT_EQ(sim.reg(32), 30) << "a forced exception stores nothing";
    sim.setForcedException(0);
    EXPECT_EQ(client->exchange(readRequest(1, 1)), withCrc({0x01, 0x03, 0x02, 0x00, 0x37}));
}

// In silent mode the frame is still counted but nothing is sent. eventually() polls the counter
// because a plain send has no answer to wait for.
TEST_F(SimulatorTcpTest, SilentAnswersNothingButCounts) {
    sim.setSilent(true);
    client->send(readRequest(0, 1));
    EXPECT_TRUE(eventually([&] { return sim.framesReceived() == 1; }));
    EXPECT_TRUE(client->receiveFor(kQuietTime).empty());
    EXPECT_EQ(sim.requestsAnswered(), 0U);
    sim.setSilent(false);
    EXPECT_TRUE(client->exchange(readRequest(0, 1)));
}

// Triggers each fault exactly once, in turn, then checks that each counter reads 1. The single
// answer sent with both a forced exception and answer address 9 counts once as an exception and
// once as readdressed.
TEST_F(SimulatorTcpTest, FaultCountsTellWhatStruck) {
    sim.setDropEvery(2);
    ASSERT_TRUE(client->exchange(readRequest(1, 1)));
    client->send(readRequest(1, 1)); // dropped
    // The dropped request produces no answer, so the test polls the counter until the simulator
    // has handled the frame.
    ASSERT_TRUE(eventually([&] { return sim.faultCounts().dropped == 1; }));
    sim.setDropEvery(0);
    sim.setCorruptCrcEvery(1);
    ASSERT_TRUE(client->exchange(readRequest(1, 1)));
    sim.setCorruptCrcEvery(0);
    sim.setForcedException(4);
    sim.setAnswerAddress(9);
    ASSERT_TRUE(client->exchange(readRequest(1, 1)));
    sim.setForcedException(0);
    sim.setAnswerAddress(std::nullopt);
    // A hold of 20 ms on answer 1 only delays the next answer slightly, and that answer still
    // arrives inside the exchange.
    sim.setHoldBack(std::chrono::milliseconds(20), 1);
    ASSERT_TRUE(client->exchange(readRequest(1, 1)));
    sim.setSilent(true);
    client->send(readRequest(1, 1));
    ASSERT_TRUE(eventually([&] { return sim.faultCounts().silenced == 1; }));
    sim.setSilent(false);
    sim.setCloseTcpEvery(1);
    // With setCloseTcpEvery(1) the answer is still delivered, and the hang-up follows it.
    ASSERT_TRUE(client->exchange(readRequest(1, 1)));
    EXPECT_TRUE(eventually([&] { return sim.faultCounts().hangUps == 1; }));

    const kv840sim::FaultCounts counts = sim.faultCounts();
    EXPECT_EQ(counts.dropped, 1U);
    EXPECT_EQ(counts.corrupted, 1U);
    EXPECT_EQ(counts.exceptions, 1U);
    EXPECT_EQ(counts.readdressed, 1U);
    EXPECT_EQ(counts.heldBack, 1U);
    EXPECT_EQ(counts.silenced, 1U);
    EXPECT_EQ(counts.hangUps, 1U);
}

// The exchange must take at least the 150 ms delay and less than that delay plus the client's
// answer timeout.
TEST_F(SimulatorTcpTest, AnswerDelay) {
    sim.setAnswerDelay(150ms);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client->exchange(readRequest(0, 1)));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 150ms + kAnswerTimeout);
}

// setHoldBack(kHold, 2) holds only the second answer counted from the call. The exchange below is
// answer 1, and the two requests sent together produce answers 2 and 3.
TEST_F(SimulatorTcpTest, HeldBackAnswerKeepsLaterAnswersBehindIt) {
    constexpr auto kHold = 400ms;
    // Which of `count` exchanges in a row took at least the hold-back time.
    const auto heldBack = [&](int count) {
        std::vector<bool> held;
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(client->exchange(readRequest(1, 1)));
            held.push_back(std::chrono::steady_clock::now() - start >= kHold);
        }
        return held;
    };

    sim.setHoldBack(kHold, 2); // only the second answer
    ASSERT_TRUE(client->exchange(readRequest(0, 1)));
    const auto start = std::chrono::steady_clock::now();
    // Sent together: the second request waits for the held first answer.
    client->send(readRequest(1, 1));
    client->send(readRequest(0, 1));
    const auto held = client->receiveAnswer();
    // The first answer arrives at least kHold after the send, so it was the held one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kHold);
    const auto behind = client->receiveAnswer();
    ASSERT_TRUE(held);
    ASSERT_TRUE(behind);
    // Register 1's value 55 arriving first shows that answer 3 waited behind the held answer 2.
    EXPECT_EQ(registersOf(*held), std::vector<uint16_t>{55}) << "answers stay in order";
    EXPECT_EQ(registersOf(*behind), std::vector<uint16_t>{2});
    EXPECT_EQ(heldBack(2), (std::vector<bool>{false, false})) << "held back once only";

    // With the repeat flag set, every second answer is held. Counting restarts at this call, so
    // the pattern begins with an answer that is not held.
    sim.setHoldBack(kHold, 2, true);
    EXPECT_EQ(heldBack(4), (std::vector<bool>{false, true, false, true}));
    sim.setHoldBack(0ms);
    EXPECT_EQ(heldBack(2), (std::vector<bool>{false, false}));
}

// setDistinctRegisters gives register n the value 1000 + n, for example 1086 for register 86.
// Registers 0 and 1 keep 2 and 55.
TEST_F(SimulatorTcpTest, DistinctRegistersDifferPerRegister) {
    sim.setThermalModelRunning(true);
    sim.setDistinctRegisters();
    const auto a = client->exchange(readRequest(2, 10));
    ASSERT_TRUE(a);
    EXPECT_EQ(registersOf(*a),
              (std::vector<uint16_t>{1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011}));
    EXPECT_EQ(readOne(0), 2) << "identification kept";
    EXPECT_EQ(readOne(1), 55);
    EXPECT_EQ(readOne(86), 1086);
    // The model was switched on above, yet register 4 still reads 1004, so distinct values are not
    // overwritten by model steps.
    usleep(300000); // three model periods: the model stays frozen
    EXPECT_EQ(readOne(4), 1004);
}

TEST_F(SimulatorTcpTest, SplitAnswerArrivesInPieces) {
    sim.setSplitMode(kv840sim::SplitMode::ByteByByte);
    const auto a = client->exchange(readRequest(21, 10));
    ASSERT_TRUE(a);
    // 25 bytes is 3 header bytes, plus 10 registers of 2 bytes each, plus 2 CRC bytes.
    EXPECT_EQ(a->size(), 25U);
    EXPECT_EQ(*a, withCrc(Bytes(a->begin(), a->end() - 2)));
    // Pieces are written 1 ms apart; a loaded machine may still merge some.
    EXPECT_GT(client->lastAnswerReads(), 1);
}

TEST_F(SimulatorTcpTest, WireTimeCoversRequestGapAndAnswer) {
    // Each character is 11 bits: 1 start bit, 8 data bits, 1 even-parity bit and 1 stop bit.
    sim.setWireTime(1200, 8, kv840sim::Parity::Even, 1);
    // 8 + 3.5 + 25 characters of 11 bits at 1200 bit/s: about 335 ms.
    const auto expected = kv840sim::exchangeWireTime(8, 25, 1200, 8, kv840sim::Parity::Even, 1);
    // exchangeWireTime counts in microseconds, hence the 1e6 factor. The request is 8 bytes, the
    // gap between frames is 3.5 characters, and the answer is 25 bytes.
    EXPECT_NEAR(static_cast<double>(expected.count()), 36.5 * 11 / 1200 * 1e6, 1.0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client->exchange(readRequest(21, 10)));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, expected);
    EXPECT_LT(took, expected + kAnswerTimeout);
}

// closeTcpConnection drops the current client. Later, a second connection made while a first is
// open causes the first to be closed by the simulator.
TEST_F(SimulatorTcpTest, CloseConnectionAndReplacement) {
    ASSERT_TRUE(client->exchange(readRequest(0, 1))); // accepted by now
    sim.closeTcpConnection();
    EXPECT_TRUE(client->closedByPeer());

    TcpClient first(sim.tcpPort());
    ASSERT_TRUE(first.exchange(readRequest(0, 1)));
    TcpClient second(sim.tcpPort());
    ASSERT_TRUE(second.exchange(readRequest(0, 1)));
    EXPECT_TRUE(first.closedByPeer()) << "a new connection replaces the old one";
}

// Requests are counted from setCloseTcpEvery(2): the connection closes after answering request 2,
// and the next connection closes after answering request 4.
TEST_F(SimulatorTcpTest, CloseEveryNthRequestAnswersFirst) {
    sim.setCloseTcpEvery(2);
    ASSERT_TRUE(client->exchange(readRequest(0, 1)));
    EXPECT_TRUE(client->exchange(readRequest(1, 1))) << "the answer comes before the close";
    EXPECT_TRUE(client->closedByPeer());
    TcpClient next(sim.tcpPort());
    EXPECT_TRUE(next.exchange(readRequest(0, 1)));
    EXPECT_TRUE(next.exchange(readRequest(0, 1)));
    EXPECT_TRUE(next.closedByPeer());
}

// sendRaw puts the bytes on the link as given, with no frame or CRC added.
TEST_F(SimulatorTcpTest, SendRawReachesTheClient) {
    ASSERT_TRUE(client->exchange(readRequest(0, 1))); // the connection is accepted by now
    sim.sendRaw({0xDE, 0xAD});
    EXPECT_EQ(client->receiveFor(kQuietTime), (Bytes{0xDE, 0xAD}));
}

// Fault index 1 sets fault bit 3 and puts the short marker -999 into register 5. Index 2 sets bit
// 8 and puts the break marker 999 into register 6.
TEST_F(SimulatorTcpTest, SensorFaultOverTheLink) {
    sim.setSensorFault(1, kv840sim::SensorFault::Short);
    sim.setSensorFault(2, kv840sim::SensorFault::Break);
    const auto a = client->exchange(readRequest(3, 5));
    ASSERT_TRUE(a);
    const auto regs = registersOf(*a);
    EXPECT_EQ(regs[0], (1 << 3) | (1 << 8));
    EXPECT_EQ(static_cast<int16_t>(regs[2]), -999);
    EXPECT_EQ(static_cast<int16_t>(regs[3]), 999);
    sim.setSensorFault(1, kv840sim::SensorFault::None);
    sim.setSensorFault(2, kv840sim::SensorFault::None);
    // Once both faults are cleared, the fault register returns to 0.
    EXPECT_EQ(readOne(3), 0);
}

// stepModel(100) runs 100 model steps on the spot, so the temperature moves even though the model
// clock is stopped.
TEST_F(SimulatorTcpTest, SteppedModelHeatsTowardSetpoint) {
    sim.setReg(32, 45); // SP.1
    const int before = static_cast<int16_t>(readOne(4));
    sim.stepModel(100);
    const int after = static_cast<int16_t>(readOne(4));
    EXPECT_GT(after, before + 5);
    EXPECT_LE(after, 45 + 2);
    // Bit 0x2 of register 2 is the first channel's relay.
    EXPECT_TRUE(readOne(2) & 0x2) << "relay of channel 1 on while heating";
}

// The model runs by default, so setpoint 150 must drive register 4 to at least 25 within 20 s.
// After it is stopped, register 4 must hold still.
TEST(SimulatorModelClockTest, RunningModelMovesFrozenDoesNot) {
    Simulator sim;
    sim.setReg(32, 150);
    ASSERT_TRUE(eventually([&] { return static_cast<int16_t>(sim.reg(4)) >= 25; }, 20s));
    sim.setThermalModelRunning(false);
    // The 150 ms pause lets a step that was already running finish before the frozen value is
    // taken.
    usleep(150000); // let a step that had begun finish
    const uint16_t frozen = sim.reg(4);
    usleep(300000);
    EXPECT_EQ(sim.reg(4), frozen);
}

// Each UDP client gets the answer to its own request. In split modes one answer comes as several
// datagrams, and sendRaw goes to the peer that sent last.
TEST(SimulatorUdpTest, AnswersTheSenderAndSplitsDatagrams) {
    Simulator sim;
    sim.setThermalModelRunning(false);
    ASSERT_TRUE(sim.startUdp()) << sim.lastError();
    UdpClient a(sim.udpPort());
    UdpClient b(sim.udpPort());
    EXPECT_EQ(a.exchange(readRequest(1, 1)), withCrc({0x01, 0x03, 0x02, 0x00, 0x37}));
    EXPECT_EQ(b.exchange(readRequest(0, 1)), withCrc({0x01, 0x03, 0x02, 0x00, 0x02}));

    // A datagram is a frame: another function's request of any length gets exception 1.
    EXPECT_EQ(a.exchange(withCrc({0x01, 0x10, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x05})),
              withCrc({0x01, 0x90, 0x01}));

    sim.setSplitMode(kv840sim::SplitMode::Halves);
    a.send(readRequest(0, 2));
    const auto halves = a.receiveAnswer();
    ASSERT_EQ(halves.size(), 2U);
    // Nine bytes is 3 header bytes, 2 registers of 2 bytes each, and 2 CRC bytes.
    EXPECT_EQ(halves[0].size() + halves[1].size(), 9U);

    sim.setSplitMode(kv840sim::SplitMode::ByteByByte);
    a.send(readRequest(0, 2));
    // Byte-by-byte splitting sends each of the nine bytes as its own datagram.
    EXPECT_EQ(a.receiveAnswer().size(), 9U);

    sim.setSplitMode(kv840sim::SplitMode::None);
    b.exchange(readRequest(0, 1)); // b is now the last peer
    sim.sendRaw({0x42});
    EXPECT_EQ(b.receiveDatagram(), Bytes{0x42});
    EXPECT_FALSE(a.receiveDatagram(kQuietTime));
}

// Behind a converter the device answers whoever the converter serves now:
// an answer held back while the master reconnected reaches the new
// connection (TCP) or the latest sender (UDP). Directly, it goes to the peer
// that asked, and so nowhere once that peer is gone.
class HeldAnswerAfterReconnect : public ::testing::TestWithParam<bool> {
protected:
    // The parameter chooses converter mode (true) or direct mode. setHoldBack(kHold, 1) without
    // the repeat flag holds only the first answer.
    void SetUp() override {
        sim.setThermalModelRunning(false);
        sim.setConverterMode(GetParam());
        sim.setHoldBack(kHold, 1);
    }
    static constexpr auto kHold = 400ms;
    Simulator sim;
};

// The old client sends a read of register 1 and closes when its scope ends, while that answer is
// still held. Only in converter mode does the held 55 reach the new connection.
TEST_P(HeldAnswerAfterReconnect, ReachesTheNewTcpClientOnlyThroughAConverter) {
    const bool converter = GetParam();
    ASSERT_TRUE(sim.startTcp()) << sim.lastError();
    {
        TcpClient old(sim.tcpPort());
        ASSERT_TRUE(old.send(readRequest(1, 1)));
        // Waiting until the frame is counted ensures the held answer exists before the old
        // connection closes.
        ASSERT_TRUE(eventually([&] { return sim.framesReceived() == 1; }));
    }
    TcpClient now(sim.tcpPort());
    ASSERT_TRUE(now.isOpen());
    // The wait of four times kHold (1600 ms) gives the 400 ms hold plenty of margin.
    const auto late = now.receiveAnswer(kHold * 4);
    EXPECT_EQ(late.has_value(), converter);
    if (late) {
        EXPECT_EQ(registersOf(*late), std::vector<uint16_t>{55});
    }
    // Either way the new client is served, after the held answer.
    const auto own = now.exchange(readRequest(0, 1));
    ASSERT_TRUE(own);
    EXPECT_EQ(registersOf(*own), std::vector<uint16_t>{2});
}

// The old client's request is held. In converter mode both answers go to the latest sender, held
// one first. In direct mode the held answer goes back to old.
TEST_P(HeldAnswerAfterReconnect, GoesToTheLatestUdpSenderOnlyThroughAConverter) {
    const bool converter = GetParam();
    ASSERT_TRUE(sim.startUdp()) << sim.lastError();
    UdpClient old(sim.udpPort());
    UdpClient now(sim.udpPort());
    ASSERT_TRUE(old.send(readRequest(1, 1)));
    ASSERT_TRUE(eventually([&] { return sim.framesReceived() == 1; }));
    ASSERT_TRUE(now.send(readRequest(0, 1)));
    // In order: the held answer first, then the new sender's own.
    std::vector<std::vector<uint16_t>> atNow;
    for (int i = 0; i < 2; ++i) {
        // In direct mode the second wait runs out after 1600 ms. By then the held answer has long
        // reached old, so the short check below finds it.
        if (const auto d = now.receiveDatagram(kHold * 4)) {
            atNow.push_back(registersOf(*d));
        }
    }
    if (converter) {
        EXPECT_EQ(atNow, (std::vector<std::vector<uint16_t>>{{55}, {2}}));
        EXPECT_FALSE(old.receiveDatagram(kQuietTime));
    } else {
        EXPECT_EQ(atNow, (std::vector<std::vector<uint16_t>>{{2}}));
        const auto atOld = old.receiveDatagram(kQuietTime);
        ASSERT_TRUE(atOld);
        EXPECT_EQ(registersOf(*atOld), std::vector<uint16_t>{55});
    }
}

// Names the two instances Converter and Direct after the boolean parameter.
INSTANTIATE_TEST_SUITE_P(Modes, HeldAnswerAfterReconnect, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Converter" : "Direct"; });

class SimulatorPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name make the link path unique per test and per run, so
        // concurrent runs do not meet on the same link.
        link = ::testing::TempDir() + "kv840-sim-pty-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        sim.setThermalModelRunning(false);
        ASSERT_TRUE(sim.startPty(link)) << sim.lastError();
    }
    std::string link;
    Simulator sim;
};

// readlink does not add a terminating NUL, so the buffer starts zeroed and at most size-1 bytes
// are read. Two rounds check that the port can be closed and opened again.
TEST_F(SimulatorPtyTest, ServesThroughTheLinkAcrossReopen) {
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.ptySlavePath());
    for (int round = 0; round < 2; ++round) {
        PtyClient port(link);
        ASSERT_TRUE(port.isOpen());
        // The two noise bytes come before a valid request, which must still be found and answered.
        port.send({0x00, 0xFF}); // line noise before the request
        const auto a = port.exchange(readRequest(0, 2));
        ASSERT_TRUE(a) << "round " << round;
        EXPECT_EQ(registersOf(*a), (std::vector<uint16_t>{2, 55}));
        const Bytes write = writeRequest(0x0D, 0x0A); // CR/LF bytes pass untouched
        // Writing register 13 is answered with exception code 2.
        EXPECT_EQ(port.exchange(write), withCrc({0x01, 0x86, 0x02}));
    }
}

// Once the port is open, sendRaw's bytes arrive unchanged. After stop, the link path no longer
// exists.
TEST_F(SimulatorPtyTest, SendRawAndStopRemovesLink) {
    PtyClient port(link);
    ASSERT_TRUE(port.isOpen());
    sim.sendRaw({0x11, 0x22, 0x33});
    EXPECT_EQ(port.receiveFor(kQuietTime), (Bytes{0x11, 0x22, 0x33}));
    sim.stop();
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
}

// A host name is refused and lastError is set. A port already in use fails too. startPty leaves a
// regular file at the link path untouched.
TEST(SimulatorStartTest, FailuresAreReported) {
    Simulator sim;
    EXPECT_FALSE(sim.startTcp("localhost", 0)) << "dotted IPv4 only";
    EXPECT_FALSE(sim.lastError().empty());
    ASSERT_TRUE(sim.startTcp());
    Simulator other;
    EXPECT_FALSE(other.startTcp("127.0.0.1", sim.tcpPort())) << "port in use";

    const std::string regular = ::testing::TempDir() + "kv840-sim-regular-file";
    FILE* f = std::fopen(regular.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(sim.startPty(regular)) << "never replaces a file that is not a link";
    EXPECT_EQ(::access(regular.c_str(), F_OK), 0);
    ::unlink(regular.c_str());

    sim.stop();
    // After stop, tcpPort reads 0, and a new start succeeds.
    EXPECT_EQ(sim.tcpPort(), 0);
    EXPECT_TRUE(sim.startTcp()) << "can start again after stop";
}

} // namespace
