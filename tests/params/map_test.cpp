// The parameter map: its shape, the channel rows' arithmetic and the value conversions.
#include "param_map.h"
#include "test_texts.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace kv840::params {
namespace {

// Entry i holds register 21 + i, so the map has 66 entries. findParam returns a pointer into the
// same array and nullptr for 20 and 87, just outside it.
TEST(ParamMap, HoldsRegisters21To86OnceInOrder) {
    const auto map = paramMap();
    ASSERT_EQ(map.size(), 66u);
    std::set<int> seen;
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].reg, 21 + static_cast<int>(i));
        seen.insert(map[i].reg);
        EXPECT_EQ(findParam(map[i].reg), &map[i]);
    }
    EXPECT_EQ(seen.size(), 66u);
    EXPECT_EQ(findParam(20), nullptr);
    EXPECT_EQ(findParam(87), nullptr);
}

// Groups cover the map in turn: each firstIndex equals the sum of the counts before it, and the
// counts add up to 66.
TEST(ParamMap, GroupsCoverTheMapInOrder) {
    const auto groups = paramGroups();
    ASSERT_EQ(groups.size(), 7u);
    const int rows[] = {244, 247, 258, 267, 296, 325, 354};
    const int firstRegisters[] = {21, 22, 27, 31, 45, 59, 73};
    int next = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].textRow, rows[g]);
        EXPECT_EQ(groups[g].firstIndex, next);
        EXPECT_EQ(paramMap()[static_cast<std::size_t>(next)].reg, firstRegisters[g]);
        for (int i = 0; i < groups[g].count; ++i) {
            EXPECT_EQ(paramMap()[static_cast<std::size_t>(next + i)].group, static_cast<int>(g));
        }
        // next is the running index of the first entry of the next group.
        next += groups[g].count;
    }
    EXPECT_EQ(next, 66);
}

// Exactly the four registers 23 to 26 are read-only, the same ones the write-all test leaves out.
TEST(ParamMap, OnlyPasswordResetTestAndFirmwareAreReadOnly) {
    std::set<int> readOnly;
    for (const DeviceParamDef& def : paramMap()) {
        if (!def.editable) {
            readOnly.insert(def.reg);
        }
    }
    EXPECT_EQ(readOnly, (std::set<int>{23, 24, 25, 26}));
}

// The hundredths registers are 14 apart, one per channel, each with range 50 to 200 and default
// 100, shown as 0.50 to 2.00 and 1.00.
TEST(ParamMap, OnlyTheSlopesCountHundredths) {
    std::set<int> hundredths;
    for (const DeviceParamDef& def : paramMap()) {
        if (def.kind == ParamKind::Hundredths) {
            hundredths.insert(def.reg);
            EXPECT_EQ(def.min, 50);
            EXPECT_EQ(def.max, 200);
            EXPECT_EQ(def.defaultRaw, 100);
        }
    }
    EXPECT_EQ(hundredths, (std::set<int>{41, 55, 69, 83}));
}

// Every channel's rows carry that channel's digit: channel N's name text is
// channel 1's with "1" replaced, its description text the same as channel 1's.
TEST(ParamMap, ChannelRowsNameTheirOwnChannel) {
    // Channel N's parameter k is register 31 + 14 * (N - 1) + k. It lies in group 2 + N, and its
    // name row is 29 rows after the previous channel's.
    test::Texts english;
    for (int channel = 2; channel <= 4; ++channel) {
        for (int k = 0; k < kChannelParamCount; ++k) {
            const DeviceParamDef* first = findParam(31 + k);
            const DeviceParamDef* def = findParam(31 + 14 * (channel - 1) + k);
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->group, 2 + channel);
            EXPECT_EQ(def->nameRow, first->nameRow + 29 * (channel - 1));
            QString expected = english.texts.text(first->nameRow);
            // Only the first '1' in channel 1's name is replaced by the channel number.
            expected.replace(expected.indexOf(u'1'), 1, QString::number(channel));
            EXPECT_EQ(english.texts.text(def->nameRow), expected) << def->reg;
            EXPECT_EQ(english.texts.text(def->descriptionRow),
                      english.texts.text(first->descriptionRow))
                << def->reg;
            EXPECT_EQ(def->min, first->min);
            EXPECT_EQ(def->max, first->max);
            EXPECT_EQ(def->defaultRaw, first->defaultRaw);
        }
    }
    // Spot checks with a fixed row number and text, apart from the arithmetic above.
    const DeviceParamDef* sensor3 = findParam(72);
    EXPECT_EQ(sensor3->nameRow, 352);
    EXPECT_EQ(english.texts.text(352), QStringLiteral("ct.3 : Sensor type"));
    EXPECT_EQ(english.texts.text(findParam(32)->nameRow),
              QStringLiteral("SP.1 : Setting temperature"));
}

// Register 26's default, minimum and maximum all equal the firmware passed in, so only that
// firmware is in range: 55 passes, and 54 and 59 fail.
TEST(ParamMap, FirmwareRowFollowsTheWorkingVersion) {
    const DeviceParamDef& uEr = *findParam(26);
    EXPECT_TRUE(uEr.followsFirmware);
    EXPECT_EQ(Default(uEr, 55), ParamValue(int32_t{55}));
    EXPECT_EQ(minRaw(uEr, 55), 55);
    EXPECT_EQ(maxRaw(uEr, 55), 55);
    EXPECT_TRUE(InRange(uEr, 55, 55));
    EXPECT_FALSE(InRange(uEr, 54, 55));
    EXPECT_FALSE(InRange(uEr, 59, 55));
    EXPECT_EQ(Default(uEr, 59), ParamValue(int32_t{59}));
    // Other defaults ignore the firmware argument: 1.0 as a float for hundredths, and 30 for
    // register 32.
    EXPECT_EQ(Default(*findParam(41), 55), ParamValue(1.0f));
    EXPECT_EQ(Default(*findParam(32), 55), ParamValue(int32_t{30}));
}

struct ShownCase {
    int reg;
    int32_t raw;
    ParamValue shown;
};

// Hundredths registers convert to a float divided by 100; the others stay integers, signs
// included.
TEST(ParamMap, ToShown) {
    const ShownCase cases[] = {
        {32, -50, int32_t{-50}}, {32, 200, int32_t{200}}, {41, 57, 0.57f},
        {41, 200, 2.0f},         {41, 50, 0.5f},          {55, -57, -0.57f},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(ToShown(*findParam(c.reg), c.raw), c.shown) << c.reg << " " << c.raw;
    }
}

struct RawCase {
    int reg;
    double shown;
    int32_t raw;
};

TEST(ParamMap, ToRaw) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For hundredths, 0.005 is added before multiplying by 100 and truncating. 1.999 becomes
    // 2.004, then 200.4, then 200; 1.994 becomes 199.9, then 199.
    const RawCase cases[] = {
        {41, 0.57, 57},
        {41, static_cast<double>(0.57f), 57}, // the float the grid holds
        {41, 2.0, 200},
        {41, 0.5, 50},
        {41, 1.999, 200}, // + 0.005 rounds to hundredths
        {41, 1.994, 199},
        {41, -0.5, -49}, // truncation towards zero after the + 0.005
        {32, 45.0, 45},
        {32, -7.9, -7},
        {41, 1e12, std::numeric_limits<int32_t>::max()}, // saturates instead of overflowing
        {32, -1e12, std::numeric_limits<int32_t>::min()},
        {41, nan, 0},
    };
    // Integer registers only truncate: -7.9 becomes -7.
    for (const RawCase& c : cases) {
        EXPECT_EQ(ToRaw(*findParam(c.reg), c.shown), c.raw) << c.reg << " " << c.shown;
    }
}

struct RangeCase {
    int reg;
    int32_t raw;
    bool inRange;
};

// Both bounds are allowed and one step past either is not. Register 28's range at firmware 55 is 1
// to 247.
TEST(ParamMap, InRangeIsInclusive) {
    const RangeCase cases[] = {
        {32, -50, true}, {32, 200, true}, {32, 201, false}, {32, -51, false},
        {41, 50, true},  {41, 200, true}, {41, 49, false},  {41, 201, false},
        {28, 0, false},  {28, 1, true},   {28, 247, true},  {28, 248, false},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(InRange(*findParam(c.reg), c.raw, 55), c.inRange) << c.reg << " " << c.raw;
    }
    // A NaN value is never in range.
    EXPECT_FALSE(hundredthsInRange(std::numeric_limits<double>::quiet_NaN(), 50, 200));
}

} // namespace
} // namespace kv840::params
