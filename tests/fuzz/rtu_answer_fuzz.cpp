// Any bytes as the device's answer to a read of N registers and to a write.
//
// Input: N, the device address, register high/low, value high/low, a flag
// byte, then the answer. Random bytes almost never end in the right CRC, so
// with bit 0 of the flags the CRC is put right for the length the answer
// claims, and the checks behind the CRC get their share of inputs. The answer is handed to the
// check one byte more at a time, the way the receive side collects it, until the check gives a
// result; the result is then held against the bytes it was given.
#include "framing.h"
#include "lum_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

using lumio::CheckAnswer;
using lumio::Crc16;
using lumio::ExpectedAnswer;
using lumio::kReadHoldingRegisters;
using lumio::kRequestLength;
using lumio::kWriteSingleRegister;

constexpr std::size_t kHeader = 7;
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::uint32_t kNoDeviceError = 0xDEADBEEF;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Outcome {
    std::optional<int> result;
    std::size_t fill = 0; // bytes seen when the check gave its result
};

Outcome collect(std::span<const std::uint8_t> answer, const ExpectedAnswer& expected,
                std::uint32_t& deviceError) {
    for (std::size_t fill = 0; fill <= answer.size(); ++fill) {
        const std::optional<int> result = CheckAnswer(answer.first(fill), expected, deviceError);
        if (result) {
            return {result, fill};
        }
    }
    return {std::nullopt, answer.size()};
}

// The answer with the CRC written where the frame it claims to be ends, when
// it is that long.
std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> answer, std::uint8_t function) {
    if (answer.size() < 3) {
        return answer;
    }
    std::size_t length = 8;
    if ((answer[1] & 0x80) != 0) {
        length = 5;
    } else if (function == kReadHoldingRegisters) {
        length = static_cast<std::size_t>(answer[2]) + 5;
    }
    if (answer.size() >= length) {
        const std::uint16_t crc = Crc16(std::span(answer).first(length - 2));
        answer[length - 2] = static_cast<std::uint8_t>(crc & 0xFF);
        answer[length - 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    return answer;
}

bool crcHolds(std::span<const std::uint8_t> frame) {
    if (frame.size() < 3) {
        return false;
    }
    const std::uint16_t crc = Crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// What every result must satisfy, read or write alike.
void checkCommon(std::span<const std::uint8_t> seen, std::optional<int> result,
                 std::uint32_t address, std::uint32_t deviceError) {
    if (!result) {
        require(deviceError == kNoDeviceError);
        return;
    }
    require(seen.size() >= 3);
    if (*result == LUM_ERR_EXCEPTION) {
        require(seen.size() == 5 && crcHolds(seen) && (seen[1] & 0x80) != 0);
        require(seen[0] == address && deviceError == seen[2]);
    } else {
        require(deviceError == kNoDeviceError);
    }
    if (*result == LUM_ERR_CRC) {
        require(!crcHolds(seen));
    }
}

void checkRead(std::uint32_t registers, std::uint32_t address,
               std::span<const std::uint8_t> answer) {
    // Exactly the room the caller has, on the heap, so that any write past it is caught.
    const std::uint32_t room = registers * 2;
    std::vector<std::uint8_t> destination(room + 1, kUntouched);
    ExpectedAnswer expected;
    expected.address = address;
    expected.function = kReadHoldingRegisters;
    expected.destination = room == 0 ? nullptr : destination.data();
    expected.destinationSize = room;
    std::uint32_t deviceError = kNoDeviceError;

    const Outcome outcome = collect(answer, expected, deviceError);
    const auto seen = answer.first(outcome.fill);
    checkCommon(seen, outcome.result, address, deviceError);

    std::size_t written = 0;
    if (outcome.result && *outcome.result >= 0) {
        const auto count = static_cast<std::size_t>(*outcome.result);
        require(seen[0] == address && seen[1] == kReadHoldingRegisters && seen[2] == count);
        require(seen.size() == count + 5 && crcHolds(seen));
        require(count <= room);
        require(count == 0 || std::memcmp(destination.data(), seen.data() + 3, count) == 0);
        written = count;
    }
    for (std::size_t i = written; i < destination.size(); ++i) {
        require(destination[i] == kUntouched);
    }
}

void checkWrite(std::uint32_t address, std::uint16_t reg, std::uint16_t value,
                std::span<const std::uint8_t> answer) {
    std::array<std::uint8_t, kRequestLength> request{};
    lumio::BuildRequest(kWriteSingleRegister, address, reg, value, request);
    ExpectedAnswer expected;
    expected.address = address;
    expected.function = kWriteSingleRegister;
    expected.request = request.data();
    std::uint32_t deviceError = kNoDeviceError;

    const Outcome outcome = collect(answer, expected, deviceError);
    const auto seen = answer.first(outcome.fill);
    checkCommon(seen, outcome.result, address, deviceError);
    if (outcome.result && *outcome.result >= 0) {
        // A write succeeds only on the exact echo of the request.
        require(*outcome.result == 1);
        require(seen.size() == kRequestLength &&
                std::memcmp(seen.data(), request.data(), kRequestLength) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    const std::uint32_t registers = data[0];
    const std::uint32_t address = data[1];
    const auto reg = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    const auto value = static_cast<std::uint16_t>((data[4] << 8) | data[5]);
    const bool fixCrc = (data[6] & 1) != 0;
    // The answer gets a buffer of its own size, so a read past it is caught.
    const std::vector<std::uint8_t> answer(data + kHeader, data + size);
    checkRead(registers, address, fixCrc ? withCrc(answer, kReadHoldingRegisters) : answer);
    checkWrite(address, reg, value, fixCrc ? withCrc(answer, kWriteSingleRegister) : answer);
    return 0;
}
