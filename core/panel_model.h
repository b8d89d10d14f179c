// The main window's logic without widgets: runs the refresh and the
// one-second clock against the shared state and the event list, so the window
// only paints what they return. Call both from the user-interface thread.
#pragma once

#include "app_settings.h"
#include "channel_refresh.h"
#include "clock.h"
#include "clock_tick.h"
#include "event_list.h"
#include "live_state.h"
#include "text_source.h"

namespace kv840 {

class PanelModel {
public:
    PanelModel(const CAppSettings& settings, const TextSource& texts, LiveState& live,
               CListErrors& events, Clock& clock);

    // One refresh: takes the poll table and link result, records the shown
    // link state, zeroes the poll table while the link is lost, clears and
    // raises the events in the list (newest time now) and publishes the
    // list's active mask for the logger.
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
};

} // namespace kv840
