// When state, availability and event messages go out, driven by a hand-set
// clock: on change, at least every period, and everything after a reconnect.
#include "event_list.h"
#include "publish_schedule.h"

#include <gtest/gtest.h>

namespace kv840::mqtt {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test says so. tickMs returns now, sleepMs adds to it, and
// localNow returns the default value.
class FakeClock final : public Clock {
public:
    uint32_t now = 0;
    uint32_t tickMs() override { return now; }
    LocalDateTime localNow() override { return {}; }
    void sleepMs(uint32_t ms) override { now += ms; }
};

// Builds a pass that differs only in channel 1's temperature, the event mask and the link. The
// fixed identity keeps every other field equal between passes.
DeviceState passWith(int32_t temperature1, uint32_t events = 0, bool up = true) {
    DeviceState state;
    state.linkUp = up;
    state.temperatures[0] = temperature1;
    state.eventMask = events;
    state.deviceId = 2;
    state.firmware = 52;
    return state;
}

// One pass of a scenario: advance the clock, feed a state, expect a verdict.
struct Step {
    // Added to the clock before isDue is asked about this step's state.
    uint32_t advanceMs;
    DeviceState state;
    bool due;
};

TEST(PublishSchedule, ChangedOrPeriodElapsed) {
    // Trace: sends at 0 and at 10000 (1000 + 8999 + 1). The change at 10500 is sent at once. At
    // 11000 only 500 ms have passed since that send, so nothing is due.
    const Step steps[] = {
        {0, passWith(20), true},                              // nothing sent yet
        {1000, passWith(20), false},                          // same values, within the period
        {8999, passWith(20), false},                          // 9.999 s
        {1, passWith(20), true},                              // 10 s: due though nothing changed
        {500, passWith(21), true},                            // changed: at once
        {500, passWith(21), false},                           // the period restarted at the change
        {100, passWith(21, event::breakage(1)), true},        // an event is a change
        {100, passWith(21, event::breakage(1), false), true}, // so is the link
    };
    FakeClock clock;
    PublishSchedule schedule(clock, 10s);
    int index = 0;
    // markSent is called only when the step is due, as a publisher would, so each verdict depends
    // on the last send before it.
    for (const Step& step : steps) {
        clock.now += step.advanceMs;
        const bool due = schedule.isDue(step.state);
        EXPECT_EQ(due, step.due) << "step " << index;
        if (due) {
            schedule.markSent(step.state);
        }
        ++index;
    }
}

// Only the state's time differs from what was sent, and isDue stays false: the time is not
// compared.
TEST(PublishSchedule, TimeAloneIsNoChange) {
    FakeClock clock;
    PublishSchedule schedule(clock, 60s);
    DeviceState state = passWith(20);
    schedule.markSent(state);
    state.time += 5s;
    EXPECT_FALSE(schedule.isDue(state));
}

TEST(PublishSchedule, SurvivesTheTickCounterWrapping) {
    FakeClock clock;
    // 0xFFFFFF00 is 256 ms before the 32-bit counter wraps. Adding 0x200 leaves now at 256, and
    // the elapsed time taken modulo 2^32 is 512 ms, not a huge gap. Adding 488 more makes 1000 ms,
    // one full period, so the state is due.
    clock.now = 0xFFFFFF00u;
    PublishSchedule schedule(clock, 1s);
    schedule.markSent(passWith(20));
    clock.now += 0x200; // 512 ms later, past the wrap
    EXPECT_FALSE(schedule.isDue(passWith(20)));
    clock.now += 488;
    EXPECT_TRUE(schedule.isDue(passWith(20)));
}

// reset forgets the last send, so the same state that was just not due becomes due again.
TEST(PublishSchedule, ResetMakesTheNextStateDue) {
    FakeClock clock;
    PublishSchedule schedule(clock, 60s);
    schedule.markSent(passWith(20));
    EXPECT_FALSE(schedule.isDue(passWith(20)));
    schedule.reset();
    EXPECT_TRUE(schedule.isDue(passWith(20)));
}

std::vector<std::string> topicsOf(const std::vector<Message>& messages) {
    std::vector<std::string> topics;
    for (const Message& message : messages) {
        topics.push_back(message.topic);
    }
    return topics;
}

// With no earlier pass there is nothing to compare against, so the breakage bit already set makes
// no event message. Only availability and state are sent, in that order, and both are retained.
TEST(DevicePublication, FirstPassSendsAvailabilityAndStateButNoEvents) {
    FakeClock clock;
    // Topics are prefix, device and kind joined with '/', here "p/oven/...".
    DevicePublication publication("p", "oven", clock, 10s);
    const auto messages = publication.update(passWith(20, event::breakage(2)));
    ASSERT_EQ(topicsOf(messages),
              (std::vector<std::string>{"p/oven/availability", "p/oven/state"}));
    EXPECT_EQ(messages[0].payload, "online");
    EXPECT_TRUE(messages[0].retain);
    EXPECT_TRUE(messages[1].retain);
    EXPECT_NE(messages[1].payload.find("\"temperatures\":[20,"), std::string::npos);
}

TEST(DevicePublication, LinkLossAndReturn) {
    FakeClock clock;
    DevicePublication publication("p", "oven", clock, 10s);
    publication.update(passWith(20));
    clock.now += 100;
    // Same state 100 ms later and within the period: nothing to send.
    EXPECT_TRUE(publication.update(passWith(20)).empty());

    clock.now += 100;
    // Losing the link sends three messages in a fixed order: availability offline, the state with
    // link offline, and the no_communication event as active.
    const auto lost = publication.update(passWith(20, event::kNoCommunication, false));
    ASSERT_EQ(topicsOf(lost),
              (std::vector<std::string>{"p/oven/availability", "p/oven/state", "p/oven/event"}));
    EXPECT_EQ(lost[0].payload, "offline");
    EXPECT_NE(lost[1].payload.find("\"link\":\"offline\""), std::string::npos);
    EXPECT_NE(lost[2].payload.find("\"event\":\"no_communication\""), std::string::npos);
    EXPECT_NE(lost[2].payload.find("\"active\":true"), std::string::npos);
    EXPECT_FALSE(lost[2].retain) << "an event is news, not a state";

    clock.now += 100;
    // When the link returns, the event message reports no_communication as no longer active.
    const auto back = publication.update(passWith(20));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].payload, "online");
    EXPECT_NE(back[2].payload.find("\"active\":false"), std::string::npos);
}

// The first send is at 0. The pass at 9000 is not yet due. republish at 9000 sends availability
// and state and restarts the period, so 18000 is only 9 s later and sends nothing. At 19000 the 10
// s are up, and the pass yields a single message.
TEST(DevicePublication, RepublishGivesTheLastStateAndRestartsThePeriod) {
    FakeClock clock;
    DevicePublication publication("p", "oven", clock, 10s);
    EXPECT_TRUE(publication.republish().empty()) << "nothing known before the first pass";
    publication.update(passWith(20));
    clock.now += 9000;
    publication.update(passWith(20));
    const auto again = publication.republish();
    ASSERT_EQ(topicsOf(again), (std::vector<std::string>{"p/oven/availability", "p/oven/state"}));
    EXPECT_EQ(again[0].payload, "online");
    EXPECT_NE(again[1].payload.find("\"temperatures\":[20,"), std::string::npos);
    clock.now += 9000; // 18 s after the first send, 9 s after the republish
    EXPECT_TRUE(publication.update(passWith(20)).empty());
    clock.now += 1000;
    EXPECT_EQ(publication.update(passWith(20)).size(), 1u);
}

TEST(DevicePublication, StateRetainedOnlyWhenAsked) {
    FakeClock clock;
    // The last argument turns off retain for the state. Availability is retained either way.
    DevicePublication publication("p", "oven", clock, 10s, false);
    // A braced list is evaluated left to right, so republish runs after update and has a state to
    // give.
    for (const auto& messages : {publication.update(passWith(20)), publication.republish()}) {
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[0].retain) << "availability is always retained";
        EXPECT_FALSE(messages[1].retain);
    }
}

} // namespace
} // namespace kv840::mqtt
