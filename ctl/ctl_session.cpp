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
      m_connection(settings, texts, m_live, m_workers, &m_observer) {}

CtlSession::~CtlSession() {
    disconnect();
}

bool CtlSession::connect(bool livePolling) {
    return m_connection.connect(ConnectOptions{livePolling});
}

void CtlSession::disconnect() {
    m_connection.disconnect();
}

} // namespace kv840::ctl
