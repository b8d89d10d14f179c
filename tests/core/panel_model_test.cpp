/*
 * Tests for the panel model's refresh and clock tick. The tests fill a LiveState by hand in place
 * of the poller. refresh reads the poll table, poll status and published event mask, turns them
 * into a RefreshResult, and brings the CListErrors list into line with that mask. It neither
 * detects events itself nor writes the table or the mask back. Given a DeviceSession, refresh
 * shows that session's latest pass instead. clockTick and the free functions formatConnectionTime
 * and OnClockTick turn the connection state into the connection time, date and window title.
 */
#include "clock_tick.h"
#include "panel_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace kv840 {
namespace {

// Members are built in declaration order, and events and panel take the texts, clock, settings and
// live state above them, so those four must stay declared first.
class PanelModelTest : public ::testing::Test {
protected:
    test::EnglishTexts english;
    test::FakeClock clock;
    CAppSettings settings;
    LiveState live;
    CListErrors events{english.texts, clock};
    PanelModel panel{settings, english.texts, live, events, clock};

    void SetUp() override { settings.setDefaults(); }
};

// Channel 1 is in use with temperature 35 over setpoint 30. Each refresh compares the event list
// with live.eventMask and reports the difference as raiseEvents and clearEvents.
TEST_F(PanelModelTest, RefreshBringsTheListToThePublishedEventsWithoutDetectingAny) {
    live.pollStatus.linkResult = kLinkOk;
    live.pollTable.entry(poll::channelUse(1)).value = 1;
    live.pollTable.entry(poll::setpoint(1)).value = 30;
    live.pollTable.entry(poll::temperature(1)).value = 35;
    // The values exceed the setpoint, but only the poller decides events.
    RefreshResult r = panel.refresh();
    EXPECT_EQ(live.shownLinkState.load(), kLinkOk);
    EXPECT_EQ(events.activeMask(), 0u);
    // The colour comes from the table values alone, even while no event is active.
    EXPECT_EQ(r.channels[0].valueBackground, kColourSetpointExceeded);

    live.eventMask = event::setpointExceeded(1) | event::breakage(3);
    r = panel.refresh();
    EXPECT_EQ(events.activeMask(), live.eventMask.load());
    EXPECT_EQ(events.rowCount(), 2);
    EXPECT_EQ(r.raiseEvents, live.eventMask.load());

    live.eventMask = event::breakage(3);
    r = panel.refresh();
    EXPECT_EQ(r.clearEvents, event::setpointExceeded(1));
    EXPECT_EQ(events.activeMask(), event::breakage(3));
    EXPECT_EQ(events.rowCount(), 2); // the cleared one stays as a past event
    EXPECT_EQ(live.eventMask.load(), event::breakage(3)) << "the refresh never publishes";
}

// A failed link result alone does not count as a lost link. Only the kNoCommunication bit in the
// published mask does.
TEST_F(PanelModelTest, LostLinkIsShownWhenThePollerPublishedIt) {
    live.pollStatus.linkResult = kLinkFailed;
    live.pollTable.entry(poll::channelUse(2)).value = 1;
    live.pollTable.entry(poll::temperature(2)).value = 20;
    EXPECT_FALSE(panel.refresh().linkLost);
    live.eventMask = event::kNoCommunication;
    const RefreshResult r = panel.refresh();
    EXPECT_TRUE(r.linkLost);
    // Channel 2 is index 1 in channels. Its lamp blinks because the channel is marked in use while
    // the link is lost.
    EXPECT_EQ(r.channels[1].faultLamp, Lamp::Blinking);
    EXPECT_EQ(events.displayRow(0).text, "No communication with the device!");
    // The table is the poller's: the display leaves it alone.
    EXPECT_EQ(live.pollTable.value(poll::temperature(2)), 20);
}

// The session's pass reads temperature 35 against setpoint 30. The refresh then shows that pass,
// not the bus's newer value, and raises the setpoint event though the test publishes no mask.
TEST_F(PanelModelTest, WithASessionTheRefreshShowsItsLatestPassWhileConnected) {
    test::FakeBus bus;
    bus.addDevice(1);
    bus.setReg(1, device::reg::channelUse(1), 1);
    bus.setReg(1, device::reg::setpoint(1), 30);
    bus.setReg(1, device::reg::temperature(1), 35);
    DeviceSession session(1, bus, settings, english.texts, clock);
    session.setIdentity(2, 55);
    session.start(3);
    PanelModel shown{settings, english.texts, live, events, clock, &session};
    // The session is shown only while connected, so the flag is set before the pass and the
    // refresh.
    live.connected = 1;
    ASSERT_TRUE(session.runPass());
    bus.setReg(1, device::reg::temperature(1), 36); // read by no pass yet
    const RefreshResult r = shown.refresh();
    EXPECT_EQ(r.channels[0].valueText, "35");
    EXPECT_EQ(events.activeMask(), event::setpointExceeded(1));
}

TEST_F(PanelModelTest, ClockCountsConnectionTimeAndTitlesWhileConnected) {
    live.connected = 1;
    live.deviceId = 2;
    live.firmware = 55;
    live.pollStatus.pollRate = 41.5f;
    // With 3599 seconds stored, the tick shows 001:00:00, so it counts the current second before
    // formatting.
    live.connectionSeconds = 3599;
    clock.setLocal({2025, 3, 7, 8, 5, 9});
    ClockTickResult tick = panel.clockTick();
    EXPECT_EQ(tick.connectionTime, "001:00:00");
    EXPECT_EQ(tick.dateTime, "7.3.2025 / 08:05:09");
    EXPECT_TRUE(tick.title.startsWith(
        "Control panel KV-840   ID:[2]   FW:[55]   Speed:[41.50] par./sec   "))
        << tick.title.toStdString();
    // The expected title is the kTitleConnected row with its placeholders filled: the ID and FW
    // placeholders become 2 and 55, and 41.5 becomes 41.50.
    EXPECT_EQ(tick.title, english.texts.text(row::kTitleConnected)
                              .replace("[%d]   FW:[%d]", "[2]   FW:[55]")
                              .replace("%.2f", "41.50"));
    // Disconnected: back to 000:00:00 and the idle title.
    live.connected = 0;
    tick = panel.clockTick();
    EXPECT_EQ(tick.connectionTime, "000:00:00");
    EXPECT_EQ(tick.title, english.texts.text(row::kTitleIdle));
    // Disconnecting also resets the stored counter to zero, not only the text.
    EXPECT_EQ(live.connectionSeconds.load(), 0u);
}

// Hours take at least three digits and widen past 999. For example, 3661 s is 1 h 1 min 1 s, and
// 3600005 s gives 1000:00:05.
TEST(ClockTick, ConnectionTimeFormat) {
    EXPECT_EQ(formatConnectionTime(0), "000:00:00");
    EXPECT_EQ(formatConnectionTime(59), "000:00:59");
    EXPECT_EQ(formatConnectionTime(3661), "001:01:01");
    EXPECT_EQ(formatConnectionTime(1000 * 3600 + 5), "1000:00:05");
}

// The row has a fourth, stray %s. Only the two %d and the %.2f are filled, so the %s passes
// through as text and 3.14159 is cut to 3.14.
TEST(ClockTick, TitleWithStrayPercentInRowIsFilledSafely) {
    struct Texts final : TextSource {
        QString text(int row) const override {
            return row == row::kTitleConnected ? "ID %d FW %d %.2f 100%s" : "";
        }
    } texts;
    ClockTickInput input;
    input.connected = true;
    input.deviceId = 2;
    input.firmware = 51;
    input.pollRate = 3.14159f;
    EXPECT_EQ(OnClockTick(input, texts).title, "ID 2 FW 51 3.14 100%s");
}

} // namespace
} // namespace kv840
