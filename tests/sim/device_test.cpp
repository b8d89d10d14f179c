/*
 * Tests a single simulated device alone, with no bus or transport: each test builds a Modbus RTU
 * request frame with its CRC, hands it to DeviceState::answer() and checks the bytes that come
 * back. The checks cover the register map and its factory values, and the rule for which function,
 * address, count or value is answered and which is refused with an exception code. They also cover
 * the load-output registers, which take writes only while register 27 holds 2. A refused write is
 * also checked to leave the register unchanged.
 */
#include "device.h"

#include <gtest/gtest.h>

namespace kv840sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Six bytes are address, function and two big-endian 16-bit fields, then the CRC, 8 bytes in all.
// For reads the fields are the first register and the count; for writes, the register and the
// value.
Bytes request(uint8_t function, uint16_t a, uint16_t b, uint8_t address = 1) {
    Bytes f{address,
            function,
            static_cast<uint8_t>(a >> 8),
            static_cast<uint8_t>(a),
            static_cast<uint8_t>(b >> 8),
            static_cast<uint8_t>(b)};
    rtu::appendCrc(f);
    return f;
}

// The exception code of an answer, or 0 for a normal one.
int exceptionOf(const Bytes& answer) {
    // An exception answer has the function's high bit set and its code in the third byte; at()
    // throws on a frame too short to have them.
    return (answer.at(1) & 0x80) ? answer.at(2) : 0;
}

// Checks for a normal answer of 5 + 2 × count bytes (address, function, byte count, data, two CRC
// bytes) with a valid CRC.
std::vector<int> readValues(DeviceState& dev, uint16_t first, uint16_t count) {
    const Bytes a = dev.answer(request(0x03, first, count));
    EXPECT_EQ(exceptionOf(a), 0);
    EXPECT_EQ(a.size(), 5U + 2 * count);
    EXPECT_TRUE(rtu::crcValid(a.data(), a.size()));
    std::vector<int> v;
    // The loop stops before the two CRC bytes, since i + 3 < size keeps i + 1 on the last data
    // byte. Each value is read as int16_t, so 0xFFEC comes back as -20.
    for (std::size_t i = 3; i + 3 < a.size(); i += 2) {
        v.push_back(static_cast<int16_t>(a[i] << 8 | a[i + 1]));
    }
    return v;
}

TEST(DeviceMapTest, IdentificationAndFactoryParameters) {
    DeviceState dev;
    // Registers 0 and 1 hold 2 and 55 on a fresh device.
    EXPECT_EQ(readValues(dev, 0, 2), (std::vector<int>{2, 55}));
    // Registers 21 to 86 are 66 values: the ten device registers 21 to 30, then four channels of
    // 14.
    const auto params = readValues(dev, 21, 66);
    ASSERT_EQ(params.size(), 66U);
    // Act dSP PAS rES tSt uEr rS.A rS.n rS.S rS.L
    EXPECT_EQ(std::vector<int>(params.begin(), params.begin() + 10),
              (std::vector<int>{0, 0, 0, 0, 0, 55, 0, 1, 2, 0}));
    // Each channel's block of 14 holds the same factory values, at offsets 10, 24, 38 and 52 of
    // params.
    const std::vector<int> channel{1, 30, 0, 0, 50, 20, 10, 10, 5, 0, 100, 0, 0, 1};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(std::vector<int>(params.begin() + 10 + 14 * c, params.begin() + 24 + 14 * c),
                  channel)
            << "channel " << c + 1;
    }
}

// The firmware value shows in both register 1 and register 26; the address shows in register 28.
TEST(DeviceMapTest, FirmwareAndAddressShownInParameters) {
    DeviceState dev;
    dev.setFirmware(51);
    dev.setAddress(17);
    EXPECT_EQ(dev.reg(1), 51);
    EXPECT_EQ(dev.reg(26), 51);
    EXPECT_EQ(dev.reg(28), 17);
}

// One request, its two fields a and b as in request(), and the exception code the device must
// answer with.
struct ExceptionCase {
    const char* name;
    uint8_t function;
    uint16_t a;
    uint16_t b;
    // Any other value is the exception code expected.
    int code; // 0 = normal answer
};
// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const ExceptionCase& c, std::ostream* os) {
    *os << c.name;
}
class DeviceExceptionTest : public ::testing::TestWithParam<ExceptionCase> {};

// Functions 0x04 and 0x01 are refused with code 1. A register in the gap from 12 to 20, or beyond
// 86, gets code 2, as does a write to a read-only register. Read counts of 0 or 126 get code 3, as
// do write values outside a register's range. The setpoint accepts -50 to 200, sent in two's
// complement, so 0xFFCE is -50 and 0xFFCD is -51.
INSTANTIATE_TEST_SUITE_P(
    Requests, DeviceExceptionTest,
    ::testing::Values(ExceptionCase{"read_input_registers", 0x04, 0, 1, 1},
                      ExceptionCase{"read_coils", 0x01, 0, 1, 1},
                      ExceptionCase{"read_first_live", 0x03, 0, 12, 0},
                      ExceptionCase{"read_last_param", 0x03, 86, 1, 0},
                      ExceptionCase{"read_gap", 0x03, 12, 1, 2},
                      ExceptionCase{"read_into_gap", 0x03, 10, 3, 2},
                      ExceptionCase{"read_across_gap", 0x03, 0, 87, 2},
                      ExceptionCase{"read_past_end", 0x03, 80, 10, 2},
                      ExceptionCase{"read_far", 0x03, 0xFFFF, 2, 2},
                      ExceptionCase{"read_count_0", 0x03, 21, 0, 3},
                      ExceptionCase{"read_count_126", 0x03, 21, 126, 3},
                      ExceptionCase{"write_gap", 0x06, 15, 0, 2},
                      ExceptionCase{"write_past_end", 0x06, 87, 0, 2},
                      ExceptionCase{"write_device_id", 0x06, 0, 2, 2},
                      ExceptionCase{"write_temperature", 0x06, 4, 20, 2},
                      ExceptionCase{"write_password", 0x06, 23, 0, 2},
                      ExceptionCase{"write_firmware_param", 0x06, 26, 55, 2},
                      ExceptionCase{"write_setpoint_200", 0x06, 32, 200, 0},
                      ExceptionCase{"write_setpoint_201", 0x06, 32, 201, 3},
                      ExceptionCase{"write_setpoint_minus50", 0x06, 32, 0xFFCE, 0},
                      ExceptionCase{"write_setpoint_minus51", 0x06, 32, 0xFFCD, 3},
                      ExceptionCase{"write_slope_49", 0x06, 83, 49, 3},
                      ExceptionCase{"write_slope_200", 0x06, 83, 200, 0},
                      ExceptionCase{"write_address_0", 0x06, 28, 0, 3},
                      ExceptionCase{"write_sensor_type_16", 0x06, 86, 16, 0},
                      ExceptionCase{"write_sensor_type_17", 0x06, 86, 17, 3},
                      ExceptionCase{"write_output_no_remote", 0x06, 8, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The register is read before the request so a refused write can be shown to leave it as it was. A
// refusal is 5 bytes carrying the function with 0x80 added; an accepted write is echoed byte for
// byte.
TEST_P(DeviceExceptionTest, AnswersOrRefuses) {
    const ExceptionCase& c = GetParam();
    DeviceState dev;
    const uint16_t before = dev.reg(c.a);
    const Bytes req = request(c.function, c.a, c.b);
    const Bytes a = dev.answer(req);
    ASSERT_TRUE(rtu::crcValid(a.data(), a.size()));
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(exceptionOf(a), c.code);
    if (c.code != 0) {
        EXPECT_EQ(a.size(), 5U);
        EXPECT_EQ(a[1], c.function | 0x80);
        EXPECT_EQ(dev.reg(c.a), before) << "a refused write must store nothing";
    } else if (c.function == 0x06) {
        EXPECT_EQ(a, req) << "a write is echoed";
        EXPECT_EQ(dev.reg(c.a), c.b);
    }
}

// A write to registers 8 to 11 gets code 3 until register 27 is set to 2. From then on values 0 to
// 100 are stored, and 101 and 0xFFFF (-1) are refused. Setting register 27 back to 1 blocks writes
// again, and register 10 keeps its value 1.
TEST(DeviceLoadOutputTest, WritableOnlyUnderRemoteControl) {
    DeviceState dev;
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 10, 1))), 3);
    EXPECT_EQ(dev.reg(10), 0);

    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 27, 2))), 0);
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 10, 1))), 0);
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 11, 100))), 0);
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 9, 101))), 3);
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 8, 0xFFFF))), 3);
    EXPECT_EQ(readValues(dev, 8, 4), (std::vector<int>{0, 0, 1, 100}));

    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 27, 1))), 0);
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 10, 0))), 3);
    EXPECT_EQ(dev.reg(10), 1);
}

// Register 27 itself refuses 3 with code 3 and keeps 0.
TEST(DeviceLoadOutputTest, LinkModeItselfIsRangeChecked) {
    DeviceState dev;
    EXPECT_EQ(exceptionOf(dev.answer(request(0x06, 27, 3))), 3);
    EXPECT_EQ(dev.reg(27), 0);
}

} // namespace
} // namespace kv840sim
