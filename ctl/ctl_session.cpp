/*
 * Runs kv840ctl's connection with a console observer in place of a window. The session owns the
 * observer, live state, worker slots and event list, and hands them to the connection manager;
 * connect and disconnect pass straight through to it.
 */
#include "ctl_session.h"

#include "clock.h"
#include "row_format.h"

namespace kv840::ctl {

PromptAnswer ConsoleObserver::ask(QWidget*, const Prompt& prompt) {
    // The text goes to standard error with its line breaks made plain, and is flushed at once so
    // it shows before the answer is acted on.
    m_err << prompt.caption << ": " << params::plainLineBreaks(prompt.text) << '\n';
    m_err.flush();
    // Nobody to ask: a question's preselected answer stands, any other box is closed.
    return prompt.buttons == PromptButtons::YesNo ? prompt.defaultAnswer
                                                  : negativeAnswer(prompt.buttons);
}

// The connection is built last in member order, so everything it is handed already exists.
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
