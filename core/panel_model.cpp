/*
 * Connects the shared live state to the pure refresh and clock-tick steps. Each call gathers an
 * input record from atomics, the session or the settings, runs the step, then writes back the
 * values that step owns. refresh also brings the event list into line with the mask the poller
 * published.
 */
#include "panel_model.h"

#include <limits>

namespace kv840 {

PanelModel::PanelModel(const CAppSettings& settings, const TextSource& texts, LiveState& live,
                       CListErrors& events, Clock& clock, const DeviceSession* session)
    : m_settings(settings), m_texts(texts), m_live(live), m_events(events), m_clock(clock),
      m_session(session) {}

RefreshResult PanelModel::refresh() {
    RefreshInput input;
    uint32_t published = 0;
    // A session's sample is one consistent pass and is used only while connected. Otherwise the
    // values come from the live table and the published mask.
    if (m_session != nullptr && m_live.connected.load() != 0) {
        const LiveSample sample = m_session->latest();
        published = sample.eventMask;
        input.values = sample.values;
        input.linkResult = sample.linkResult;
    } else {
        published = m_live.eventMask.load();
        input.values = m_live.pollTable.snapshot();
        input.linkResult = m_live.pollStatus.linkResult.load();
    }
    input.shownLinkState = m_live.shownLinkState.load();
    // The poller decided whether the link is lost; the display follows it.
    input.lostLinkSeconds =
        (published & event::kNoCommunication) != 0 ? std::numeric_limits<uint32_t>::max() : 0;
    input.activeEvents = m_events.activeMask();
    RefreshResult result = RefreshChannels(input, m_settings, m_texts);
    m_live.shownLinkState.store(result.shownLinkState);
    // The list shows what the poller detected, not what this step would.
    const uint32_t active = m_events.activeMask();
    // Events are cleared before they are raised, and both calls work from the mask as it was
    // before either ran. With active 0b1010 and published 0b0110, bit 3 is cleared, bit 2 is
    // raised and bit 1 is left untouched.
    m_events.ClearEvents(active & ~published, true);
    m_events.RaiseEvents(published & ~active, true);
    result.clearEvents = active & ~published;
    result.raiseEvents = published & ~active;
    result.eventMask = published;
    return result;
}

ClockTickResult PanelModel::clockTick() {
    ClockTickInput input;
    input.connected = m_live.connected.load() != 0;
    input.connectionSeconds = m_live.connectionSeconds.load();
    input.lostLinkSeconds = m_live.lostLinkSeconds.load();
    input.shownLinkState = m_live.shownLinkState.load();
    input.lostConnectSeconds = m_settings.modbus_lost_connect;
    input.deviceId = m_live.deviceId.load();
    input.firmware = m_live.firmware.load();
    input.pollRate = m_live.pollStatus.pollRate.load();
    input.now = m_clock.localNow();
    ClockTickResult result = OnClockTick(input, m_texts);
    // Only the two counters go back to the live state; the tick never changes the shown link
    // state.
    m_live.connectionSeconds.store(result.connectionSeconds);
    m_live.lostLinkSeconds.store(result.lostLinkSeconds);
    return result;
}

} // namespace kv840
