/*
 * Runs the connect and disconnect sequences over one DeviceLink that the main device session
 * shares with any extra sessions, and publishes each phase to listeners. A connect clears the
 * shared identity, opens the link and identifies every session. When polling is asked for, it then
 * starts the sinks, then one poller thread that runs the sessions' passes in turn and forwards
 * their samples to the started sinks. A failure shows a message through the observer and falls
 * into disconnectSequence. That sequence waits for the windows that use the link, stops the poller
 * before the sinks, clears the live state and closes the link.
 */
#include "connection_manager.h"

#include "io_error_text.h"
#include "serial_access.h"

#include <algorithm>
#include <array>

namespace kv840 {

ConnectionManager::ConnectionManager(CAppSettings& settings, const TextSource& texts,
                                     LiveState& live, WorkerSlots& workers,
                                     ConnectionObserver* observer, DeviceLink* link, Clock& clock)
    : m_settings(settings), m_texts(texts), m_live(live), m_workers(workers), m_observer(observer),
      m_ownLink(link == nullptr ? std::make_unique<LumIoLink>() : nullptr),
      m_link(link == nullptr ? *m_ownLink : *link), m_clock(clock),
      m_mainSession(static_cast<uint32_t>(settings.modbus_adr), m_link, live.pollTable,
                    live.pollStatus, settings, texts, clock) {}

ConnectionManager::~ConnectionManager() {
    // Stops the workers, so no poller thread runs while members are destroyed.
    stopPolling();
}

void ConnectionManager::detachObserver() {
    stopPolling();
    m_observer = nullptr;
}

void ConnectionManager::stopPolling() {
    // The poller first: no sample may reach a sink after it was stopped.
    stopWorker(m_workers.poller);
    stopSinks();
}

int ConnectionManager::subscribe(ConnectionStateListener listener) {
    // The new listener is called under the listener lock, before it joins the map. A publish that
    // starts after the lock is taken therefore reaches it only after this first call.
    const ConnectionState now = state();
    std::lock_guard lock(m_listenerMutex);
    const int id = m_nextListener++;
    listener(now);
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ConnectionManager::unsubscribe(int id) {
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(id);
}

ConnectionState ConnectionManager::state() const {
    std::lock_guard lock(m_stateMutex);
    return m_state;
}

void ConnectionManager::publish(ConnectionPhase phase, int textRow) {
    ConnectionState now;
    {
        std::lock_guard lock(m_stateMutex);
        m_state.phase = phase;
        // Caption and progress text exist only while connecting or disconnecting, and a negative
        // textRow leaves the progress text empty. polling is reported only in the connected phase.
        const bool sequence =
            phase == ConnectionPhase::Connecting || phase == ConnectionPhase::Disconnecting;
        m_state.progressCaption = sequence ? m_texts.text(row::kLinkCaption) : QString();
        m_state.progressText = sequence && textRow >= 0 ? m_texts.text(textRow) : QString();
        m_state.polling = phase == ConnectionPhase::Connected && m_polling;
        // Grows by one with each publish.
        ++m_state.serial;
        // The copy is taken under the state lock, and listeners are called after that lock is
        // released, so a listener may call state().
        now = m_state;
    }
    std::lock_guard lock(m_listenerMutex);
    for (const auto& [id, listener] : m_listeners) {
        listener(now);
    }
}

void ConnectionManager::addSink(LiveSampleSink& sink) {
    // A sink added twice is kept once.
    if (std::find(m_sinks.begin(), m_sinks.end(), &sink) == m_sinks.end()) {
        m_sinks.push_back(&sink);
    }
}

void ConnectionManager::removeSink(LiveSampleSink& sink) {
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), &sink), m_sinks.end());
}

DeviceSession& ConnectionManager::addDeviceSession(uint32_t address) {
    m_extraSessions.push_back(
        std::make_unique<DeviceSession>(address, m_link, m_settings, m_texts, m_clock));
    return *m_extraSessions.back();
}

void ConnectionManager::OnConnect() {
    if (connected()) {
        disconnect();
    } else {
        connect();
    }
}

bool ConnectionManager::connect(ConnectOptions options) {
    if (connected()) {
        return true;
    }
    // Cleared before each attempt, so no shown link state or identity from an earlier session
    // survives. The address is read again from the settings each time.
    m_live.shownLinkState.store(0);
    forgetDevice();
    m_mainSession.setAddress(static_cast<uint32_t>(m_settings.modbus_adr));
    m_polling = options.polling;
    // A false result means the disconnect sequence has already run, through fail or failWith.
    if (!connectSequence(options)) {
        m_polling = false;
        return false;
    }
    // Set only after identification and worker start have succeeded.
    m_live.connected.store(1);
    publish(ConnectionPhase::Connected);
    return true;
}

void ConnectionManager::disconnect() {
    if (!connected()) {
        return;
    }
    // The identity and events are forgotten only once the sinks have stopped,
    // or the last row of the session would be logged as coming from no
    // device, without its active events.
    disconnectSequence();
}

bool ConnectionManager::connectSequence(const ConnectOptions& options) {
    publish(ConnectionPhase::Connecting, row::kOpenPort);
    m_observer->pause(kStepPause);
    if (!openLink()) {
        return false;
    }
    publish(ConnectionPhase::Connecting, row::kFindDevice);
    m_observer->pause(kStepPause);
    // Extra sessions are identified only after the main one succeeds, and the first one that fails
    // ends the connect.
    if (IdentifyDevice() != 0) {
        fail(row::kErrorIdentify);
        return false;
    }
    for (const auto& session : m_extraSessions) {
        if (identify(*session) != 0) {
            fail(row::kErrorIdentify);
            return false;
        }
    }
    // Without polling, the link stays open with the devices identified, but no sink or poller is
    // started.
    if (!options.polling) {
        return true;
    }
    // The sinks before the poller, so that they see its first sample.
    bool ok = startSinks();
    if (ok) {
        ok = startWorker(m_workers.poller, [this](WorkerSlot& slot) { pollerBody(slot); });
    }
    // If a sink fails, the sinks already started are listed in m_startedSinks, and the disconnect
    // sequence inside fail stops them.
    if (!ok) {
        fail(row::kErrorThreadRun);
        return false;
    }
    return true;
}

bool ConnectionManager::openLink() {
    const LinkOpenResult opened = m_link.open(LinkOptions::from(m_settings));
    if (opened.ok()) {
        return true;
    }
    // A setup error has its own text. Other open errors are described from the I/O error code.
    if (opened.error == LinkOpenError::Setup) {
        fail(row::kErrorSetupCom);
        return false;
    }
    if (transportFor(m_settings.com_name) == Transport::Serial &&
        serialPermissionDenied(m_settings.com_name)) {
        // The one cause the user can mend at once: say so below the usual text.
        const QByteArray path = serialDevicePath(m_settings.com_name).toUtf8();
        // The permission text serves as a printf format, with the device path as its one argument.
        const QString advice = QString::asprintf(
            m_texts.text(row::kSerialPermission).toUtf8().constData(), path.constData());
        failWith(ioErrorText(m_texts, opened.code) + QStringLiteral("\r\n") + advice);
        return false;
    }
    failWith(ioErrorText(m_texts, opened.code));
    return false;
}

int ConnectionManager::IdentifyDevice() {
    // Only the main session's identity goes into the live state that the windows read.
    const int result = identify(m_mainSession);
    if (result == 0) {
        m_live.deviceId.store(m_mainSession.deviceId());
        m_live.firmware.store(m_mainSession.firmware());
    }
    return result;
}

int ConnectionManager::identify(DeviceSession& session) {
    const uint32_t address = session.address();
    // Each of the kIdentifyAttempts attempts makes up to attemptsFor(modbus_responce) reads,
    // pausing after each read that fails. Any answer ends the attempt, whether it is accepted or
    // not. For example, 3 reads per attempt allow at most 15 reads.
    const int reads = device::attemptsFor(m_settings.modbus_responce);
    std::array<uint8_t, 10> buffer{};
    // The identity is zeroed first, so a failed identify leaves none behind.
    session.setIdentity(0, 0);
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        for (int read = 0; read < reads; ++read) {
            // Cleared each time so that a short answer cannot pass on old bytes.
            buffer.fill(0);
            const int result = m_link.read03(address, device::reg::kDeviceId, 2, buffer.data(),
                                             static_cast<uint32_t>(buffer.size()));
            if (result > 0) {
                // Bytes 0 and 1 form the id and bytes 2 and 3 the firmware, each as a signed
                // 16-bit value.
                const int32_t id = device::signed16(buffer[0], buffer[1]);
                const int32_t firmware = device::signed16(buffer[2], buffer[3]);
                if (device::isKv840(id, firmware)) {
                    session.setIdentity(id, firmware);
                    return 0;
                }
                break;
            }
            m_clock.sleepMs(kIdentifyRetryPauseMs);
        }
    }
    return -1;
}

void ConnectionManager::pollerBody(WorkerSlot& slot) {
    // The main session always comes first in the turn order.
    std::vector<DeviceSession*> sessions{&m_mainSession};
    for (const auto& session : m_extraSessions) {
        sessions.push_back(session.get());
    }
    for (DeviceSession* session : sessions) {
        const bool main = session == &m_mainSession;
        // Handlers run on the poller thread. m_startedSinks changes only in startSinks, before the
        // poller starts, and in stopSinks, after it has stopped.
        session->setSampleHandler([this, main](const LiveSample& sample) {
            if (main) {
                // What the windows' event list follows.
                m_live.eventMask.store(sample.eventMask);
            }
            for (LiveSampleSink* sink : m_startedSinks) {
                sink->consumeSample(sample);
            }
        });
        session->start(m_settings.modbus_responce);
    }
    // One bus: the sessions take turns, a pass each.
    while (!slot.stopRequested()) {
        slot.setRunning(1);
        for (DeviceSession* session : sessions) {
            // A pass that returns false ends the thread at once, and the remaining sessions are
            // skipped.
            if (!session->runPass(&slot)) {
                return;
            }
        }
    }
}

bool ConnectionManager::startSinks() {
    // Stops at the first sink that fails. Only sinks that started are recorded, so a partial start
    // can be undone.
    for (LiveSampleSink* sink : m_sinks) {
        if (!sink->startSink()) {
            return false;
        }
        m_startedSinks.push_back(sink);
    }
    return true;
}

void ConnectionManager::stopSinks() {
    // The last started first, as any stack of workers.
    while (!m_startedSinks.empty()) {
        LiveSampleSink* sink = m_startedSinks.back();
        m_startedSinks.pop_back();
        sink->stopSink();
    }
}

void ConnectionManager::fail(int textRow) {
    failWith(m_texts.text(textRow));
}

void ConnectionManager::failWith(const QString& text) {
    // The error is shown first and everything is closed afterwards, so this covers a failure at
    // any step of the connect.
    m_observer->ask(nullptr,
                    messagePrompt(text, m_texts.text(row::kErrorCaption), MessageIcon::Error));
    disconnectSequence();
}

void ConnectionManager::waitForLinkWindows() {
    // The windows that use the link close themselves when they see the
    // disconnect; the link must not close under a request of theirs.
    const std::array<WorkerSlot*, 2> users{&m_workers.deviceParameters, &m_workers.loadManagement};
    // Waits in steps of kWindowCloseStep, at most kWindowCloseSteps times (about 5 s), then goes
    // on even if a window is still running.
    const auto open = [&users] {
        return std::any_of(users.begin(), users.end(),
                           [](const WorkerSlot* slot) { return slot->running() == 1; });
    };
    for (int step = 0; step < kWindowCloseSteps && open(); ++step) {
        m_observer->pause(kWindowCloseStep);
    }
}

void ConnectionManager::forgetDevice() {
    m_live.deviceId.store(0);
    m_live.firmware.store(0);
    m_live.eventMask.store(0);
    m_mainSession.setIdentity(0, 0);
}

void ConnectionManager::disconnectSequence() {
    publish(ConnectionPhase::Disconnecting, row::kClosePort);
    m_observer->pause(kStepPause);
    waitForLinkWindows();
    // The poller before the sinks, so that none is fed after its stop; the
    // sinks before the identity goes (see disconnect()).
    stopWorker(m_workers.poller);
    stopSinks();
    forgetDevice();
    m_observer->pause(kPollerStopPause);
    // All three slots are reset after the pause, including the poller that was just stopped.
    for (WorkerSlot* slot :
         {&m_workers.deviceParameters, &m_workers.loadManagement, &m_workers.poller}) {
        slot->reset();
    }
    m_live.pollStatus.linkResult.store(kLinkIdle);
    m_live.pollStatus.pollRate.store(0.0f);
    // Cleared here as well as by the poller's next start: the next run's
    // sinks may look before the new poller has begun.
    m_live.pollStatus.tableRead.store(0);
    // The link closes only once every worker has stopped and its slot has been reset.
    m_link.close();
    m_live.connected.store(0);
    // The idle phase is published last, so listeners see Idle only once the link is closed and the
    // table is empty.
    m_live.pollTable.clear();
    m_polling = false;
    publish(ConnectionPhase::Idle);
}

bool ConnectionManager::ConfirmClose() {
    if (!connected()) {
        return true;
    }
    // Any answer other than Yes keeps the window open.
    if (m_observer->ask(nullptr, yesNoPrompt(m_texts.text(row::kExitWhileConnected),
                                             m_texts.text(row::kWarningCaption),
                                             MessageIcon::Warning, false)) != PromptAnswer::Yes) {
        return false;
    }
    disconnect();
    return true;
}

} // namespace kv840
