// Connecting to the device and disconnecting from it.
//
// Connect: open the link named by "com_name" ("TCP/IP", "UDP/IP" or a serial
// port) with the Modbus mode and answer time-out, identify every device
// session on it, then, when the caller asks for polling, start the sinks and
// the poller. Any failure is shown as a message and followed by the disconnect
// sequence, so a failed connect leaves everything closed.
// Disconnect: announce it (windows that use the link close themselves), wait
// for those windows' slots to empty, stop the sinks, then the poller, close
// the link and return the shared state to idle.
//
// The connection publishes its state (connection_state.h) to its listeners at
// every step; it does not know who shows it. Calls come from one thread at a
// time: the user-interface thread, or a thread the window runs them on so
// that it stays responsive. The device is reached only through the link.
#pragma once

#include "app_settings.h"
#include "clock.h"
#include "connection_observer.h"
#include "connection_state.h"
#include "device_link.h"
#include "device_map.h"
#include "device_session.h"
#include "live_sample.h"
#include "live_state.h"
#include "text_source.h"
#include "worker_slot.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kv840 {

inline constexpr int kIdentifyAttempts = 5;

class ConnectionManager {
public:
    // `link` none: the connection opens its own lum_io link. `observer` must
    // be set (here or by setObserver) before the first connect.
    ConnectionManager(CAppSettings& settings, const TextSource& texts, LiveState& live,
                      WorkerSlots& workers, ConnectionObserver* observer = nullptr,
                      DeviceLink* link = nullptr, Clock& clock = SystemClock::instance());
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    // Stops the poller and the sinks (does not close the link).
    ~ConnectionManager();

    void setObserver(ConnectionObserver& observer) { m_observer = &observer; }
    // The observer is going away: stops the poller and the sinks and forgets it.
    void detachObserver();

    // Listeners of the published state; each is told the current state at
    // once. The id is for unsubscribe. Any thread.
    int subscribe(ConnectionStateListener listener);
    void unsubscribe(int id);
    ConnectionState state() const;

    // Sinks of the live samples; must outlive the connection or be removed
    // while idle. Registered while idle only.
    void addSink(LiveSampleSink& sink);
    void removeSink(LiveSampleSink& sink);

    // The device at "modbus_adr" (read at every connect): its session keeps
    // its table and poller state in the LiveState, where the windows read them.
    DeviceSession& mainSession() { return m_mainSession; }
    // A further device on the same bus, polled in turn with the main one and
    // identified with it at connect. Added while idle only.
    DeviceSession& addDeviceSession(uint32_t address);
    std::size_t sessionCount() const { return 1 + m_extraSessions.size(); }

    // Opens the link and identifies the devices; with `options.polling` also
    // starts the sinks and the poller. True when connected; a failure has been
    // shown and everything is closed again. Only while idle.
    bool connect(ConnectOptions options = {});
    // Ends the connection; nothing while idle.
    void disconnect();
    // The connect/disconnect button: connects with polling when idle,
    // disconnects when connected.
    void OnConnect();
    bool connected() const { return m_live.connected.load() != 0; }

    // Reads registers 0 and 1 of the main device up to five attempts of
    // device::attemptsFor() reads each (the retry setting "modbus_responce");
    // an answer from another device ends an attempt at once. 0 when the device
    // is a KV-840 (device::isKv840): id and firmware are stored; -1 otherwise.
    int IdentifyDevice();

    // Closing the main window: while connected, asks whether to end the
    // session; false on No (stay open). On Yes, disconnects. True when the
    // window may close.
    bool ConfirmClose();

    static constexpr std::chrono::milliseconds kStepPause{500};
    static constexpr std::chrono::milliseconds kPollerStopPause{1000};
    // Steps and limit of waiting for the windows that use the link to close.
    static constexpr std::chrono::milliseconds kWindowCloseStep{100};
    static constexpr int kWindowCloseSteps = 50;
    static constexpr uint32_t kIdentifyRetryPauseMs = 4;

private:
    bool connectSequence(const ConnectOptions& options); // false after a failure was shown
    bool openLink();
    int identify(DeviceSession& session);
    bool startSinks();
    void stopSinks();
    void disconnectSequence();
    void waitForLinkWindows();
    // Identity and published events back to 0.
    void forgetDevice();
    void stopPolling();
    void pollerBody(WorkerSlot& slot);
    void publish(ConnectionPhase phase, int textRow = -1);
    // Shows the error and runs the disconnect sequence.
    void fail(int textRow);
    void failWith(const QString& text);

    CAppSettings& m_settings;
    const TextSource& m_texts;
    LiveState& m_live;
    WorkerSlots& m_workers;
    ConnectionObserver* m_observer = nullptr;
    std::unique_ptr<DeviceLink> m_ownLink;
    DeviceLink& m_link;
    Clock& m_clock;
    DeviceSession m_mainSession;
    std::vector<std::unique_ptr<DeviceSession>> m_extraSessions;
    std::vector<LiveSampleSink*> m_sinks;
    std::vector<LiveSampleSink*> m_startedSinks;
    bool m_polling = false;

    mutable std::mutex m_stateMutex;
    ConnectionState m_state; // guarded by m_stateMutex
    // Held while listeners are told, so that one unsubscribed is never called
    // after unsubscribe returns. A listener must not subscribe or unsubscribe.
    std::mutex m_listenerMutex;
    std::map<int, ConnectionStateListener> m_listeners; // guarded by m_listenerMutex
    int m_nextListener = 1;                             // guarded by m_listenerMutex
};

} // namespace kv840
