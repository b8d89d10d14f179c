/*
 * Connects LiveState to the pure functions RefreshChannels and OnClockTick. refresh copies the
 * poll values, link state and active events in, then writes back the shown link state, zeroes the
 * values on a lost link and applies event clears and raises. clockTick does the same for the
 * connection and lost-link counters.
 */
#include "panel_model.h"

namespace kv840 {

PanelModel::PanelModel(const CAppSettings& settings, const TextSource& texts, LiveState& live,
                       CListErrors& events, Clock& clock)
    : settings_(settings), texts_(texts), live_(live), events_(events), clock_(clock) {}

RefreshResult PanelModel::refresh() {
    RefreshInput input;
    input.values = live_.pollTable.snapshot();
    input.linkResult = live_.pollStatus.linkResult.load();
    input.shownLinkState = live_.shownLinkState.load();
    input.lostLinkSeconds = live_.lostLinkSeconds.load();
    input.activeEvents = events_.activeMask();
    RefreshResult result = RefreshChannels(input, settings_, texts_);
    live_.shownLinkState.store(result.shownLinkState);
    if (result.linkLost) {
        // Only values are zeroed and failure counts are kept, unlike a disconnect's clear.
        live_.pollTable.zeroValues();
    }
    // Clears are applied before raises, and the published mask is read only after both.
    events_.ClearEvents(result.clearEvents, true);
    events_.RaiseEvents(result.raiseEvents, true);
    live_.eventMask.store(events_.activeMask());
    return result;
}

ClockTickResult PanelModel::clockTick() {
    ClockTickInput input;
    input.connected = live_.connected.load() != 0;
    input.connectionSeconds = live_.connectionSeconds.load();
    input.lostLinkSeconds = live_.lostLinkSeconds.load();
    input.shownLinkState = live_.shownLinkState.load();
    input.lostConnectSeconds = settings_.modbus_lost_connect;
    input.deviceId = live_.deviceId.load();
    input.firmware = live_.firmware.load();
    input.pollRate = live_.pollStatus.pollRate.load();
    input.now = clock_.localNow();
    ClockTickResult result = OnClockTick(input, texts_);
    // The counters are stored back so that the next tick continues from them.
    live_.connectionSeconds.store(result.connectionSeconds);
    live_.lostLinkSeconds.store(result.lostLinkSeconds);
    return result;
}

} // namespace kv840
