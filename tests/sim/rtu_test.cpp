/*
 * Tests the simulator's RTU helpers against frames seen on a real Modbus line: CRC building and
 * checking, StreamFramer splitting a byte stream into requests, and the exception and readdress
 * answer builders. Each framer case is fed both whole and one byte at a time, and both ways must
 * give the same requests and leave fewer than kRequestSize bytes waiting.
 */
#include "rtu.h"

#include <gtest/gtest.h>

namespace kv840sim::rtu {
namespace {

using Bytes = std::vector<uint8_t>;

struct CrcCase {
    Bytes frame; // with its CRC
};
// Found by gtest through argument lookup, so a failing case prints its frame as hex bytes.
void PrintTo(const CrcCase& c, std::ostream* os) {
    for (uint8_t b : c.frame) {
        *os << std::hex << int(b) << ' ';
    }
}
class CrcTest : public ::testing::TestWithParam<CrcCase> {};

// Frames as they appear on a real Modbus line.
INSTANTIATE_TEST_SUITE_P(
    KnownFrames, CrcTest,
    ::testing::Values(CrcCase{{0x01, 0x03, 0x00, 0x02, 0x00, 0x01, 0x25, 0xCA}},
                      CrcCase{{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07}},
                      CrcCase{{0x01, 0x06, 0x00, 0x1F, 0x00, 0x64, 0xB9, 0xE7}},
                      CrcCase{{0x01, 0x83, 0x02, 0xC0, 0xF1}}));

TEST_P(CrcTest, MatchesKnownFrame) {
    const Bytes& frame = GetParam().frame;
    // Drops the last two CRC bytes; appendCrc must rebuild them exactly.
    Bytes body(frame.begin(), frame.end() - 2);
    appendCrc(body);
    EXPECT_EQ(body, frame);
    EXPECT_TRUE(crcValid(frame.data(), frame.size()));
    Bytes damaged = frame;
    // Flips one bit of the function code (0x03 becomes 0x02), which the CRC must catch.
    damaged[1] ^= 0x01;
    EXPECT_FALSE(crcValid(damaged.data(), damaged.size()));
}

// kRead2 reads one register from 2; kWrite31 writes 100 (0x64) to register 31 (0x1F).
const Bytes kRead2{0x01, 0x03, 0x00, 0x02, 0x00, 0x01, 0x25, 0xCA};
const Bytes kWrite31{0x01, 0x06, 0x00, 0x1F, 0x00, 0x64, 0xB9, 0xE7};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

struct FramerCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> expected;
};
// Prints only the case name, which also names each instantiated test.
void PrintTo(const FramerCase& c, std::ostream* os) {
    *os << c.name;
}
class FramerTest : public ::testing::TestWithParam<FramerCase> {};

INSTANTIATE_TEST_SUITE_P(
    Streams, FramerTest,
    ::testing::Values(
        FramerCase{"one", kRead2, {kRead2}},
        FramerCase{"back_to_back", concat({kRead2, kWrite31}), {kRead2, kWrite31}},
        FramerCase{"garbage_before", concat({{0xFF, 0x00, 0x13}, kRead2}), {kRead2}},
        // Half a request lost on the line, then a whole one.
        FramerCase{"half_frame_before", concat({{0x01, 0x03, 0x00, 0x04}, kWrite31}), {kWrite31}},
        FramerCase{"damaged_then_good",
                   concat({{0x01, 0x03, 0x00, 0x02, 0x00, 0x01, 0x25, 0xCB}, kRead2}),
                   {kRead2}},
        FramerCase{"noise_only", Bytes(40, 0xAA), {}},
        FramerCase{"incomplete", Bytes(kRead2.begin(), kRead2.end() - 1), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FramerTest, FindsEveryRequestAtOnceAndByteByByte) {
    const FramerCase& c = GetParam();
    // Byte-by-byte feeding checks that a frame split across feed calls is still found.
    for (bool byByte : {false, true}) {
        StreamFramer framer;
        std::vector<Bytes> found;
        if (byByte) {
            for (uint8_t b : c.stream) {
                framer.feed(&b, 1);
                // Drained after every byte, so each request is taken as soon as it is complete.
                while (auto f = framer.next()) {
                    found.push_back(*f);
                }
            }
        } else {
            framer.feed(c.stream.data(), c.stream.size());
            while (auto f = framer.next()) {
                found.push_back(*f);
            }
        }
        EXPECT_EQ(found, c.expected) << (byByte ? "byte by byte" : "at once");
        // Noise never piles up: at most one request's worth minus one waits.
        EXPECT_LT(framer.pending(), kRequestSize);
    }
}

TEST(FramerTest, RequestAfterNoiseStillFound) {
    StreamFramer framer;
    const Bytes noise(100, 0x55);
    framer.feed(noise.data(), noise.size());
    // One hundred noise bytes, far more than one request, yield nothing but must not block the
    // valid request fed after them.
    EXPECT_FALSE(framer.next());
    framer.feed(kRead2.data(), kRead2.size());
    const auto f = framer.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, kRead2);
}

TEST(AnswerBuildersTest, ExceptionAndReaddress) {
    // The expected bytes are the exception frame from the CRC cases: function 0x03 with 0x80 set
    // and exception code 2.
    EXPECT_EQ(exceptionAnswer(1, 0x03, 2), (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
    Bytes answer{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
    // Readdressing must change only the address and recompute the CRC, keeping the length at 7.
    readdress(answer, 7);
    EXPECT_EQ(answer[0], 7);
    EXPECT_EQ(answer.size(), 7U);
    EXPECT_TRUE(crcValid(answer.data(), answer.size()));
}

} // namespace
} // namespace kv840sim::rtu
