// Connecting to the device and disconnecting from it.
//
// Connect: set the Modbus mode and answer time-out, open the transport named
// by "com_name" ("TCP/IP", "UDP/IP" or a serial port), identify the device,
// start the poller, the display update worker and (when logging is enabled)
// the database logger. Any failure is shown as a message and followed by the
// disconnect sequence, so a failed connect leaves everything closed.
// Disconnect: close the dialog windows, stop the workers in reverse order,
// close the transport and return every display to idle.
//
// Calls come from one thread at a time: the user-interface thread, or a
// thread the window runs them on so that it stays responsive (its observer
// then carries each call over). The device is reached only through lum_io.
#pragma once

#include "app_settings.h"
#include "clock.h"
#include "connection_observer.h"
#include "device_map.h"
#include "event_list.h"
#include "live_state.h"
#include "modbus_reader.h"
#include "poll_loop.h"
#include "text_source.h"
#include "worker_slot.h"

#include <chrono>
#include <cstdint>

namespace kv840 {

inline constexpr int kIdentifyAttempts = 5;

class ConnectionManager {
public:
    ConnectionManager(CAppSettings& settings, const TextSource& texts, LiveState& live,
                      WorkerSlots& workers, CListErrors& events, ConnectionObserver& observer,
                      ModbusReader& reader = LumIoReader::instance(),
                      Clock& clock = SystemClock::instance());
    // Without an observer yet: setObserver() must come before the first connect.
    ConnectionManager(CAppSettings& settings, const TextSource& texts, LiveState& live,
                      WorkerSlots& workers, CListErrors& events, ModbusReader& reader,
                      Clock& clock);
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    // Stops the workers this object started (does not close the transport).
    ~ConnectionManager();

    void setObserver(ConnectionObserver& observer) { m_observer = &observer; }
    // The observer is going away: stops the workers that call it (not the
    // transport) and forgets it.
    void detachObserver();

    // The connect/disconnect button: connects when idle, disconnects when connected.
    void OnConnect();
    bool connected() const { return m_live.connected.load() != 0; }

    // Reads registers 0 and 1 up to five attempts of device::attemptsFor()
    // reads each (the retry setting "modbus_responce"); an answer from another
    // device ends an attempt at once. 0 when the device is a KV-840
    // (device::isKv840): id and firmware are stored; -1 otherwise.
    int IdentifyDevice();

    // Closing the main window: while connected, asks whether to end the
    // session; false on No (stay open). On Yes, disconnects. True when the
    // window may close.
    bool ConfirmClose();

    // The database logging thread body, run on connect when "db_bEnable" is 1.
    // It must raise its slot's running flag when started and return once the
    // flag is cleared or a stop is requested. Without a body nothing is logged.
    void setLoggerBody(WorkerBody body) { m_loggerBody = std::move(body); }

    static constexpr std::chrono::milliseconds kStepPause{500};
    static constexpr std::chrono::milliseconds kPollerStopPause{1000};
    static constexpr std::chrono::milliseconds kDialogClosePause{100};
    static constexpr std::chrono::milliseconds kLoggerCheck{100};
    static constexpr std::chrono::milliseconds kDisplayStartDelay{1000};
    static constexpr std::chrono::milliseconds kDisplayPeriod{20};
    static constexpr uint32_t kIdentifyRetryPauseMs = 4;

private:
    bool connectSequence(); // false after a failure was shown
    bool openTransport();
    bool startWorkers();
    void disconnectSequence();
    void closeDialog(WorkerSlot& slot, DialogWindow which, int titleRow);
    void stopLogger();
    // Identity and the logger's event mask back to 0.
    void forgetDevice();
    void stopWorkers();
    void closeTransport();
    // Shows the error and runs the disconnect sequence.
    void fail(int textRow);
    void failWith(const QString& text);
    void displayBody(WorkerSlot& slot);

    CAppSettings& m_settings;
    const TextSource& m_texts;
    LiveState& m_live;
    WorkerSlots& m_workers;
    CListErrors& m_events;
    ConnectionObserver* m_observer = nullptr;
    ModbusReader& m_reader;
    Clock& m_clock;
    PollLoop m_pollLoop;
    WorkerBody m_loggerBody;
};

} // namespace kv840
