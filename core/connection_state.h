// The connection as the core publishes it. Windows (and any other front end)
// derive everything they show about the connection from this state: the
// connect button's text and icon, which buttons are enabled, the progress
// window, the link icon, whether the trends run, and whether a window that
// needs the link must close. The core knows nothing of who listens.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace kv840 {

enum class ConnectionPhase {
    Idle,          // no link
    Connecting,    // the connect sequence runs
    Connected,     // every step of connecting succeeded
    Disconnecting, // the disconnect sequence runs; windows using the link close now
};

struct ConnectionState {
    ConnectionPhase phase = ConnectionPhase::Idle;
    // The progress window while a sequence runs: its caption and its line of
    // text. Empty caption: no progress window.
    QString progressCaption;
    QString progressText;
    // Connected with the live poller running (false for a link without one).
    bool polling = false;
    // Counts every change, so a listener can tell a repeat from a new state.
    uint64_t serial = 0;
};

// What a caller of connect wants from the connection.
struct ConnectOptions {
    // Poll the device and feed the sinks. Without it the link is only opened
    // and the device identified: the caller's own requests have it to
    // themselves, and nothing has to be undone afterwards.
    bool polling = true;
};

// Called on the thread that runs the connect or disconnect sequence (often
// not the user-interface thread). Must return promptly without waiting for
// another thread: a window takes a copy and applies it on its own thread.
using ConnectionStateListener = std::function<void(const ConnectionState&)>;

} // namespace kv840
