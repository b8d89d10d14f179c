#include "panel_model.h"

namespace kv840 {

PanelModel::PanelModel(const CAppSettings& settings, const TextSource& texts, LiveState& live,
                       CListErrors& events, Clock& clock)
    : m_settings(settings), m_texts(texts), m_live(live), m_events(events), m_clock(clock) {}

RefreshResult PanelModel::refresh() {
    RefreshInput input;
    input.values = m_live.pollTable.snapshot();
    input.linkResult = m_live.pollStatus.linkResult.load();
    input.shownLinkState = m_live.shownLinkState.load();
    input.lostLinkSeconds = m_live.lostLinkSeconds.load();
    input.activeEvents = m_events.activeMask();
    RefreshResult result = RefreshChannels(input, m_settings, m_texts);
    m_live.shownLinkState.store(result.shownLinkState);
    m_events.ClearEvents(result.clearEvents, true);
    m_events.RaiseEvents(result.raiseEvents, true);
    m_live.eventMask.store(m_events.activeMask());
    // Zeroed only after the mask carries the lost link: the logger reads the
    // table first and the mask second, so a zero it sees always comes with
    // the event that says the row has no values.
    if (result.linkLost) {
        m_live.pollTable.zeroValues();
    }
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
    m_live.connectionSeconds.store(result.connectionSeconds);
    m_live.lostLinkSeconds.store(result.lostLinkSeconds);
    return result;
}

} // namespace kv840
