// kv840ctl's connection: the connection core's own connect (transport,
// identification) with a console in place of the window. Without live
// polling the connection asks for a link without a poller, so a command's
// requests have the link to themselves and nothing is started to be undone.
#pragma once

#include "app_settings.h"
#include "connection_manager.h"
#include "event_list.h"
#include "live_state.h"
#include "text_source.h"

#include <QTextStream>

namespace kv840::ctl {

// Prints the core's messages to standard error and does nothing else a window
// would do.
class ConsoleObserver final : public WindowlessObserver {
public:
    explicit ConsoleObserver(QTextStream& err) : m_err(err) {}
    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override;

private:
    QTextStream& m_err;
};

class CtlSession {
public:
    CtlSession(CAppSettings& settings, const TextSource& texts, QTextStream& err);
    // Disconnects when still connected.
    ~CtlSession();
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;

    // True when connected and identified; a failure has been printed.
    bool connect(bool livePolling);
    void disconnect();
    bool connected() const { return m_connection.connected(); }

    LiveState& live() { return m_live; }
    CListErrors& events() { return m_events; }
    WorkerSlots& workers() { return m_workers; }
    ConnectionManager& connection() { return m_connection; }

private:
    ConsoleObserver m_observer;
    LiveState m_live;
    WorkerSlots m_workers;
    CListErrors m_events;
    ConnectionManager m_connection;
};

} // namespace kv840::ctl
