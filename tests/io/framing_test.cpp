// Request frames and the answer check, byte-exact. Expected CRCs come from the
// worked frames of the Modbus documents and from an independent CRC
// implementation, never from Crc16 itself.
#include "framing.h"
#include "lum_io.h"
#include "test_bytes.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using iotest::Bytes;
using lumio::BuildRequest;
using lumio::CheckAnswer;
using lumio::Crc16;
using lumio::ExpectedAnswer;
using lumio::kRequestLength;

TEST(Crc16, MatchesTheReferenceValues) {
    EXPECT_EQ(Crc16(Bytes("01 03 00 02 00 01")), 0xCA25);
    EXPECT_EQ(Crc16(Bytes("01 03 02 00 FA")), 0x0738);
    // The check value of CRC-16/MODBUS for "123456789".
    const std::string check = "123456789";
    // The string's chars are reinterpreted as unsigned bytes so that Crc16 sees the nine ASCII
    // digits through a span.
    EXPECT_EQ(Crc16(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0x4B37);
    // An empty input leaves the CRC at its initial value, 0xFFFF.
    EXPECT_EQ(Crc16({}), 0xFFFF);
}

// One parameter row for BuildRequest: the inputs, and the expected frame as space-separated hex
// bytes for Bytes.
struct RequestCase {
    const char* name;
    std::uint8_t function;
    std::uint32_t address;
    std::uint32_t reg;
    // Register count for function 3, or the value to write for function 6; negative values are
    // passed through a cast so that only their low 16 bits reach the frame, e.g. -300 goes out as
    // FE D4.
    std::uint32_t countOrValue;
    const char* frame;
};

class BuildRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(BuildRequestTest, ProducesTheExactFrame) {
    const RequestCase& c = GetParam();
    // Value-initialised to zeros; the call must report kRequestLength and every byte of the array
    // is compared, so the built frame has to fill the array completely.
    std::array<std::uint8_t, kRequestLength> frame{};
    EXPECT_EQ(BuildRequest(c.function, c.address, c.reg, c.countOrValue, frame), kRequestLength);
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.end()), Bytes(c.frame));
}

// Each row becomes a test named after its name field. The CRC goes out low byte first, so 0xCA25
// from the Crc16 test appears as "25 CA". HighBitsDropped shows that only the low byte of the
// address (0x1FF as FF) and the low 16 bits of the register (0x12345 as 23 45) and the count
// (0x10002 as 00 02) reach the frame.
INSTANTIATE_TEST_SUITE_P(
    Frames, BuildRequestTest,
    ::testing::Values(
        RequestCase{"ReadRegister2", 0x03, 1, 2, 1, "01 03 00 02 00 01 25 CA"},
        RequestCase{"Write100ToRegister31", 0x06, 1, 31, 100, "01 06 00 1F 00 64 B9 E7"},
        RequestCase{"WriteMinusOne", 0x06, 1, 5, static_cast<std::uint32_t>(-1),
                    "01 06 00 05 FF FF 98 7B"},
        RequestCase{"WriteMinus300", 0x06, 247, 86, static_cast<std::uint32_t>(-300),
                    "F7 06 00 56 FE D4 3D 73"},
        RequestCase{"HighBitsDropped", 0x03, 0x1FF, 0x12345, 0x10002, "FF 03 23 45 00 02 CB 84"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    std::uint8_t function;
    std::uint32_t address;
    // An empty string here stands for a read, and the test then passes nullptr; write rows give
    // the sent frame so that the echo can be compared.
    const char* request; // the frame that was sent (writes)
    const char* received;
    // May be smaller than the 8-byte destination array, so that LUM_ERR_TOO_LONG can be provoked
    // without writing past the array.
    std::uint32_t destinationSize;
    // std::nullopt means that the bytes are not yet a complete answer. Otherwise the value is the
    // number of data bytes copied for a read, 1 for an accepted write echo, or a LUM_ERR code.
    std::optional<int> result;
    std::uint32_t deviceError; // after the check; starts at 77
    // Only this many bytes are compared, so "EE" proves that the first byte kept its fill value.
    const char* copied;        // the destination's first bytes afterwards
};

// Sentinel placed in deviceError before each check. Only the exception rows change it, to the byte
// after the function code: 2 for "01 83 02 ..." and 3 for "01 86 03 ...".
constexpr std::uint32_t kUntouched = 77;

class CheckAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CheckAnswerTest, GivesTheResultOfTheFirstFailingCheck) {
    const AnswerCase& c = GetParam();
    const std::vector<std::uint8_t> request = Bytes(c.request);
    const std::vector<std::uint8_t> received = Bytes(c.received);
    std::array<std::uint8_t, 8> destination;
    // The 0xEE fill makes any byte that CheckAnswer copies show up as a change.
    destination.fill(0xEE);

    ExpectedAnswer expected;
    expected.address = c.address;
    expected.function = c.function;
    expected.request = request.empty() ? nullptr : request.data();
    expected.destination = destination.data();
    expected.destinationSize = c.destinationSize;
    std::uint32_t deviceError = kUntouched;

    EXPECT_EQ(CheckAnswer(received, expected, deviceError), c.result);
    EXPECT_EQ(deviceError, c.deviceError);
    const std::vector<std::uint8_t> copied = Bytes(c.copied);
    // Bytes beyond copied.size() are not checked.
    EXPECT_EQ(std::vector<std::uint8_t>(destination.begin(), destination.begin() + copied.size()),
              copied);
}

// The frames of the Write100ToRegister31 and WriteMinusOne rows, reused both as the sent request
// and as its echo.
constexpr const char* kWrite100 = "01 06 00 1F 00 64 B9 E7";
constexpr const char* kWriteMinusOne = "01 06 00 05 FF FF 98 7B";

// Some rows pin down the order of the checks. In WrongAddressBeatsBadCrc the address and the CRC
// are both wrong, yet the result is LUM_ERR_ADDRESS. In StrayByteFromOtherAddress three bytes are
// enough for a verdict. A wrong function code also gives LUM_ERR_ADDRESS. In BufferTooSmall two
// data bytes meet a size of 1 and nothing is copied.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckAnswerTest,
    ::testing::Values(
        AnswerCase{"ReadValue250", 3, 1, "", "01 03 02 00 FA 38 07", 10, 2, kUntouched, "00 FA"},
        AnswerCase{"NothingYet", 3, 1, "", "", 10, std::nullopt, kUntouched, "EE"},
        AnswerCase{"TwoBytesIncomplete", 3, 1, "", "01 03", 10, std::nullopt, kUntouched, "EE"},
        AnswerCase{"IncompleteUntilLastCrcByte", 3, 1, "", "01 03 02 00 FA 38", 10, std::nullopt,
                   kUntouched, "EE"},
        AnswerCase{"BytesBeyondLengthIgnored", 3, 1, "", "01 03 02 00 FA 38 07 55 AA", 10, 2,
                   kUntouched, "00 FA"},
        AnswerCase{"ByteCountZero", 3, 1, "", "01 03 00 20 F0", 10, 0, kUntouched, "EE"},
        AnswerCase{"ByteCountNotTwiceRegisterCount", 3, 1, "", "01 03 04 00 01 00 02 2A 32", 10, 4,
                   kUntouched, "00 01 00 02"},
        AnswerCase{"DataExactlyFillsBuffer", 3, 1, "", "01 03 02 00 FA 38 07", 2, 2, kUntouched,
                   "00 FA"},
        AnswerCase{"BufferTooSmall", 3, 1, "", "01 03 02 00 FA 38 07", 1, LUM_ERR_TOO_LONG,
                   kUntouched, "EE EE"},
        AnswerCase{"BadCrc", 3, 1, "", "01 03 02 00 FA 38 08", 10, LUM_ERR_CRC, kUntouched, "EE"},
        AnswerCase{"WrongAddressBeatsBadCrc", 3, 1, "", "02 03 02 00 FA 00 00", 10, LUM_ERR_ADDRESS,
                   kUntouched, "EE"},
        AnswerCase{"StrayByteFromOtherAddress", 3, 1, "", "05 01 03", 10, LUM_ERR_ADDRESS,
                   kUntouched, "EE"},
        AnswerCase{"AddressAbove255NeverMatches", 3, 257, "", "01 03 02 00 FA 38 07", 10,
                   LUM_ERR_ADDRESS, kUntouched, "EE"},
        AnswerCase{"UnexpectedFunction", 3, 1, "", "01 04 02 00 FA 39 73", 10, LUM_ERR_ADDRESS,
                   kUntouched, "EE"},
        AnswerCase{"WriteAnswerToRead", 3, 1, "", kWrite100, 10, LUM_ERR_ADDRESS, kUntouched, "EE"},
        AnswerCase{"Exception", 3, 1, "", "01 83 02 C0 F1", 10, LUM_ERR_EXCEPTION, 2, "EE"},
        AnswerCase{"ExceptionIncomplete", 3, 1, "", "01 83 02 C0", 10, std::nullopt, kUntouched,
                   "EE"},
        AnswerCase{"CorruptedException", 3, 1, "", "01 83 02 C0 F0", 10, LUM_ERR_CRC, kUntouched,
                   "EE"},
        AnswerCase{"AnyFunctionWithBit7IsAnException", 3, 1, "", "01 86 03 02 61", 10,
                   LUM_ERR_EXCEPTION, 3, "EE"},
        AnswerCase{"WriteEcho", 6, 1, kWrite100, kWrite100, 0, 1, kUntouched, "EE"},
        AnswerCase{"WriteEchoIncomplete", 6, 1, kWrite100, "01 06 00 1F 00 64 B9", 0, std::nullopt,
                   kUntouched, "EE"},
        AnswerCase{"WriteEchoMismatch", 6, 1, kWrite100, "01 06 00 1F 00 65 78 27", 0, LUM_ERR_ECHO,
                   kUntouched, "EE"},
        AnswerCase{"WriteMinusOneEcho", 6, 1, kWriteMinusOne, kWriteMinusOne, 0, 1, kUntouched,
                   "EE"},
        AnswerCase{"WriteException", 6, 1, kWrite100, "01 86 03 02 61", 0, LUM_ERR_EXCEPTION, 3,
                   "EE"},
        AnswerCase{"ReadAnswerToWrite", 6, 1, kWrite100, "01 03 02 00 FA 38 07", 0, LUM_ERR_ADDRESS,
                   kUntouched, "EE"}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer that arrives in pieces: every prefix is incomplete, the whole
// answer gives the same result as one that arrives at once.
TEST(CheckAnswer, EveryProperPrefixIsIncomplete) {
    // Address 1, function 3, byte count 4, two data registers, then the two CRC bytes.
    const std::vector<std::uint8_t> answer = Bytes("01 03 04 00 01 00 02 2A 32");
    std::array<std::uint8_t, 4> destination{};
    ExpectedAnswer expected;
    expected.address = 1;
    expected.function = 3;
    expected.destination = destination.data();
    expected.destinationSize = 4;
    std::uint32_t deviceError = 0;
    // Feeds first(n) for n from 0 to 8; each of these prefixes must give std::nullopt.
    for (std::size_t n = 0; n < answer.size(); ++n) {
        EXPECT_EQ(CheckAnswer(std::span(answer).first(n), expected, deviceError), std::nullopt)
            << n << " bytes";
    }
    // Only the full nine bytes give 4, the same result as the ByteCountNotTwiceRegisterCount row.
    EXPECT_EQ(CheckAnswer(answer, expected, deviceError), 4);
}

} // namespace
