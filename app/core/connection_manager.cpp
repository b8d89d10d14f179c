/*
 * Connects to and disconnects from the device. OnConnect flips between two paths. connectSequence
 * sets the lum_io mode and timeout, opens the serial, TCP or UDP transport picked from the port
 * name, identifies the device, then starts the poller, display and optional logger workers.
 * disconnectSequence takes all of that down again and resets LiveState and the window's controls.
 * Each failed step in connecting goes through fail, which shows an error and then runs the full
 * disconnect, so a failed attempt leaves nothing open. Everything the user sees goes through
 * ConnectionObserver, with texts taken from TextSource rows.
 */
#include "connection_manager.h"

#include "lum_io.h"

#include <array>
#include <string>

namespace kv840 {

// The match is exact and case-sensitive. Any other name, such as "/dev/ttyUSB0", "tcp/ip" or an
// empty string, is taken as a serial port.
Transport transportFor(const QString& comName) {
    if (comName == QLatin1String("TCP/IP")) {
        return Transport::Tcp;
    }
    if (comName == QLatin1String("UDP/IP")) {
        return Transport::Udp;
    }
    return Transport::Serial;
}

ConnectionManager::ConnectionManager(CAppSettings& settings, const TextSource& texts,
                                     LiveState& live, WorkerSlots& workers, CListErrors& events,
                                     ConnectionObserver& observer, ModbusReader& reader,
                                     Clock& clock)
    : settings_(settings), texts_(texts), live_(live), workers_(workers), events_(events),
      observer_(observer), reader_(reader), clock_(clock),
      pollLoop_(live.pollTable, live.pollStatus, reader, clock) {}

ConnectionManager::~ConnectionManager() {
    // No pauses through the observer here: it may be going away too.
    stopWorker(workers_.display);
    // The logger ends when its running flag drops, so the flag goes to 0 before stopWorker waits
    // for it.
    workers_.logger.setRunning(0);
    stopWorker(workers_.logger);
    stopWorker(workers_.poller);
}

void ConnectionManager::OnConnect() {
    observer_.showProgressWindow(texts_.text(row::kLinkCaption));
    // Identity, event mask and shown link state are zeroed on both paths, so nothing from an
    // earlier device lingers.
    live_.deviceId.store(0);
    live_.firmware.store(0);
    live_.eventMask.store(0);
    live_.shownLinkState.store(0);
    // The disconnect path closes the progress window itself, and so does a failed connect through
    // fail.
    if (connected()) {
        disconnectSequence();
        return;
    }
    if (connectSequence()) {
        observer_.setConnectButtonText(texts_.text(row::kDisconnect));
        observer_.setSettingsButtonEnabled(false);
        // The connected flag is set only once the workers are running, so ConfirmClose and the
        // clock tick never see a half-built connection.
        live_.connected.store(1);
        observer_.showLinkIcon(LinkIcon::Idle);
        observer_.startTrends();
        observer_.destroyProgressWindow();
    }
}

bool ConnectionManager::connectSequence() {
    // Mode and timeout are handed to lum_io before the port opens, so the identify reads already
    // use them.
    DLL_SetIOMode(static_cast<LUM_DWORD>(settings_.modbus_mode));
    DLL_SetIOTimeout(static_cast<LUM_DWORD>(settings_.modbus_timeout));
    observer_.setProgressText(texts_.text(row::kOpenPort));
    observer_.pause(kStepPause);
    if (!openTransport()) {
        return false;
    }
    observer_.setProgressText(texts_.text(row::kFindDevice));
    observer_.pause(kStepPause);
    if (IdentifyDevice() != 0) {
        fail(row::kErrorIdentify);
        return false;
    }
    // startWorker is tried for every worker. On failure, fail's disconnect stops whichever ones
    // did start.
    if (!startWorkers()) {
        fail(row::kErrorThreadRun);
        return false;
    }
    return true;
}

bool ConnectionManager::openTransport() {
    const Transport transport = transportFor(settings_.com_name);
    if (transport == Transport::Serial) {
        // A port left open from before is closed first, so the open starts from a fresh state.
        if (COM_IsOpen() != 0) {
            COM_Close();
        }
        const std::wstring name = settings_.com_name.toStdWString();
        if (COM_Open(name.c_str()) != 0) {
            fail(row::kErrorOpenCom);
            return false;
        }
        if (COM_Setup(static_cast<LUM_DWORD>(settings_.com_speed),
                      static_cast<LUM_DWORD>(settings_.com_bits),
                      static_cast<LUM_DWORD>(settings_.com_parity),
                      static_cast<LUM_DWORD>(settings_.com_stop)) != 0) {
            fail(row::kErrorSetupCom);
            return false;
        }
        return true;
    }
    // TCP and UDP share the address and port settings, and any nonzero open result counts as
    // failure.
    const std::wstring address = settings_.tcp_adr.toStdWString();
    const auto port = static_cast<LUM_DWORD>(settings_.tcp_port);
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
        fail(row::kErrorConnectIp);
        return false;
    }
    return true;
}

int ConnectionManager::IdentifyDevice() {
    const auto address = static_cast<uint32_t>(settings_.modbus_adr);
    std::array<uint8_t, 10> buffer{};
    // Every attempt makes up to max(modbus_responce, 1) reads. With 3: fail, repeats 2; fail, 1;
    // fail, 0, break, which is three reads. With 0 or a negative value there is one read per
    // attempt.
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        int32_t repeats = settings_.modbus_responce;
        for (;;) {
            // Cleared each time so that a short answer cannot pass on old bytes.
            buffer.fill(0);
            const int result =
                reader_.read03(address, 0, 2, buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (result > 0) {
                // Register 0 is the device id and register 1 the firmware, each sent high byte
                // first.
                const int32_t id = buffer[0] << 8 | buffer[1];
                const int32_t firmware = buffer[2] << 8 | buffer[3];
                if (id == kDeviceId && firmware >= kFirmwareMin && firmware <= kFirmwareMax) {
                    live_.deviceId.store(id);
                    live_.firmware.store(firmware);
                    return 0;
                }
                // An answer from the wrong device or firmware skips the pause and goes straight to
                // the next attempt.
                break;
            }
            clock_.sleepMs(kIdentifyRetryPauseMs);
            if (repeats == 0) {
                break;
            }
            --repeats;
            if (repeats <= 0) {
                break;
            }
        }
    }
    return -1;
}

// Running is raised at once so that startWorker's handshake succeeds. sleepFor returns false on a
// stop request, which ends the thread within one wait.
void ConnectionManager::displayBody(WorkerSlot& slot) {
    slot.setRunning(1);
    if (!slot.sleepFor(kDisplayStartDelay)) {
        return;
    }
    while (slot.sleepFor(kDisplayPeriod)) {
        slot.setRunning(1);
        observer_.displayTick();
    }
}

bool ConnectionManager::startWorkers() {
    // The address and retry count are copied when the workers start, so later settings changes do
    // not reach a running poller.
    const PollConfig config{static_cast<uint32_t>(settings_.modbus_adr), settings_.modbus_responce};
    bool ok = startWorker(workers_.poller,
                          [this, config](WorkerSlot& slot) { pollLoop_.run(slot, config); });
    // The call comes before "&& ok" so that every worker is started even when an earlier one
    // failed.
    ok = startWorker(workers_.display, [this](WorkerSlot& slot) { displayBody(slot); }) && ok;
    if (settings_.db_bEnable == 1 && loggerBody_) {
        ok = startWorker(workers_.logger, loggerBody_) && ok;
    }
    return ok;
}

void ConnectionManager::fail(int textRow) {
    observer_.showMessage(texts_.text(textRow), texts_.text(row::kErrorCaption),
                          MessageIcon::Error);
    disconnectSequence();
}

void ConnectionManager::closeDialog(WorkerSlot& slot, DialogWindow which, int titleRow) {
    // Only a dialog whose worker has reported running is closed and stopped.
    if (slot.running() != 1) {
        return;
    }
    observer_.destroyDialogWindow(which, texts_.text(titleRow));
    observer_.pause(kDialogClosePause);
    stopWorker(slot);
}

void ConnectionManager::stopLogger() {
    // The logger stops when its running flag drops; it reports the end by
    // clearing its handle. Asked whenever it holds a handle, not only when
    // logging is enabled now, so that it can never outlive the connection.
    if (workers_.logger.hasHandle()) {
        workers_.logger.requestStop();
        workers_.logger.setRunning(0);
        // Waiting through the observer keeps the user-interface thread serving
        // queued calls, so a logger that is showing a message can still end.
        while (workers_.logger.hasHandle()) {
            observer_.pause(kLoggerCheck);
        }
    }
    // This runs whether or not the logger held a handle, so its thread is joined and its slot
    // reset in every case.
    stopWorker(workers_.logger);
}

void ConnectionManager::closeTransport() {
    // The settings button is disabled while connected, so the name here normally still picks the
    // transport that was opened.
    switch (transportFor(settings_.com_name)) {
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

// The order of teardown matters: dialog workers first, then display, logger and poller, and only
// then slot resets, link status, the transport, the controls and the table.
void ConnectionManager::disconnectSequence() {
    observer_.setProgressText(texts_.text(row::kClosePort));
    observer_.pause(kStepPause);
    closeDialog(workers_.deviceParameters, DialogWindow::DeviceParameters, row::kSettingsDevice);
    closeDialog(workers_.loadManagement, DialogWindow::LoadManagement, row::kLoadManagementTitle);
    stopWorker(workers_.display);
    stopLogger();
    stopWorker(workers_.poller);
    observer_.pause(kPollerStopPause);
    for (WorkerSlot* slot : {&workers_.deviceParameters, &workers_.loadManagement,
                             &workers_.display, &workers_.logger, &workers_.poller}) {
        slot->reset();
    }
    live_.pollStatus.linkResult.store(kLinkIdle);
    live_.pollStatus.pollRate.store(0.0f);
    closeTransport();
    observer_.setConnectButtonText(texts_.text(row::kConnect));
    observer_.setSettingsButtonEnabled(true);
    observer_.setLoadManagementButtonEnabled(false);
    live_.connected.store(0);
    observer_.showLinkIcon(LinkIcon::Idle);
    // The poller has already been joined at this point, so no later read can refill the table.
    live_.pollTable.clear();
    observer_.refreshDisplayNow();
    events_.ClearAll();
    observer_.stopTrends();
    for (int channel = 1; channel <= 4; ++channel) {
        // Captions go back to rows kChannel1 to kChannel1 + 3, for example channel 3 gets row 23.
        observer_.setChannelCaption(channel, texts_.text(row::kChannel1 + channel - 1));
    }
    observer_.destroyProgressWindow();
}

// Returning true lets the window close. When connected, a Yes answer first disconnects through
// OnConnect, which takes the disconnect path because connected() is still true.
bool ConnectionManager::ConfirmClose() {
    if (!connected()) {
        return true;
    }
    if (!observer_.askYesNo(texts_.text(row::kExitWhileConnected),
                            texts_.text(row::kWarningCaption), MessageIcon::Warning, false)) {
        return false;
    }
    OnConnect();
    return true;
}

} // namespace kv840
