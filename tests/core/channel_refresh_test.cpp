/*
 * Tests RefreshChannels, which takes one snapshot of polled values, the events active before, link
 * state and settings, and returns a view for each of the four channels plus event masks, link icon
 * and load management flags. A fixture builds a healthy connected snapshot, and each test changes
 * only the words it is about. Parameterised tables cover the setpoint colour and event rule,
 * sensor fault precedence and link loss timing. The other tests check captions, relay lamps, link
 * icon changes and the clearing of the no-communication event.
 */
#include "channel_refresh.h"
#include "event_list.h"
#include "poll_loop.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace kv840 {
namespace {

// A connected, healthy link with every channel off unless a test says otherwise.
struct RefreshFixture {
    // English texts make the captions and value texts comparable with literal strings.
    test::EnglishTexts english;
    CAppSettings settings;
    RefreshInput input;

    // Both link states are OK, so no icon change or link loss happens unless a test sets one.
    RefreshFixture() {
        settings.setDefaults();
        input.linkResult = kLinkOk;
        input.shownLinkState = kLinkOk;
    }
    // Channel numbers are 1-based; each writes the use, setpoint and temperature words that
    // RefreshChannels reads for that channel.
    void channel(int n, int32_t use, int32_t setpoint, int32_t temperature) {
        input.values[poll::channelUse(n)] = use;
        input.values[poll::setpoint(n)] = setpoint;
        input.values[poll::temperature(n)] = temperature;
    }
    // RefreshChannels is called on the current input, so a test may change the input and run
    // again.
    RefreshResult run() const { return RefreshChannels(input, settings, english.texts); }
};

// One row of the setpoint rule for a measuring channel.
struct SetpointCase {
    int32_t setpoint;
    int32_t reading; // as polled; -999 and 999 are shown as 0
    const char* shown;
    uint32_t background;
    // Raised: the setpoint-exceeded bit is set whatever was active. Cleared: it is dropped.
    // Unchanged: it stays as it was before the run.
    enum { Raised, Cleared, Unchanged } event;
};

class SetpointRuleTest : public ::testing::TestWithParam<SetpointCase> {};

// The rows compare by sign. With a positive setpoint a higher reading is exceeded, 0 up to the
// setpoint is within, and a negative reading shows exceeded but leaves the event alone; a negative
// setpoint mirrors this. For example {30, -5} shows -5 in the exceeded colour and keeps the event
// as it was.
TEST_P(SetpointRuleTest, ColourAndEventFollowTheRule) {
    const SetpointCase& c = GetParam();
    const uint32_t bit = event::setpointExceeded(1);
    // Run once with the event active and once without, to see "unchanged".
    for (const uint32_t before : {0u, bit}) {
        RefreshFixture f;
        f.channel(1, 1, c.setpoint, c.reading);
        f.input.activeEvents = before;
        const RefreshResult r = f.run();
        const ChannelView& view = r.channels[0];
        EXPECT_EQ(view.valueText, c.shown);
        EXPECT_TRUE(view.unitShown);
        // The bar shows the displayed number, so a faulty-sensor marker puts the bar at 0, and the
        // trend point follows the bar.
        EXPECT_EQ(view.barValue, QString(c.shown).toInt());
        EXPECT_EQ(view.trendPoint, view.barValue);
        EXPECT_EQ(view.setpoint, c.setpoint);
        EXPECT_EQ(view.valueBackground, c.background);
        EXPECT_EQ(view.valueTextColour, static_cast<uint32_t>(f.settings.gdi_color_text_value));
        EXPECT_EQ(view.faultLamp, Lamp::Off);
        // Raised must show the bit, Cleared must not, and Unchanged must echo `before`, so both
        // passes of the loop give the same verdict.
        const uint32_t expected = c.event == SetpointCase::Raised    ? bit
                                  : c.event == SetpointCase::Cleared ? 0u
                                                                     : before;
        EXPECT_EQ(r.eventMask & bit, expected) << "event active before: " << (before != 0);
        EXPECT_EQ((r.raiseEvents & bit) != 0, c.event == SetpointCase::Raised);
        EXPECT_EQ((r.clearEvents & bit) != 0, c.event == SetpointCase::Cleared);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SetpointRuleTest,
    ::testing::Values(SetpointCase{30, 35, "35", kColourSetpointExceeded, SetpointCase::Raised},
                      SetpointCase{30, 30, "30", kColourWithinSetpoint, SetpointCase::Cleared},
                      SetpointCase{30, 25, "25", kColourWithinSetpoint, SetpointCase::Cleared},
                      SetpointCase{0, 0, "0", kColourWithinSetpoint, SetpointCase::Cleared},
                      SetpointCase{-10, -15, "-15", kColourSetpointExceeded, SetpointCase::Raised},
                      SetpointCase{-10, -10, "-10", kColourWithinSetpoint, SetpointCase::Cleared},
                      SetpointCase{-10, -5, "-5", kColourWithinSetpoint, SetpointCase::Cleared},
                      SetpointCase{30, -5, "-5", kColourSetpointExceeded, SetpointCase::Unchanged},
                      SetpointCase{-10, 5, "5", kColourSetpointExceeded, SetpointCase::Unchanged},
                      SetpointCase{-10, 0, "0", kColourSetpointExceeded, SetpointCase::Unchanged},
                      // Faulty-sensor markers read as 0 and then follow the same rule.
                      SetpointCase{30, 999, "0", kColourWithinSetpoint, SetpointCase::Cleared},
                      SetpointCase{-5, -999, "0", kColourSetpointExceeded,
                                   SetpointCase::Unchanged}));

// Use word 0 switches the channel off: the text is OFF with no unit, the bar, trend and lamp are
// idle, and the setpoint is still shown.
TEST(RefreshChannels, ChannelOffShowsOffWhateverItReads) {
    RefreshFixture f;
    f.channel(2, 0, 30, 150);
    // Fault bit n + 1 is the short circuit of channel n, so channel 2 uses bit 3.
    f.input.values[poll::kFaults] = 1 << 3; // short circuit of channel 2
    // An off channel asks to clear all three of its events, leaving the mask empty.
    f.input.activeEvents = 0x70;            // all three events of channel 2
    const RefreshResult r = f.run();
    const ChannelView& view = r.channels[1];
    EXPECT_EQ(view.valueText, "OFF");
    EXPECT_FALSE(view.unitShown);
    EXPECT_EQ(view.caption, "Channel 2 - off");
    EXPECT_EQ(view.barValue, 0);
    EXPECT_EQ(view.trendPoint, 0);
    EXPECT_EQ(view.setpoint, 30);
    EXPECT_EQ(view.valueBackground, static_cast<uint32_t>(f.settings.gdi_color_bk_value));
    EXPECT_EQ(view.valueTextColour, static_cast<uint32_t>(f.settings.gdi_color_text_value));
    EXPECT_EQ(view.faultLamp, Lamp::Off);
    EXPECT_EQ(r.clearEvents & 0x70u, 0x70u);
    EXPECT_EQ(r.eventMask, 0u);
}

// In the fault word the short-circuit bit of a channel is channel + 1 and the breakage bit is
// channel + 5; channel 3 uses bits 4 and 8.
struct FaultCase {
    int channel;
    bool shortBit;
    bool breakBit;
    const char* text;
    uint32_t active;
};

class SensorFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SensorFaultTest, FaultShowsTextLampAndOneEvent) {
    const FaultCase& c = GetParam();
    RefreshFixture f;
    // Use 2 is PID control, and 999 is the faulty-sensor marker.
    f.channel(c.channel, 2, 30, 999);
    f.input.values[poll::kFaults] =
        (c.shortBit ? 1 << (c.channel + 1) : 0) | (c.breakBit ? 1 << (c.channel + 5) : 0);
    // Exceeded and the other fault were active before.
    f.input.activeEvents =
        event::setpointExceeded(c.channel) |
        (c.shortBit ? event::breakage(c.channel) : event::shortCircuit(c.channel));
    const RefreshResult r = f.run();
    const ChannelView& view = r.channels[static_cast<std::size_t>(c.channel - 1)];
    EXPECT_EQ(view.valueText, c.text);
    EXPECT_FALSE(view.unitShown);
    EXPECT_EQ(view.barValue, 0);
    EXPECT_EQ(view.trendPoint, 0);
    EXPECT_EQ(view.valueBackground, kColourSensorFault);
    EXPECT_EQ(view.faultLamp, Lamp::Blinking);
    EXPECT_EQ(view.caption, QString("Channel %1 - PID control (auto)").arg(c.channel));
    // Only the fault shown remains active: setpoint-exceeded and the other fault are both dropped.
    // With both bits set, the short circuit wins, showing FCC and only its event.
    EXPECT_EQ(r.eventMask, c.active);
}

INSTANTIATE_TEST_SUITE_P(Faults, SensorFaultTest,
                         ::testing::Values(FaultCase{1, true, false, "FCC", event::shortCircuit(1)},
                                           FaultCase{1, false, true, "FOC", event::breakage(1)},
                                           // Short circuit beats breakage.
                                           FaultCase{3, true, true, "FCC", event::shortCircuit(3)},
                                           FaultCase{4, false, true, "FOC", event::breakage(4)}));

// Use 1 reads "off control", 2 "PID control", 7 "N/A", and -1 is treated as off with no mode
// suffix. With the link mode word untouched the suffix is auto; mode 2 makes it manual.
TEST(RefreshChannels, CaptionNamesControlAndLoadMode) {
    RefreshFixture f;
    f.channel(1, 1, 0, 20);
    f.channel(2, 2, 0, 20);
    f.channel(3, 7, 0, 20);
    f.channel(4, -1, 0, 20);
    RefreshResult r = f.run();
    EXPECT_EQ(r.channels[0].caption, "Channel 1 - off control (auto)");
    EXPECT_EQ(r.channels[1].caption, "Channel 2 - PID control (auto)");
    EXPECT_EQ(r.channels[2].caption, "Channel 3 - N/A (auto)");
    EXPECT_EQ(r.channels[3].caption, "Channel 4 - off");
    f.input.values[poll::kLinkMode] = 2;
    r = f.run();
    EXPECT_EQ(r.channels[0].caption, "Channel 1 - off control (manual)");
}

// Only link mode 2 enables load management; 1 leaves it off.
TEST(RefreshChannels, LinkModeTwoEnablesLoadManagement) {
    RefreshFixture f;
    f.input.values[poll::kLinkMode] = 2;
    EXPECT_TRUE(f.run().loadManagementEnabled);
    f.input.values[poll::kLinkMode] = 1;
    EXPECT_FALSE(f.run().loadManagementEnabled);
}

TEST(RefreshChannels, RelayWordDrivesLoadRelayLamps) {
    RefreshFixture f;
    // Bit n of the relay word lights the load relay lamp of channel n: 0b10010 sets bits 1 and 4.
    f.input.values[poll::kRelays] = 0b10010; // channels 1 and 4
    const RefreshResult r = f.run();
    EXPECT_EQ(r.channels[0].loadRelayLamp, Lamp::On);
    EXPECT_EQ(r.channels[1].loadRelayLamp, Lamp::Off);
    EXPECT_EQ(r.channels[2].loadRelayLamp, Lamp::Off);
    EXPECT_EQ(r.channels[3].loadRelayLamp, Lamp::On);
}

TEST(RefreshChannels, LinkIconFollowsThePollerResult) {
    RefreshFixture f;
    // The icon changes whenever the poller result differs from the state shown. The result becomes
    // the new shown state, and an equal pair reports no change.
    f.input.shownLinkState = 0;
    f.input.linkResult = kLinkFailed;
    RefreshResult r = f.run();
    EXPECT_TRUE(r.linkIconChanged);
    EXPECT_EQ(r.linkIcon, LinkIcon::Failure);
    EXPECT_EQ(r.shownLinkState, kLinkFailed);
    f.input.shownLinkState = kLinkFailed;
    f.input.linkResult = kLinkOk;
    r = f.run();
    EXPECT_TRUE(r.linkIconChanged);
    EXPECT_EQ(r.linkIcon, LinkIcon::Success);
    f.input.shownLinkState = kLinkOk;
    EXPECT_FALSE(f.run().linkIconChanged);
}

// lostSeconds is how long the link has failed; lostConnectSetting is the limit it is compared
// with.
struct LinkLossCase {
    int32_t linkResult;
    int32_t shownBefore;
    uint32_t lostSeconds;
    int32_t lostConnectSetting;
    bool lost;
};

class LinkLossTest : public ::testing::TestWithParam<LinkLossCase> {};

// The link counts as lost when the result is failed and lostSeconds reaches the setting: 5 of 5 is
// lost, 4 of 5 is not, 0 of 0 is. A setting of -1 seen as unsigned is the largest value, so 1000 s
// never reaches it.
TEST_P(LinkLossTest, LostOnlyAfterTheConfiguredSecondsOfFailure) {
    const LinkLossCase& c = GetParam();
    RefreshFixture f;
    f.settings.modbus_lost_connect = c.lostConnectSetting;
    f.input.linkResult = c.linkResult;
    f.input.shownLinkState = c.shownBefore;
    f.input.lostLinkSeconds = c.lostSeconds;
    f.channel(1, 1, 30, 35);
    f.input.values[poll::kRelays] = 0b11110;
    f.input.values[poll::kLinkMode] = 2;
    // Every other active event, including bit 16384, must be gone once the link is lost.
    f.input.activeEvents = event::setpointExceeded(1) | event::breakage(3) | 16384;
    const RefreshResult r = f.run();
    EXPECT_EQ(r.linkLost, c.lost);
    if (!c.lost) {
        EXPECT_EQ(r.channels[0].valueText, "35");
        EXPECT_EQ(r.eventMask & event::kNoCommunication, 0u);
        return;
    }
    // A lost link wipes the view: the only event is no-communication, load management is off, and
    // each channel reads OFF with no setpoint, a blinking fault lamp and an idle relay lamp.
    EXPECT_EQ(r.eventMask, event::kNoCommunication);
    EXPECT_FALSE(r.loadManagementEnabled);
    for (int n = 1; n <= 4; ++n) {
        const ChannelView& view = r.channels[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(view.valueText, "OFF");
        EXPECT_EQ(view.caption, QString("Channel %1 - off").arg(n));
        EXPECT_EQ(view.barValue, 0);
        EXPECT_EQ(view.trendPoint, 0);
        EXPECT_FALSE(view.setpoint.has_value());
        EXPECT_EQ(view.faultLamp, Lamp::Blinking);
        EXPECT_EQ(view.loadRelayLamp, Lamp::Off);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkLossTest,
                         ::testing::Values(LinkLossCase{kLinkFailed, kLinkFailed, 5, 5, true},
                                           LinkLossCase{kLinkFailed, kLinkFailed, 4, 5, false},
                                           // The shown state takes the new result before the check.
                                           LinkLossCase{kLinkFailed, kLinkOk, 5, 5, true},
                                           LinkLossCase{kLinkOk, kLinkFailed, 5, 5, false},
                                           LinkLossCase{kLinkFailed, kLinkFailed, 0, 0, true},
                                           // A negative setting compares unsigned: never reached.
                                           LinkLossCase{kLinkFailed, kLinkFailed, 1000, -1,
                                                        false}));

// A healthy link asks to clear no-communication; raise and clear never name the same bit.
TEST(RefreshChannels, HealthyLinkClearsNoCommunication) {
    RefreshFixture f;
    f.input.activeEvents = event::kNoCommunication;
    const RefreshResult r = f.run();
    EXPECT_NE(r.clearEvents & event::kNoCommunication, 0u);
    EXPECT_EQ(r.eventMask, 0u);
    EXPECT_EQ(r.raiseEvents & r.clearEvents, 0u);
}

} // namespace
} // namespace kv840
