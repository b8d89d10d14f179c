/*
 * Tests pure models of small controls with no widgets involved. These are label alignment inside a
 * box, a lamp's lit state under blinking, and a button's face, caption placement and mouse-state
 * changes. Most cases are parameterized tables checked against fixed numbers.
 */
#include "cool_button_model.h"
#include "label_layout.h"
#include "led_model.h"

#include <gtest/gtest.h>

using kv840::CoolFace;
using kv840::TextOrigin;
namespace align = kv840::label_align;

struct AlignCase {
    int bits;
    TextOrigin origin;
};

class LabelAlignment : public ::testing::TestWithParam<AlignCase> {};

// A 100 by 30 box and a 40 by 10 block leave 60 by 20 of spare room. No bits gives the top left
// {0,0}, and kDefault centres both ways at {30,10}. Right takes all 60, bottom takes all 20 and
// vertical centre takes 10. kHCenter with kRight gives 30, so the centre wins.
TEST_P(LabelAlignment, PlacesTheTextBlock) {
    // A 40 x 10 text block in a 100 x 30 box.
    EXPECT_EQ(kv840::alignText(100, 30, 40, 10, GetParam().bits), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(Bits, LabelAlignment,
                         ::testing::Values(AlignCase{0, {0, 0}},
                                           AlignCase{align::kDefault, {30, 10}},
                                           AlignCase{align::kRight | align::kVCenter, {60, 10}},
                                           AlignCase{align::kVCenter, {0, 10}},
                                           AlignCase{align::kBottom, {0, 20}},
                                           AlignCase{align::kRight | align::kBottom, {60, 20}},
                                           AlignCase{align::kHCenter | align::kRight, {30, 0}}));

// The spare room is negative here, 100 − 140 = −40 and 30 − 50 = −20. Halved, it gives {−20,−10},
// so the text overhangs both edges evenly and is not clamped to 0.
TEST(LabelAlignment, OversizedTextCentresAcrossBothEdges) {
    EXPECT_EQ(kv840::alignText(100, 30, 140, 50, align::kDefault), (TextOrigin{-20, -10}));
}

struct LampCase {
    bool on;
    bool blinking;
    bool phase;
    bool lit;
};

class LampColours : public ::testing::TestWithParam<LampCase> {};

// The lamp is lit when it is on and steady, or on, blinking and one tick in. Off is never lit,
// whatever the phase.
TEST_P(LampColours, LitOnlyWhenOnAndSteadyOrInTheLitPhase) {
    const LampCase& c = GetParam();
    kv840::LedState s;
    s.setOn(c.on);
    s.setBlinking(c.blinking);
    if (c.phase) {
        s.tick();
    }
    EXPECT_EQ(s.lit(), c.lit);
}

INSTANTIATE_TEST_SUITE_P(
    States, LampColours,
    ::testing::Values(LampCase{false, false, false, false}, LampCase{false, true, true, false},
                      LampCase{true, false, false, true}, LampCase{true, false, true, true},
                      LampCase{true, true, false, false}, LampCase{true, true, true, true}));

// Starting from on and blinking, four ticks give lit, dark, lit, dark. The blink period constant
// is 400 ms.
TEST(LampBlink, EveryTickAlternatesAndThePeriodIs400ms) {
    kv840::LedState s;
    s.setOn(true);
    s.setBlinking(true);
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        s.tick();
        seen.push_back(s.lit());
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(kv840::LedState::kBlinkPeriod.count(), 400);
}

struct FaceCase {
    bool enabled;
    bool pressed;
    bool hover;
    bool focus;
    CoolFace face;
};

class CoolButtonFace : public ::testing::TestWithParam<FaceCase> {};

// Disabled beats every other flag, pressed beats hover, and hover or focus alone each give the
// hover face.
TEST_P(CoolButtonFace, DisabledThenPressedThenHoverOrFocus) {
    const FaceCase& c = GetParam();
    EXPECT_EQ(kv840::coolFace(c.enabled, c.pressed, c.hover, c.focus), c.face);
}

INSTANTIATE_TEST_SUITE_P(States, CoolButtonFace,
                         ::testing::Values(FaceCase{false, true, true, true, CoolFace::Disabled},
                                           FaceCase{true, true, true, false, CoolFace::Pressed},
                                           FaceCase{true, false, true, false, CoolFace::Hover},
                                           FaceCase{true, false, false, true, CoolFace::Hover},
                                           FaceCase{true, false, false, false, CoolFace::Normal}));

// The spare room is halved rounding up: 120 − 50 = 70 gives 35, 40 − 15 = 25 gives 13, and 120 −
// 51 = 69 also gives 35. The pressed face moves the caption one pixel right and one pixel down, to
// {36,14}.
TEST(CoolButtonCaption, CentredOnTheFaceAndNudgedWhenPressed) {
    EXPECT_EQ(kv840::coolTextOrigin(120, 40, 50, 15, CoolFace::Normal), (TextOrigin{35, 13}));
    EXPECT_EQ(kv840::coolTextOrigin(120, 40, 50, 15, CoolFace::Pressed), (TextOrigin{36, 14}));
    EXPECT_EQ(kv840::coolTextOrigin(120, 40, 51, 15, CoolFace::Hover), (TextOrigin{35, 13}));
}

// Each call returns true only when hover or press actually changed, which is when a repaint is
// needed.
TEST(CoolButtonMouse, TracksHoverAndPressAndReportsOnlyChanges) {
    kv840::CoolButtonState s;
    EXPECT_TRUE(s.mouseMove(true, false));
    EXPECT_TRUE(s.hover());
    EXPECT_FALSE(s.pressed());
    EXPECT_FALSE(s.mouseMove(true, false)); // nothing new: no repaint
    EXPECT_TRUE(s.leftDown());
    EXPECT_TRUE(s.pressed());
    EXPECT_TRUE(s.mouseMove(false, true)); // dragged outside: both cleared
    EXPECT_FALSE(s.hover());
    EXPECT_FALSE(s.pressed());
    EXPECT_TRUE(s.mouseMove(true, true)); // back inside with the left button only
    EXPECT_TRUE(s.pressed());
    // Releasing the button clears hover as well as press. That is why the next move inside reports
    // a change again.
    EXPECT_TRUE(s.leftUp());
    EXPECT_FALSE(s.hover());
    EXPECT_TRUE(s.mouseMove(true, false));
    EXPECT_TRUE(s.mouseLeave());
    EXPECT_FALSE(s.hover());
    EXPECT_FALSE(s.mouseLeave());
}
