// kv840sim: a simulated KV-840 four-channel temperature relay, answering as a
// Modbus RTU slave (functions 03 and 06) over loopback TCP, UDP and a
// pseudo-terminal. Tests start it in-process; the kv840-sim program wraps it.
// Several devices on one line: kv840sim/bus.h.
//
// Every transport carries plain RTU frames with their CRC (no MBAP header).
// On TCP and the pty, requests are found in the byte stream by their CRC: the
// simulator takes 8 bytes whose CRC matches and drops one byte at a time when it
// does not, so garbage on the line never wedges it. On UDP each datagram is one
// frame.
//
// Register map (raw 16-bit values as the device keeps them):
//   0      device id (2)                 read-only
//   1      firmware version (55)         read-only
//   2      relay word, bit n = channel n (1..4)                    read-only
//   3      sensor fault word: bit n+1 short circuit, bit n+5 breakage of channel n
//   4..7   temperature of channels 1..4, whole degrees, signed; a short-circuited
//          sensor reads -999, a broken one 999                     read-only
//   8..11  load outputs of channels 1..4: relay 0/1 or PID power 0..100 %;
//          writable (0..100) only while rS.A (register 27) is 2
//   12..20 not part of the map
//   21..86 the 66 device parameters with their factory defaults and ranges;
//          23..26 (PAS, rES, tSt, uEr) are read-only over the link.
// Exceptions: 1 for any function but 03 and 06; 2 for a register outside the
// map (or a read touching one) and for a write to a read-only register; 3 for a
// read count outside 1..125, a value outside the parameter's range, and a load
// output written while remote load control is off. Refused writes store nothing.
// Frames for another address and frames with a bad CRC get no answer.
//
// Thread safety: every member function may be called from any thread while the
// transports run; device state is kept under one mutex, counters are atomics.
#ifndef KV840SIM_SIMULATOR_H
#define KV840SIM_SIMULATOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv840sim {

struct SceneScript; // sim/src/scenario.h

enum class SensorFault { None, Short, Break };
// How answers are sent: whole, one byte per write/datagram, or in two pieces.
enum class SplitMode { None, ByteByByte, Halves };
enum class Parity { None, Odd, Even };

// How often each injected fault has struck since the simulator was made, so a
// long run can say what it went through.
struct FaultCounts {
    uint64_t dropped = 0;     // requests left unanswered by setDropEvery
    uint64_t silenced = 0;    // requests left unanswered while silent
    uint64_t corrupted = 0;   // answers sent with a broken CRC
    uint64_t heldBack = 0;    // answers held back by setHoldBack
    uint64_t exceptions = 0;  // forced exception answers
    uint64_t readdressed = 0; // answers sent as another device
    uint64_t hangUps = 0;     // TCP connections dropped by setCloseTcpEvery
};

// Time that `characters` take on a serial line: each character is a start bit,
// the data bits, a parity bit unless Parity::None, and the stop bits. Zero when
// baud is 0.
std::chrono::microseconds serialCharactersTime(double characters, unsigned baud, unsigned dataBits,
                                               Parity parity, unsigned stopBits);

// The wire delay the simulator adds to an exchange when wire time is on:
// the request, the 3.5-character silence that ends an RTU frame, and the answer.
// Over TCP, UDP or a pty the request arrives at once, while a master on a real
// line waits for all three before it has its answer; counting only the answer
// would make rates measured through the simulator look better than the line.
std::chrono::microseconds exchangeWireTime(std::size_t requestBytes, std::size_t answerBytes,
                                           unsigned baud, unsigned dataBits, Parity parity,
                                           unsigned stopBits);

class Simulator {
public:
    // Device address 1, id 2, firmware 55, factory parameter values, thermal
    // model running on its own 10 steps/s clock.
    Simulator();
    // Stops every transport and thread.
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Transports; port 0 picks a free port. false on failure (see lastError()).
    // All may run at once; each transport can be started once until stop().
    bool startTcp(const std::string& host = "127.0.0.1", uint16_t port = 0);
    bool startUdp(const std::string& host = "127.0.0.1", uint16_t port = 0);
    // Opens a pseudo-terminal in raw mode and links linkPath to its slave side
    // (an existing symlink there is replaced; any other file is left alone and
    // the call fails). stop() removes the link.
    bool startPty(const std::string& linkPath);
    // For TCP and UDP transports started afterwards: answer as a device behind
    // a transparent RS-485 to Ethernet converter. Requests queue for the
    // device, which answers them in order on a thread of its own, and each
    // answer goes to the TCP client connected at the moment it is sent, or to
    // the latest UDP sender, not to the peer that sent its request. An answer
    // held back past the client's reconnect then reaches the new connection.
    void setConverterMode(bool on);
    uint16_t tcpPort() const;
    uint16_t udpPort() const;
    std::string ptySlavePath() const;
    // Stops the transports (the thermal model keeps running). Idempotent.
    void stop();
    std::string lastError() const;

    // Device state (thread-safe)
    void setAddress(uint8_t address); // also shown in rS.n (register 28)
    uint8_t address() const;
    void setDeviceId(uint16_t id);               // register 0
    void setFirmware(uint16_t fw);               // registers 1 and 26 (uEr)
    uint16_t reg(uint16_t index) const;          // 0 outside the map
    void setReg(uint16_t index, uint16_t value); // test back door, bypasses range checks
    void setSensorFault(int channel /*0..3*/, SensorFault fault);
    SensorFault sensorFault(int channel) const;
    // Freeze the model for deterministic tests; the registers then keep their values.
    void setThermalModelRunning(bool on);
    // Freezes the model and gives every register from 2 on a value of its own
    // (1000 + the register number), so that an answer paired with the wrong
    // request shows at once. Registers 0 and 1 keep the identification.
    void setDistinctRegisters();
    // Advance the model by `steps` steps of 100 ms, whether it runs or not.
    void stepModel(unsigned steps = 1);
    // Plays `script` from the next model step on (in model time, so also through
    // stepModel), in place of any script played before; an empty one stops it.
    void playScene(const SceneScript& script);

    // Fault injection (0 / None / nullopt = off). Each "every n-th" count
    // starts again when its setter is called.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Holds back the nth answer from now (1 = the next one) by `delay`, on top
    // of any other delay; with `repeat`, every nth answer. The requests behind
    // it wait, as on a device that answers in order. delay 0 = off.
    void setHoldBack(std::chrono::milliseconds delay, unsigned nth = 1, bool repeat = false);
    void setDropEvery(unsigned n); // no answer to every n-th request
    void setCorruptCrcEvery(unsigned n);
    void setAnswerAddress(std::optional<uint8_t> address); // answer as another device
    void setSplitMode(SplitMode mode);
    void setForcedException(uint8_t code); // answer every request with this exception
    void setSilent(bool silent);           // stop answering altogether (link loss)
    void closeTcpConnection();             // drop the current TCP client
    // Drop the TCP client after every n-th request (answered first, unless dropped).
    void setCloseTcpEvery(unsigned n);
    // baud 0 = off. See exchangeWireTime() for what is counted.
    void setWireTime(unsigned baud, unsigned dataBits, Parity parity, unsigned stopBits);
    // Unsolicited bytes to the current TCP client, the last UDP peer and the pty.
    void sendRaw(const std::vector<uint8_t>& bytes);
    // Log every request and answer to stderr.
    void setVerbose(bool on);

    // Counters
    uint64_t requestsAnswered() const; // valid frames for our address that got an answer
    uint64_t framesReceived() const;   // valid frames for our address, answered or not
    FaultCounts faultCounts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv840sim

#endif
