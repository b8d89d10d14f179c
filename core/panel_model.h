// The main window's logic without widgets: runs the refresh and the
// one-second clock against the shared state and the event list, so the window
// only paints what they return. Call both from the user-interface thread.
#pragma once

#include "app_settings.h"
#include "channel_refresh.h"
#include "clock.h"
#include "clock_tick.h"
#include "device_session.h"
#include "event_list.h"
#include "live_state.h"
#include "text_source.h"

namespace kv840 {

class PanelModel {
public:
    // With `session`, the refresh shows its latest sample (values and events
    // of one pass); without, the live state's table and published events.
    PanelModel(const CAppSettings& settings, const TextSource& texts, LiveState& live,
               CListErrors& events, Clock& clock, const DeviceSession* session = nullptr);

    // One refresh: takes the poll table, the link result and the events the
    // poller published, records the shown link state and brings the event
    // list to the published events (rows stamped now). Detects nothing
    // itself: events come from the poller whether the display runs or not.
    RefreshResult refresh();

    // One tick of the one-second clock: counts connection and lost-link
    // seconds and gives the texts of the clock and the title.
    ClockTickResult clockTick();

private:
    const CAppSettings& m_settings;
    const TextSource& m_texts;
    LiveState& m_live;
    CListErrors& m_events;
    Clock& m_clock;
    const DeviceSession* m_session;
};

} // namespace kv840
