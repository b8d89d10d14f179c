/*
 * Turns a request whose CRC and address are already checked into its answer, and keeps the
 * register limits that decide it. answer() sorts the request by function. read() checks the count
 * and every register before it builds a reply with its CRC, and write() checks the target and the
 * value before it stores the value and echoes the request. paramLimits() supplies range, factory
 * value and editability from two tables: the ten general parameters, and one 14-register block
 * reused for each channel. The constructor fills the parameters from it.
 */
#include "device.h"

namespace kv840sim {
namespace {

// Registers 21..30: Act, dSP, PAS, rES, tSt, uEr, rS.A, rS.n, rS.S, rS.L. PAS,
// rES and tSt belong to the front panel; uEr is the firmware itself.
constexpr ParamLimits kGeneral[] = {
    {0, 1, 0, true},  {0, 1, 0, true}, {0, 999, 0, false}, {0, 1, 0, false}, {0, 4, 0, false},
    {0, 0, 0, false}, {0, 2, 0, true}, {1, 247, 1, true},  {0, 2, 2, true},  {0, 999, 0, true},
};
constexpr uint16_t kFirstChannelParam = 31;

// One channel block, in register order (see reg::ChannelParam).
constexpr ParamLimits kChannel[] = {
    {0, 2, 1, true},    {-50, 200, 30, true}, {-50, 50, 0, true},   {0, 1, 0, true},
    {1, 999, 50, true}, {0, 999, 20, true},   {0, 999, 10, true},   {1, 999, 10, true},
    {1, 999, 5, true},  {-50, 50, 0, true},   {50, 200, 100, true}, {0, 200, 0, true},
    {0, 60, 0, true},   {0, 16, 1, true},
};
// The general table must cover 21..30 exactly, so 10 entries; a change to either table's size
// fails to compile here instead of shifting every channel lookup.
static_assert(sizeof(kGeneral) / sizeof(kGeneral[0]) == kFirstChannelParam - reg::FirstParam);
static_assert(sizeof(kChannel) / sizeof(kChannel[0]) == 14);

bool isLoadOutput(uint16_t index) {
    return index >= reg::FirstOutput && index < reg::FirstOutput + kChannels;
}

} // namespace

std::optional<ParamLimits> paramLimits(uint16_t index, uint16_t firmware) {
    if (index < reg::FirstParam || index > reg::LastParam) {
        return std::nullopt;
    }
    if (index == reg::FirmwareParam) {
        // The firmware register accepts only its own value, read as signed; with firmware 55 the
        // limits are 55..55. editable is false, so writes are refused before the range matters.
        const int fw = static_cast<int16_t>(firmware);
        return ParamLimits{fw, fw, fw, false};
    }
    if (index < kFirstChannelParam) {
        return kGeneral[index - reg::FirstParam];
    }
    // Channel registers repeat the block every 14: register 60 gives (60-31)%14 = 1, the setpoint
    // of the third channel, range -50..200, factory 30.
    return kChannel[(index - kFirstChannelParam) % 14];
}

bool inMap(uint16_t index) {
    // 0..11 are the live registers; 12..20 and 87 up fall outside.
    return index <= reg::LastLive || (index >= reg::FirstParam && index <= reg::LastParam);
}

DeviceState::DeviceState() {
    regs_[reg::DeviceId] = kDeviceId;
    // Factory values go in first, and setFirmware and setAddress then overwrite registers 1, 26
    // and 28 with the firmware and the address.
    for (uint16_t i = reg::FirstParam; i <= reg::LastParam; ++i) {
        regs_[i] = static_cast<uint16_t>(paramLimits(i, kDefaultFirmware)->factory);
    }
    setFirmware(kDefaultFirmware);
    setAddress(1);
}

void DeviceState::setReg(uint16_t index, uint16_t value) {
    // Indices past the register file are ignored, and there is no range or editability check,
    // unlike write().
    if (index < reg::Count) {
        regs_[index] = value;
    }
}

void DeviceState::setAddress(uint8_t address) {
    address_ = address;
    // rS.n shows the device's own address, as on the front panel.
    regs_[reg::LinkAddress] = address;
}

void DeviceState::setFirmware(uint16_t firmware) {
    regs_[reg::Firmware] = firmware;
    regs_[reg::FirmwareParam] = firmware;
}

rtu::Frame DeviceState::answer(const rtu::Frame& request) {
    const uint8_t address = request.at(0);
    const uint8_t function = request.at(1);
    // A request of any other length gets exception 1, even for function 03 or 06.
    if (request.size() != rtu::kRequestSize || (function != 0x03 && function != 0x06)) {
        return rtu::exceptionAnswer(address, function, exception::IllegalFunction);
    }
    const auto word = [&](std::size_t at) {
        // Reads a big-endian 16-bit field starting at byte `at`: bytes 2..3 hold the register,
        // bytes 4..5 the count or value.
        return static_cast<uint16_t>(request[at] << 8 | request[at + 1]);
    };
    if (function == 0x03) {
        return read(address, word(2), word(4));
    }
    return write(request, word(2), word(4));
}

rtu::Frame DeviceState::read(uint8_t address, uint16_t first, uint16_t count) const {
    if (count < 1 || count > kMaxReadCount) {
        return rtu::exceptionAnswer(address, 0x03, exception::IllegalValue);
    }
    // The loop runs in 32 bits so that first+count can pass 0xFFFF without wrapping: first 0xFFFF
    // with count 2 reaches i = 0x10000 and gets exception 2 instead of reading register 0. A read
    // of 10..13 also fails, because 12 is outside the map.
    for (uint32_t i = first; i < uint32_t{first} + count; ++i) {
        if (i > 0xFFFF || !inMap(static_cast<uint16_t>(i))) {
            return rtu::exceptionAnswer(address, 0x03, exception::IllegalAddress);
        }
    }
    // count is at most 125 here, so the byte count 2*count is at most 250 and fits in a byte.
    rtu::Frame frame{address, 0x03, static_cast<uint8_t>(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t value = regs_[first + i];
        frame.push_back(static_cast<uint8_t>(value >> 8));
        frame.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    rtu::appendCrc(frame);
    return frame;
}

rtu::Frame DeviceState::write(const rtu::Frame& request, uint16_t index, uint16_t value) {
    const uint8_t address = request[0];
    if (!inMap(index)) {
        return rtu::exceptionAnswer(address, 0x06, exception::IllegalAddress);
    }
    // Values are compared as signed, so 0xFFCE means -50, which lies inside the setpoint range
    // -50..200.
    const int signedValue = static_cast<int16_t>(value);
    if (isLoadOutput(index)) {
        // The load outputs belong to the device's own control unless the
        // operator handed them to the link (rS.A = 2).
        if (!remoteLoadControl() || signedValue < 0 || signedValue > 100) {
            return rtu::exceptionAnswer(address, 0x06, exception::IllegalValue);
        }
    } else {
        // Registers 0..7 have no limits and get exception 2, as do the parameters marked not
        // editable.
        const auto limits = paramLimits(index, regs_[reg::Firmware]);
        if (!limits || !limits->editable) {
            return rtu::exceptionAnswer(address, 0x06, exception::IllegalAddress);
        }
        if (signedValue < limits->min || signedValue > limits->max) {
            return rtu::exceptionAnswer(address, 0x06, exception::IllegalValue);
        }
    }
    regs_[index] = value;
    // A successful write echoes the whole request, CRC included.
    return rtu::Frame(request.begin(), request.end());
}

} // namespace kv840sim
