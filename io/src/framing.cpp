/*
 * Builds Modbus RTU request frames and judges received bytes against the request they answer.
 * BuildRequest lays out an 8-byte frame with a Crc16 checksum; CheckAnswer is run on a buffer that
 * may still be growing and returns nothing until it can decide, then a byte count, 1 or a LUM_*
 * code; JudgedAnswerLength tells afterwards how many bytes that decision was based on.
 */
#include "framing.h"

#include "lum_io.h"

#include <cstring>

namespace lumio {

// Modbus CRC-16: starts at 0xFFFF and shifts each byte in low bit first with the reflected
// polynomial 0xA001.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & 1U) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            if (carry) {
                crc ^= 0xA001;
            }
        }
    }
    return crc;
}

std::size_t BuildRequest(std::uint8_t function, std::uint32_t address, std::uint32_t reg,
                         std::uint32_t countOrValue,
                         std::span<std::uint8_t, kRequestLength> frame) {
    frame[0] = static_cast<std::uint8_t>(address & 0xFF);
    frame[1] = function;
    frame[2] = static_cast<std::uint8_t>((reg >> 8) & 0xFF);
    frame[3] = static_cast<std::uint8_t>(reg & 0xFF);
    frame[4] = static_cast<std::uint8_t>((countOrValue >> 8) & 0xFF);
    frame[5] = static_cast<std::uint8_t>(countOrValue & 0xFF);
    const std::uint16_t crc = Crc16(frame.first<6>());
    // The CRC goes low byte first, unlike the big-endian register and value fields.
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return kRequestLength;
}

std::optional<int> CheckAnswer(std::span<const std::uint8_t> received,
                               const ExpectedAnswer& expected, std::uint32_t& deviceError) {
    const std::size_t fill = received.size();
    // With fewer than 3 bytes neither the address, the function nor a read's byte count is known
    // yet.
    if (fill < 3) {
        return std::nullopt;
    }
    // Compared as 32-bit numbers on purpose: an address argument above 255 was
    // sent as its low byte, but no answer can ever match it.
    if (static_cast<std::uint32_t>(received[0]) != expected.address) {
        return LUM_ERR_ADDRESS;
    }

    const std::uint8_t function = received[1];
    const bool exception = (function & 0x80) != 0;
    std::size_t length = 0;
    // Expected lengths: an exception is 5 bytes, a write echo 8, and a read is its byte count plus
    // 5, e.g. count 4 gives 1+1+1+4+2 = 9.
    if (exception) {
        length = 5;
    } else if (function == expected.function && function == kReadHoldingRegisters) {
        length = static_cast<std::size_t>(received[2]) + 5;
    } else if (function == expected.function && function == kWriteSingleRegister) {
        length = 8;
    } else {
        // A function that is neither the one asked for nor an exception is rejected without
        // waiting for more bytes.
        return LUM_ERR_ADDRESS;
    }

    if (fill < length) {
        return std::nullopt;
    }
    const std::uint16_t crc = Crc16(received.first(length - 2));
    const std::uint16_t sent =
        static_cast<std::uint16_t>(received[length - 2] | (received[length - 1] << 8));
    if (crc != sent) {
        return LUM_ERR_CRC;
    }

    if (exception) {
        deviceError = received[2];
        return LUM_ERR_EXCEPTION;
    }

    if (expected.function == kReadHoldingRegisters) {
        // The byte count is deliberately not compared with the register count
        // asked for: the caller gets what the device sent.
        const std::uint32_t count = received[2];
        // A larger answer than the caller's buffer gives -7 and copies nothing.
        if (count > expected.destinationSize) {
            return LUM_ERR_TOO_LONG;
        }
        if (count > 0) {
            std::memcpy(expected.destination, received.data() + 3, count);
        }
        return static_cast<int>(count);
    }

    // The register and value bytes 2..5 of the echo must match the request byte for byte.
    return std::memcmp(received.data() + 2, expected.request + 2, 4) == 0 ? 1 : LUM_ERR_ECHO;
}

// Returns 0 for every other result, such as -104, -105 or -7, where no answer was accepted as
// such.
std::size_t JudgedAnswerLength(const ExpectedAnswer& expected, int result) {
    if (result == LUM_ERR_EXCEPTION) {
        return 5;
    }
    if (expected.function == kWriteSingleRegister && (result == 1 || result == LUM_ERR_ECHO)) {
        return 8;
    }
    if (expected.function == kReadHoldingRegisters && result >= 0) {
        return static_cast<std::size_t>(result) + 5;
    }
    return 0;
}

} // namespace lumio
