// Modbus RTU frames of functions 03 and 06 and the check of the device's answer.
// Pure functions: no I/O, no library state, so tests call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumio {

inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
inline constexpr std::size_t kRequestLength = 8;

// CRC-16/MODBUS (preset 0xFFFF, reflected polynomial 0xA001, no final XOR),
// computed bit by bit. Sent low byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// Writes the 8-byte request into `frame`: address (low 8 bits), function,
// register high/low, count or value high/low, CRC low/high. Bits above 15 of
// `reg` and `countOrValue` are dropped, so a negative value passed through as
// its 32-bit pattern goes out as its 16-bit two's complement. Returns 8.
std::size_t BuildRequest(std::uint8_t function, std::uint32_t address, std::uint32_t reg,
                         std::uint32_t countOrValue, std::span<std::uint8_t, kRequestLength> frame);

// What a request waits for.
struct ExpectedAnswer {
    std::uint32_t address = 0;             // the caller's address argument, all 32 bits
    std::uint8_t function = 0;             // 0x03 or 0x06
    const std::uint8_t* request = nullptr; // the frame that was sent (write echo check)
    std::uint8_t* destination = nullptr;   // read: where the data bytes go
    std::uint32_t destinationSize = 0;     // read: room at destination
};

// Checks the bytes collected since the request was sent (from offset 0).
// nullopt: incomplete, keep collecting. Otherwise the request's result: data
// byte count (read), 1 (write) or a negative LUM_ERR_* code. The order of the
// checks is significant: address, function/length, completeness, CRC,
// exception, payload. An exception answer stores its code in `deviceError`;
// nothing else touches it.
std::optional<int> CheckAnswer(std::span<const std::uint8_t> received,
                               const ExpectedAnswer& expected, std::uint32_t& deviceError);

// The length of the complete answer frame that CheckAnswer judged with
// `result`; 0 when the result does not tell (an answer that was not
// understood, or a read too long for the caller's buffer).
std::size_t JudgedAnswerLength(const ExpectedAnswer& expected, int result);

} // namespace lumio
