/*
 * Tests the colour shading helpers and TemperatureBarModel. The model maps a temperature range
 * onto the pixel rows of a tube drawn inside a control. The tests cover its tick step, its
 * labelled ticks, levels clamped to the tube, and how the fill splits into Normal and Over
 * segments at the setpoint. Empty or inverted ranges, a control too low for a tube, and very large
 * spans must produce no division and no more ticks than rows.
 */
#include "shading.h"
#include "temperature_bar_model.h"

#include <gtest/gtest.h>

using kv840::BarFill;
using kv840::BarSegment;
using kv840::TemperatureBarModel;

namespace {

// A 250 px high control gives a 240 px tube: one pixel per degree over -40 .. 200, so
// level(t) = 205 - t and the zero line sits at row 205.
TemperatureBarModel defaultBar() {
    return TemperatureBarModel(0, 0, 50, 250, -40.0f, 200.0f);
}

} // namespace

TEST(Shading, DarkShadeKeepsSeventyPercentRoundedDown) {
    // 216, 206 and 214 times 0.7 give 151.2, 144.2 and 149.8, which become 151, 144 and 149.
    // Likewise 255 gives 178.5, which becomes 178, and 1 gives 0.7, which becomes 0, so the value
    // is truncated, not rounded.
    EXPECT_EQ(kv840::darkShade({216, 206, 214}), (kv840::Rgb{151, 144, 149}));
    EXPECT_EQ(kv840::darkShade({255, 0, 1}), (kv840::Rgb{178, 0, 0}));
}

TEST(Shading, CylinderIsDarkAtBothEdgesAndFullInTheMiddle) {
    const kv840::Rgb full{0, 255, 0};
    const kv840::Rgb dark = kv840::darkShade(full);
    // For a count of 2 the middle index count/2 equals the last index, which is why the right-edge
    // check below is skipped.
    for (int count : {2, 3, 12, 31}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(kv840::cylinderShade(full, 0, count), dark);
        EXPECT_EQ(kv840::cylinderShade(full, count / 2, count), full);
        if (count > 2) {
            EXPECT_EQ(kv840::cylinderShade(full, count - 1, count), dark);
        }
        // From the left edge to the middle, the green channel never decreases.
        for (int i = 1; i <= count / 2; ++i) {
            EXPECT_GE(kv840::cylinderShade(full, i, count).g,
                      kv840::cylinderShade(full, i - 1, count).g);
        }
    }
    // With one column or none there is no edge to darken, so the full colour comes back.
    EXPECT_EQ(kv840::cylinderShade(full, 0, 1), full);
    EXPECT_EQ(kv840::cylinderShade(full, 0, 0), full);
}

struct StepCase {
    float minimum;
    float maximum;
    int step;
};

class BarStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(BarStep, FollowsTheWholeSpan) {
    const StepCase& c = GetParam();
    EXPECT_EQ(TemperatureBarModel(0, 0, 50, 250, c.minimum, c.maximum).step(), c.step);
}

// The cases pair each threshold: span 101 steps 10 but 100 steps 5, 51 steps 5 but 50 steps 2, and
// 21 steps 2 but 20 steps 1. A span of 20.9 still steps 1.
INSTANTIATE_TEST_SUITE_P(Spans, BarStep,
                         ::testing::Values(StepCase{-40, 200, 10}, StepCase{0, 101, 10},
                                           StepCase{0, 100, 5}, StepCase{0, 51, 5},
                                           StepCase{0, 50, 2}, StepCase{0, 21, 2},
                                           StepCase{0, 20, 1}, StepCase{-10, 10, 1},
                                           StepCase{0, 20.9f, 1}));

TEST(BarScale, DefaultRangeLabelsEveryTwentyDegreesFromMinusFortyWithZeroLine) {
    const TemperatureBarModel bar = defaultBar();
    // The tube is inset 5 px at top and bottom, so a 250 px control gives rows 5 to 245.
    EXPECT_EQ(bar.innerTop(), 5);
    EXPECT_EQ(bar.innerBottom(), 245);
    EXPECT_EQ(bar.zeroLine(), 205); // 40/240 of the height above the inner bottom
    const auto ticks = bar.ticks();
    // 240 degrees at a step of 10 make 24 intervals and 25 ticks. Every second tick is long, which
    // gives the 13 labels.
    ASSERT_EQ(ticks.size(), 25u);
    std::vector<int> labels;
    for (const auto& t : ticks) {
        if (t.isLong) {
            labels.push_back(t.label);
        }
    }
    EXPECT_EQ(labels,
              (std::vector<int>{-40, -20, 0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200}));
    EXPECT_EQ(ticks.front().y, 245);
    // Tick 4 is -40 + 4*10 = 0, which lies on the zero line.
    EXPECT_EQ(ticks[4].y, 205);
    EXPECT_EQ(ticks[4].label, 0);
    EXPECT_EQ(ticks.back().y, 5);
    EXPECT_FALSE(ticks[1].isLong);
}

TEST(BarScale, NarrowRangeStepsOneDegreeWithLabelsEveryTwo) {
    const TemperatureBarModel bar(0, 0, 50, 210, -10.0f, 10.0f); // h = 200, 10 px per degree
    EXPECT_EQ(bar.step(), 1);
    const auto ticks = bar.ticks();
    ASSERT_EQ(ticks.size(), 21u);
    EXPECT_EQ(ticks[0].label, -10);
    EXPECT_EQ(ticks[2].label, -8);
    EXPECT_TRUE(ticks[2].isLong);
    EXPECT_FALSE(ticks[3].isLong);
    EXPECT_EQ(ticks[10].label, 0);
    EXPECT_EQ(ticks[10].y, bar.zeroLine());
    // Here the inner bottom is row 205 and the zero line is 205 - 10*10 = 105. Tick 3 is -7, three
    // degrees above the bottom, so it sits at row 175.
    EXPECT_EQ(ticks[3].y, 205 - 30);
}

TEST(BarScale, LevelsStayInsideTheTube) {
    const TemperatureBarModel bar = defaultBar();
    // level(100) = 205 - 100 = 105. Temperatures beyond the range clamp to rows 5 and 245.
    EXPECT_EQ(bar.level(100.0f), 105);
    EXPECT_EQ(bar.level(200.0f), 5);
    EXPECT_EQ(bar.level(500.0f), 5);
    EXPECT_EQ(bar.level(-40.0f), 245);
    EXPECT_EQ(bar.level(-300.0f), 245);
}

struct FillCase {
    const char* name;
    float value;
    float setpoint;
    std::vector<BarSegment> segments;
};

class BarFillRule : public ::testing::TestWithParam<FillCase> {};

TEST_P(BarFillRule, SplitsAtTheSetpoint) {
    const FillCase& c = GetParam();
    EXPECT_EQ(defaultBar().fill(c.value, c.setpoint), c.segments);
}

// Each segment reads {upper row, lower row, fill}, measured from the zero line at 205. For 150
// with setpoint 100, the part from 205 up to level(100) = 105 is Normal and the part from 105 to
// 55 is Over. When the setpoint lies on the other side of zero from the value, the whole bar is
// Over, and a value of 0 draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarFillRule,
    ::testing::Values(
        FillCase{
            "AboveSetpoint", 150, 100, {{105, 205, BarFill::Normal}, {55, 105, BarFill::Over}}},
        FillCase{"BelowSetpoint", 50, 100, {{155, 205, BarFill::Normal}}},
        FillCase{"PositiveWithNegativeSetpoint", 150, -10, {{55, 205, BarFill::Over}}},
        FillCase{"NegativeWithPositiveSetpoint", -20, 30, {{205, 225, BarFill::Over}}},
        FillCase{"NegativeBeyondNegativeSetpoint",
                 -20,
                 -10,
                 {{205, 215, BarFill::Normal}, {215, 225, BarFill::Over}}},
        FillCase{"NegativeShortOfSetpoint", -5, -10, {{205, 210, BarFill::Normal}}},
        FillCase{"AboveMaximumFillsToTop",
                 250,
                 100,
                 {{105, 205, BarFill::Normal}, {5, 105, BarFill::Over}}},
        FillCase{"BelowMinimumFillsToBottom", -60, 0, {{205, 245, BarFill::Over}}},
        FillCase{"ZeroIsEmpty", 0, 100, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarScale, RangesWithoutExtentDrawNoScaleAndNeverDivide) {
    // A zero span and an inverted span both count as having no extent.
    for (auto [lo, hi] : {std::pair{0.0f, 0.0f}, std::pair{50.0f, 10.0f}}) {
        const TemperatureBarModel bar(0, 0, 50, 250, lo, hi);
        EXPECT_FALSE(bar.hasScale());
        EXPECT_TRUE(bar.ticks().empty());
        EXPECT_TRUE(bar.fill(20.0f, 10.0f).empty());
        // Without a scale, every level falls back to the inner bottom row.
        EXPECT_EQ(bar.level(20.0f), bar.innerBottom());
    }
    // Too low to hold a tube.
    EXPECT_FALSE(TemperatureBarModel(0, 0, 50, 10, -40.0f, 200.0f).hasScale());
}

TEST(BarScale, HugeRangeNeverHasMoreTicksThanRows) {
    // With a span of 4e9 degrees over 240 rows, the ticks must start at the bottom row and move
    // only upwards. There must be no more ticks than rows plus one.
    const TemperatureBarModel bar(0, 0, 50, 250, -2.0e9f, 2.0e9f);
    const std::vector<kv840::BarTick> ticks = bar.ticks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), static_cast<size_t>(bar.height()) + 1);
    EXPECT_EQ(ticks.front().y, bar.innerBottom());
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_LE(ticks[i].y, ticks[i - 1].y);
    }
}

TEST(BarScale, RangeBeyondAnyStepDrawsNoTicks) {
    // With a span of 3e38 degrees, the model returns no ticks at all.
    const TemperatureBarModel bar(0, 0, 50, 250, -1.5e38f, 1.5e38f);
    EXPECT_TRUE(bar.ticks().empty());
}

TEST(BarScale, RangeAboveZeroFillsFromTheBottomAndLabelsItsEnds) {
    // 240 rows over 120 degrees gives 2 px per degree. Zero lies below the range, so the zero line
    // is the inner bottom 245 and level(80) = 245 - 60*2 = 125. Setpoint 200 is above the value,
    // so the whole fill is Normal.
    const TemperatureBarModel bar(0, 0, 50, 250, 20.0f, 140.0f); // 2 px per degree
    EXPECT_EQ(bar.zeroLine(), bar.innerBottom());
    EXPECT_EQ(bar.ticks().front().label, 20);
    EXPECT_EQ(bar.ticks().back().label, 140);
    EXPECT_EQ(bar.fill(80.0f, 200.0f), (std::vector<BarSegment>{{125, 245, BarFill::Normal}}));
}
