#include "clock_tick.h"
#include "panel_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace kv840 {
namespace {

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

TEST_F(PanelModelTest, RefreshRaisesEventsInTheListAndPublishesTheMask) {
    live.pollStatus.linkResult = kLinkOk;
    live.pollTable.entry(poll::channelUse(1)).value = 1;
    live.pollTable.entry(poll::setpoint(1)).value = 30;
    live.pollTable.entry(poll::temperature(1)).value = 35;
    RefreshResult r = panel.refresh();
    EXPECT_EQ(live.shownLinkState.load(), kLinkOk);
    EXPECT_EQ(events.activeMask(), event::setpointExceeded(1));
    EXPECT_EQ(live.eventMask.load(), event::setpointExceeded(1));
    EXPECT_EQ(events.rowCount(), 1);
    EXPECT_EQ(r.eventMask, live.eventMask.load());

    live.pollTable.entry(poll::temperature(1)).value = 25;
    panel.refresh();
    EXPECT_EQ(live.eventMask.load(), 0u);
    ASSERT_EQ(events.rowCount(), 1);
    EXPECT_EQ(events.displayRow(0).active, 0);
}

TEST_F(PanelModelTest, LostLinkZeroesTheTableAndRaisesNoCommunication) {
    settings.modbus_lost_connect = 2;
    live.pollStatus.linkResult = kLinkOk;
    live.pollTable.entry(poll::channelUse(2)).value = 1;
    live.pollTable.entry(poll::temperature(2)).value = 20;
    live.pollTable.entry(poll::kLinkMode).value = 2;
    panel.refresh();
    // The poller's reads fail from now on; the clock counts the seconds.
    live.pollStatus.linkResult = kLinkFailed;
    panel.refresh();
    panel.clockTick();
    EXPECT_FALSE(panel.refresh().linkLost);
    EXPECT_EQ(live.pollTable.value(poll::temperature(2)), 20);
    panel.clockTick();
    panel.clockTick(); // stays at the setting
    EXPECT_EQ(live.lostLinkSeconds.load(), 2u);
    const RefreshResult r = panel.refresh();
    EXPECT_TRUE(r.linkLost);
    for (std::size_t i = 0; i < live.pollTable.size(); ++i) {
        EXPECT_EQ(live.pollTable.value(i), 0) << i;
    }
    EXPECT_EQ(live.eventMask.load(), event::kNoCommunication);
    EXPECT_EQ(events.displayRow(0).text, "No communication with the device!");
    // One good read resets the count at the next tick.
    live.pollStatus.linkResult = kLinkOk;
    panel.refresh();
    panel.clockTick();
    EXPECT_EQ(live.lostLinkSeconds.load(), 0u);
    EXPECT_EQ(live.eventMask.load(), 0u);
}

TEST_F(PanelModelTest, ClockCountsConnectionTimeAndTitlesWhileConnected) {
    live.connected = 1;
    live.deviceId = 2;
    live.firmware = 55;
    live.pollStatus.pollRate = 41.5f;
    live.connectionSeconds = 3599;
    clock.setLocal({2025, 3, 7, 8, 5, 9});
    ClockTickResult tick = panel.clockTick();
    EXPECT_EQ(tick.connectionTime, "001:00:00");
    EXPECT_EQ(tick.dateTime, "7.3.2025 / 08:05:09");
    EXPECT_TRUE(tick.title.startsWith(
        "Control panel KV-840   ID:[2]   FW:[55]   Speed:[41.50] par./sec   "))
        << tick.title.toStdString();
    EXPECT_EQ(tick.title, english.texts.text(row::kTitleConnected)
                              .replace("[%d]   FW:[%d]", "[2]   FW:[55]")
                              .replace("%.2f", "41.50"));
    // Disconnected: back to 000:00:00 and the idle title.
    live.connected = 0;
    tick = panel.clockTick();
    EXPECT_EQ(tick.connectionTime, "000:00:00");
    EXPECT_EQ(tick.title, english.texts.text(row::kTitleIdle));
    EXPECT_EQ(live.connectionSeconds.load(), 0u);
}

TEST(ClockTick, ConnectionTimeFormat) {
    EXPECT_EQ(formatConnectionTime(0), "000:00:00");
    EXPECT_EQ(formatConnectionTime(59), "000:00:59");
    EXPECT_EQ(formatConnectionTime(3661), "001:01:01");
    EXPECT_EQ(formatConnectionTime(1000 * 3600 + 5), "1000:00:05");
}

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
