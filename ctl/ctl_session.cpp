#include "ctl_session.h"

#include "clock.h"
#include "row_format.h"

namespace kv840::ctl {

void ConsoleObserver::showMessage(const QString& text, const QString& caption, MessageIcon) {
    m_err << caption << ": " << params::plainLineBreaks(text) << '\n';
    m_err.flush();
}

bool ConsoleObserver::askYesNo(const QString& text, const QString& caption, MessageIcon,
                               bool defaultYes) {
    // Nobody to ask: the default answer stands.
    showMessage(text, caption, MessageIcon::Warning);
    return defaultYes;
}

CtlSession::CtlSession(CAppSettings& settings, const TextSource& texts, QTextStream& err)
    : m_observer(err), m_events(texts, SystemClock::instance()),
      m_connection(settings, texts, m_live, m_workers, m_events, m_observer) {}

CtlSession::~CtlSession() {
    disconnect();
}

bool CtlSession::connect(bool livePolling) {
    m_connection.OnConnect();
    if (!m_connection.connected()) {
        return false;
    }
    if (!livePolling) {
        stopWorker(m_workers.display);
        stopWorker(m_workers.poller);
    }
    return true;
}

void CtlSession::disconnect() {
    if (m_connection.connected()) {
        m_connection.OnConnect();
    }
}

} // namespace kv840::ctl
