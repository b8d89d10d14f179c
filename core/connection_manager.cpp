#include "connection_manager.h"

#include "io_error_text.h"
#include "lum_io.h"
#include "serial_access.h"

#include <array>
#include <string>

namespace kv840 {

ConnectionManager::ConnectionManager(CAppSettings& settings, const TextSource& texts,
                                     LiveState& live, WorkerSlots& workers, CListErrors& events,
                                     ConnectionObserver& observer, ModbusReader& reader,
                                     Clock& clock)
    : ConnectionManager(settings, texts, live, workers, events, reader, clock) {
    m_observer = &observer;
}

ConnectionManager::ConnectionManager(CAppSettings& settings, const TextSource& texts,
                                     LiveState& live, WorkerSlots& workers, CListErrors& events,
                                     ModbusReader& reader, Clock& clock)
    : m_settings(settings), m_texts(texts), m_live(live), m_workers(workers), m_events(events),
      m_reader(reader), m_clock(clock), m_pollLoop(live.pollTable, live.pollStatus, reader, clock) {
}

ConnectionManager::~ConnectionManager() {
    stopWorkers();
}

void ConnectionManager::detachObserver() {
    stopWorkers();
    m_observer = nullptr;
}

void ConnectionManager::stopWorkers() {
    // No pauses through the observer here: it may be going away too.
    stopWorker(m_workers.display);
    m_workers.logger.setRunning(0);
    stopWorker(m_workers.logger);
    stopWorker(m_workers.poller);
}

void ConnectionManager::OnConnect() {
    m_observer->showProgressWindow(m_texts.text(row::kLinkCaption));
    m_live.shownLinkState.store(0);
    if (connected()) {
        // The identity and events are forgotten only once the logger has
        // stopped, or the last row of the session would be logged as coming
        // from no device, without its active events.
        disconnectSequence();
        return;
    }
    forgetDevice();
    if (connectSequence()) {
        m_observer->setConnectButtonText(m_texts.text(row::kDisconnect));
        m_observer->setSettingsButtonEnabled(false);
        m_live.connected.store(1);
        m_observer->showLinkIcon(LinkIcon::Idle);
        m_observer->startTrends();
        m_observer->destroyProgressWindow();
    }
}

bool ConnectionManager::connectSequence() {
    DLL_SetIOMode(static_cast<LUM_DWORD>(m_settings.modbus_mode));
    DLL_SetIOTimeout(static_cast<LUM_DWORD>(m_settings.modbus_timeout));
    m_observer->setProgressText(m_texts.text(row::kOpenPort));
    m_observer->pause(kStepPause);
    if (!openTransport()) {
        return false;
    }
    m_observer->setProgressText(m_texts.text(row::kFindDevice));
    m_observer->pause(kStepPause);
    if (IdentifyDevice() != 0) {
        fail(row::kErrorIdentify);
        return false;
    }
    if (!startWorkers()) {
        fail(row::kErrorThreadRun);
        return false;
    }
    return true;
}

bool ConnectionManager::openTransport() {
    const Transport transport = transportFor(m_settings.com_name);
    if (transport == Transport::Serial) {
        if (COM_IsOpen() != 0) {
            COM_Close();
        }
        const std::wstring name = m_settings.com_name.toStdWString();
        const int opened = COM_Open(name.c_str());
        if (opened != 0) {
            if (serialPermissionDenied(m_settings.com_name)) {
                // The one cause the user can mend at once: say so below the usual text.
                const QByteArray path = serialDevicePath(m_settings.com_name).toUtf8();
                const QString advice = QString::asprintf(
                    m_texts.text(row::kSerialPermission).toUtf8().constData(), path.constData());
                m_observer->showMessage(ioErrorText(m_texts, opened) + QStringLiteral("\r\n") +
                                            advice,
                                        m_texts.text(row::kErrorCaption), MessageIcon::Error);
                disconnectSequence();
                return false;
            }
            failWith(ioErrorText(m_texts, opened));
            return false;
        }
        // Any set-up failure of a port just opened is a set-up error, whatever its code.
        if (COM_Setup(static_cast<LUM_DWORD>(m_settings.com_speed),
                      static_cast<LUM_DWORD>(m_settings.com_bits),
                      static_cast<LUM_DWORD>(m_settings.com_parity),
                      static_cast<LUM_DWORD>(m_settings.com_stop)) != 0) {
            fail(row::kErrorSetupCom);
            return false;
        }
        return true;
    }
    const std::wstring address = m_settings.tcp_adr.toStdWString();
    const auto port = static_cast<LUM_DWORD>(m_settings.tcp_port);
    int result = 0;
    if (transport == Transport::Tcp) {
        if (TCP_IsOpen() != 0) {
            TCP_Close();
        }
        result = TCP_Open(address.c_str(), port);
    } else {
        if (UDP_IsOpen() != 0) {
            UDP_Close();
        }
        result = UDP_Open(address.c_str(), port);
    }
    if (result != 0) {
        failWith(ioErrorText(m_texts, result));
        return false;
    }
    return true;
}

int ConnectionManager::IdentifyDevice() {
    const auto address = static_cast<uint32_t>(m_settings.modbus_adr);
    const int reads = device::attemptsFor(m_settings.modbus_responce);
    std::array<uint8_t, 10> buffer{};
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        for (int read = 0; read < reads; ++read) {
            // Cleared each time so that a short answer cannot pass on old bytes.
            buffer.fill(0);
            const int result = m_reader.read03(address, device::reg::kDeviceId, 2, buffer.data(),
                                               static_cast<uint32_t>(buffer.size()));
            if (result > 0) {
                const int32_t id = device::signed16(buffer[0], buffer[1]);
                const int32_t firmware = device::signed16(buffer[2], buffer[3]);
                if (device::isKv840(id, firmware)) {
                    m_live.deviceId.store(id);
                    m_live.firmware.store(firmware);
                    return 0;
                }
                break;
            }
            m_clock.sleepMs(kIdentifyRetryPauseMs);
        }
    }
    return -1;
}

void ConnectionManager::displayBody(WorkerSlot& slot) {
    slot.setRunning(1);
    if (!slot.sleepFor(kDisplayStartDelay)) {
        return;
    }
    while (slot.sleepFor(kDisplayPeriod)) {
        slot.setRunning(1);
        m_observer->displayTick();
    }
}

bool ConnectionManager::startWorkers() {
    const PollConfig config{static_cast<uint32_t>(m_settings.modbus_adr),
                            m_settings.modbus_responce, m_live.deviceId.load(),
                            m_live.firmware.load()};
    bool ok = startWorker(m_workers.poller,
                          [this, config](WorkerSlot& slot) { m_pollLoop.run(slot, config); });
    ok = startWorker(m_workers.display, [this](WorkerSlot& slot) { displayBody(slot); }) && ok;
    if (m_settings.db_bEnable == 1 && m_loggerBody) {
        ok = startWorker(m_workers.logger, m_loggerBody) && ok;
    }
    return ok;
}

void ConnectionManager::fail(int textRow) {
    failWith(m_texts.text(textRow));
}

void ConnectionManager::failWith(const QString& text) {
    m_observer->showMessage(text, m_texts.text(row::kErrorCaption), MessageIcon::Error);
    disconnectSequence();
}

void ConnectionManager::closeDialog(WorkerSlot& slot, DialogWindow which, int titleRow) {
    if (slot.running() != 1) {
        return;
    }
    m_observer->destroyDialogWindow(which, m_texts.text(titleRow));
    m_observer->pause(kDialogClosePause);
    stopWorker(slot);
}

void ConnectionManager::stopLogger() {
    // The logger stops when its running flag drops; it reports the end by
    // clearing its handle. Asked whenever it holds a handle, not only when
    // logging is enabled now, so that it can never outlive the connection.
    if (m_workers.logger.hasHandle()) {
        m_workers.logger.requestStop();
        m_workers.logger.setRunning(0);
        // Waiting through the observer keeps the user-interface thread serving
        // queued calls, so a logger that is showing a message can still end.
        while (m_workers.logger.hasHandle()) {
            m_observer->pause(kLoggerCheck);
        }
    }
    stopWorker(m_workers.logger);
}

void ConnectionManager::forgetDevice() {
    m_live.deviceId.store(0);
    m_live.firmware.store(0);
    m_live.eventMask.store(0);
}

void ConnectionManager::closeTransport() {
    switch (transportFor(m_settings.com_name)) {
    case Transport::Tcp:
        TCP_Close();
        break;
    case Transport::Udp:
        UDP_Close();
        break;
    case Transport::Serial:
        COM_Close();
        break;
    }
}

void ConnectionManager::disconnectSequence() {
    m_observer->setProgressText(m_texts.text(row::kClosePort));
    m_observer->pause(kStepPause);
    closeDialog(m_workers.deviceParameters, DialogWindow::DeviceParameters, row::kSettingsDevice);
    closeDialog(m_workers.loadManagement, DialogWindow::LoadManagement, row::kLoadManagementTitle);
    stopWorker(m_workers.display);
    stopLogger();
    forgetDevice();
    stopWorker(m_workers.poller);
    m_observer->pause(kPollerStopPause);
    for (WorkerSlot* slot : {&m_workers.deviceParameters, &m_workers.loadManagement,
                             &m_workers.display, &m_workers.logger, &m_workers.poller}) {
        slot->reset();
    }
    m_live.pollStatus.linkResult.store(kLinkIdle);
    m_live.pollStatus.pollRate.store(0.0f);
    // Cleared here as well as by the poller's next start: the next run's
    // logger may look before the new poller has begun.
    m_live.pollStatus.tableRead.store(0);
    closeTransport();
    m_observer->setConnectButtonText(m_texts.text(row::kConnect));
    m_observer->setSettingsButtonEnabled(true);
    m_observer->setLoadManagementButtonEnabled(false);
    m_live.connected.store(0);
    m_observer->showLinkIcon(LinkIcon::Idle);
    m_live.pollTable.clear();
    m_observer->refreshDisplayNow();
    m_events.ClearAll();
    m_observer->stopTrends();
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        m_observer->setChannelCaption(channel, m_texts.text(row::kChannel1 + channel - 1));
    }
    m_observer->destroyProgressWindow();
}

bool ConnectionManager::ConfirmClose() {
    if (!connected()) {
        return true;
    }
    if (!m_observer->askYesNo(m_texts.text(row::kExitWhileConnected),
                              m_texts.text(row::kWarningCaption), MessageIcon::Warning, false)) {
        return false;
    }
    OnConnect();
    return true;
}

} // namespace kv840
