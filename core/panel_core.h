// The objects every window of the program works with, in one place: the
// settings record, the texts, the live state the workers share, the worker
// slots, the event list and the connection. The application object builds one
// and hands it by reference to the main window and to the factories of the
// other windows, so that no window reaches another window's members.
//
// Lives as long as the program's windows; its destructor stops every worker
// it started. Call its members from the user-interface thread unless a
// member's own header says otherwise.
#pragma once

#include "app_settings.h"
#include "clock.h"
#include "connection_manager.h"
#include "connection_observer.h"
#include "device_link.h"
#include "event_list.h"
#include "language_texts.h"
#include "live_state.h"
#include "text_source.h"

#include <functional>

namespace kv840 {

class PanelCore {
public:
    // `link` none: the connection opens its own lum_io link.
    PanelCore(CAppSettings& settings, const CLanguage& language, DeviceLink* link = nullptr,
              Clock& clock = SystemClock::instance());
    PanelCore(const PanelCore&) = delete;
    PanelCore& operator=(const PanelCore&) = delete;
    ~PanelCore();

    CAppSettings& settings() { return m_settings; }
    const CLanguage& language() const { return m_language; }
    const TextSource& texts() const { return m_texts; }
    Clock& clock() { return m_clock; }
    LiveState& live() { return m_live; }
    const LiveState& live() const { return m_live; }
    WorkerSlots& workers() { return m_workers; }
    CListErrors& events() { return m_events; }
    ConnectionManager& connection() { return m_connection; }
    bool connected() const { return m_live.connected.load() != 0; }

    // The file the running database logger writes, empty while it is not
    // logging; the viewer refuses to delete or clear it. Whoever owns the
    // logger sets the source (any thread may call it); without one, empty.
    void setLoggerPathSource(std::function<QString()> source) { m_loggerPath = std::move(source); }
    QString loggerPath() const { return m_loggerPath ? m_loggerPath() : QString(); }

    // Whoever runs the connection (the main window): its messages and pauses.
    // Must be set before the first connect and outlive every connect and
    // disconnect it sees. What it shows comes from connection().subscribe().
    void setObserver(ConnectionObserver& observer) { m_connection.setObserver(observer); }
    // The observer is going: stops the poller and the sinks.
    void detachObserver() { m_connection.detachObserver(); }

private:
    CAppSettings& m_settings;
    const CLanguage& m_language;
    LanguageTexts m_texts;
    Clock& m_clock;
    LiveState m_live;
    WorkerSlots m_workers;
    CListErrors m_events;
    std::function<QString()> m_loggerPath;
    // Last: its destructor stops the workers before the state above goes.
    ConnectionManager m_connection;
};

} // namespace kv840
