// Minimal Modbus RTU masters for the simulator's tests: raw bytes over TCP,
// UDP or a pty, no framing logic beyond knowing when an answer is complete.
#ifndef KV840SIM_TESTS_RAW_CLIENT_H
#define KV840SIM_TESTS_RAW_CLIENT_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Long enough for a loaded 2-core machine running a sanitizer build.
constexpr std::chrono::milliseconds kAnswerTimeout = 3s;
// How long a test listens to be sure that nothing comes.
constexpr std::chrono::milliseconds kQuietTime = 300ms;

Bytes withCrc(Bytes frame);
Bytes readRequest(uint16_t first, uint16_t count, uint8_t address = 1);
Bytes writeRequest(uint16_t reg, uint16_t value, uint8_t address = 1);
// Length of the answer that starts `bytes`, or 0 when more bytes are needed to know.
std::size_t answerLength(const Bytes& bytes);
// Register values of a read answer (no checks beyond the length).
std::vector<uint16_t> registersOf(const Bytes& answer);

// A byte-stream peer (TCP client or pty user).
class StreamClient {
public:
    virtual ~StreamClient();
    bool send(const Bytes& bytes);
    // Collects one complete answer; nullopt on time-out or end of stream.
    std::optional<Bytes> receiveAnswer(std::chrono::milliseconds timeout = kAnswerTimeout);
    // Whatever arrives within `time` (for checking that nothing does).
    Bytes receiveFor(std::chrono::milliseconds time);
    // Number of read() calls that returned data while collecting the last answer.
    int lastAnswerReads() const { return reads_; }
    std::optional<Bytes> exchange(const Bytes& request,
                                  std::chrono::milliseconds timeout = kAnswerTimeout);
    // true once the peer has closed the stream (read returns 0).
    bool closedByPeer(std::chrono::milliseconds timeout = kAnswerTimeout);
    bool isOpen() const { return fd_ >= 0; }

protected:
    int fd_ = -1;

private:
    Bytes pending_;
    int reads_ = 0;
};

class TcpClient : public StreamClient {
public:
    explicit TcpClient(uint16_t port);
};

class PtyClient : public StreamClient {
public:
    explicit PtyClient(const std::string& path); // opens and sets raw mode
};

class UdpClient {
public:
    explicit UdpClient(uint16_t port);
    ~UdpClient();
    bool send(const Bytes& bytes);
    // Datagrams received until one answer is complete (or time-out: empty).
    std::vector<Bytes> receiveAnswer(std::chrono::milliseconds timeout = kAnswerTimeout);
    std::optional<Bytes> exchange(const Bytes& request);
    std::optional<Bytes> receiveDatagram(std::chrono::milliseconds timeout = kAnswerTimeout);

private:
    int fd_ = -1;
    uint16_t port_;
};

// Polls `condition` until true or the time-out.
template <class F>
bool eventually(F condition, std::chrono::milliseconds timeout = kAnswerTimeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace simtest

#endif
