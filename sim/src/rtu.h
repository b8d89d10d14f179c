// Modbus RTU framing of the simulator: CRC, the request finder for byte
// streams and answer builders. Its own code on purpose: it shares nothing with
// the panel's I/O library, so a framing fault there is not mirrored here.
#ifndef KV840SIM_RTU_H
#define KV840SIM_RTU_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv840sim::rtu {

using Frame = std::vector<uint8_t>;

// CRC-16/MODBUS (preset 0xFFFF, reflected polynomial 0xA001, no final XOR).
uint16_t crc16(const uint8_t* data, std::size_t size);
// Appends the CRC, low byte first.
void appendCrc(Frame& frame);
// True when the frame's last two bytes are the CRC of the rest.
bool crcValid(const uint8_t* data, std::size_t size);

// Every request this device understands (03, 06) and every other fixed-size
// request (01..06) is 8 bytes on the wire.
constexpr std::size_t kRequestSize = 8;

// Finds requests in a byte stream (TCP, pty). Bytes are accumulated; whenever
// 8 bytes with a valid CRC lead the buffer they form a request, and when the
// CRC does not match the first byte is dropped, so noise or a half frame before
// a request costs that request nothing and the buffer never grows without bound.
class StreamFramer {
public:
    void feed(const uint8_t* data, std::size_t size);
    // The next complete request, or nullopt when more bytes are needed.
    std::optional<Frame> next();
    void clear() { buffer_.clear(); }
    std::size_t pending() const { return buffer_.size(); }
    // Bytes dropped while resynchronising since construction.
    std::size_t dropped() const { return dropped_; }

private:
    std::vector<uint8_t> buffer_;
    std::size_t dropped_ = 0;
};

// address, function | 0x80, code, CRC.
Frame exceptionAnswer(uint8_t address, uint8_t function, uint8_t code);
// Rewrites byte 0 and the CRC: the answer then comes from another device.
void readdress(Frame& frame, uint8_t address);

} // namespace kv840sim::rtu

#endif
