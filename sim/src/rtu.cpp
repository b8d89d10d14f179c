/*
 * Computes the Modbus CRC and uses it both to seal outgoing frames and to find 8-byte requests in
 * a byte stream. StreamFramer keeps every fed byte, and next() slides an 8-byte window forward one
 * byte at a time until a window's CRC checks; the bytes skipped before it are discarded and added
 * to dropped_. exceptionAnswer and readdress finish by appending a freshly computed CRC.
 */
#include "rtu.h"

namespace kv840sim::rtu {

uint16_t crc16(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte is XORed into the low end; each of its 8 bits then shifts the register right,
        // XORing in the reflected polynomial whenever the bit shifted out was 1.
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & 1U) != 0;
            crc = static_cast<uint16_t>(crc >> 1);
            if (carry) {
                crc ^= 0xA001;
            }
        }
    }
    return crc;
}

void appendCrc(Frame& frame) {
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

bool crcValid(const uint8_t* data, std::size_t size) {
    // Anything under 4 bytes has no room for an address, a function and a CRC, so it is rejected
    // without being checked.
    if (size < 4) {
        return false;
    }
    const uint16_t crc = crc16(data, size - 2);
    return data[size - 2] == (crc & 0xFF) && data[size - 1] == (crc >> 8);
}

void StreamFramer::feed(const uint8_t* data, std::size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<Frame> StreamFramer::next() {
    std::size_t skip = 0;
    // The loop stops while fewer than 8 bytes remain past skip, so the subtraction never wraps.
    // For example, two noise bytes and then a request fail at skip 0 and 1 and match at 2; the
    // erase then removes all 10 bytes and dropped_ grows by 2.
    while (buffer_.size() - skip >= kRequestSize) {
        if (crcValid(buffer_.data() + skip, kRequestSize)) {
            Frame frame(buffer_.begin() + static_cast<std::ptrdiff_t>(skip),
                        buffer_.begin() + static_cast<std::ptrdiff_t>(skip + kRequestSize));
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(skip + kRequestSize));
            dropped_ += skip;
            return frame;
        }
        ++skip;
    }
    // The last 7 or fewer bytes are kept because they may begin a request that is still arriving.
    // For example, 12 unmatched bytes test windows 0..4, drop 5 and keep 7.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(skip));
    dropped_ += skip;
    return std::nullopt;
}

Frame exceptionAnswer(uint8_t address, uint8_t function, uint8_t code) {
    Frame frame{address, static_cast<uint8_t>(function | 0x80), code};
    appendCrc(frame);
    return frame;
}

void readdress(Frame& frame, uint8_t address) {
    if (frame.size() < 3) {
        return;
    }
    frame[0] = address;
    // The old CRC is removed before the new one is appended. Frames under 3 bytes are returned
    // unchanged.
    frame.resize(frame.size() - 2);
    appendCrc(frame);
}

} // namespace kv840sim::rtu
