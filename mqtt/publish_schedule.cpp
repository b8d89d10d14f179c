/*
 * PublishSchedule decides when a state message is due, from the last state sent and the clock's
 * millisecond tick. DevicePublication owns one schedule and compares each pass with the previous
 * pass for link and event changes. It turns the results into Messages. republish goes through
 * markSent, so a state resent after a connection restarts the period.
 */
#include "publish_schedule.h"

#include <algorithm>

namespace kv840::mqtt {

PublishSchedule::PublishSchedule(Clock& clock, std::chrono::milliseconds period)
    : m_clock(clock), m_periodMs(static_cast<uint32_t>(std::max<int64_t>(1, period.count()))) {}

bool PublishSchedule::isDue(const DeviceState& state) {
    if (!m_lastSent || !m_lastSent->sameValues(state)) {
        return true;
    }
    // Unsigned difference: harmless across the tick counter's wrap.
    return m_clock.tickMs() - m_sentAtMs >= m_periodMs;
}

void PublishSchedule::markSent(const DeviceState& state) {
    m_lastSent = state;
    m_sentAtMs = m_clock.tickMs();
}

void PublishSchedule::reset() {
    m_lastSent.reset();
}

DevicePublication::DevicePublication(std::string prefix, std::string device, Clock& clock,
                                     std::chrono::milliseconds period, bool retainState)
    : m_prefix(std::move(prefix)), m_device(std::move(device)), m_schedule(clock, period),
      m_retainState(retainState) {}

std::vector<Message> DevicePublication::update(const DeviceState& state) {
    std::vector<Message> messages;
    // The first pass always counts as a change, so it always publishes the availability.
    const bool linkChanged = !m_last || m_last->linkUp != state.linkUp;
    if (linkChanged) {
        messages.push_back(
            {availabilityTopic(m_prefix, m_device), state.linkUp ? kOnline : kOffline, true});
    }
    if (m_schedule.isDue(state)) {
        messages.push_back({stateTopic(m_prefix, m_device), stateJson(state), m_retainState});
        m_schedule.markSent(state);
    }
    // The first pass has no events to compare with: what is active then was
    // raised before anyone listened, and the state says so.
    if (m_last) {
        for (std::string& payload : eventJson(m_last->eventMask, state.eventMask, state.time)) {
            messages.push_back({eventTopic(m_prefix, m_device), std::move(payload), false});
        }
    }
    m_last = state;
    return messages;
}

std::vector<Message> DevicePublication::republish() {
    if (!m_last) {
        return {};
    }
    // Marking the resend keeps the next pass from sending the same state again before a period has
    // passed.
    m_schedule.markSent(*m_last);
    return {{availabilityTopic(m_prefix, m_device), m_last->linkUp ? kOnline : kOffline, true},
            {stateTopic(m_prefix, m_device), stateJson(*m_last), m_retainState}};
}

} // namespace kv840::mqtt
