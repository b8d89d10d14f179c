#include "device_link.h"

#include "lum_io.h"

#include <string>

namespace kv840 {

int DeviceLink::write06(uint32_t, uint32_t, int) {
    return LUM_ERR_IO;
}

namespace {

// Binds the calling thread to a link's context for one call and gives the
// thread its previous link back afterwards, so that a thread that also uses
// the default link (a test, a tool) is not moved off it behind its back.
class SelectedContext {
public:
    SelectedContext(bool own, const std::atomic<int>& handle) : m_own(own) {
        if (!m_own) {
            return;
        }
        m_previous = LINK_Selected();
        const int current = handle.load();
        // An aborted link has no context: a handle that names none leaves the
        // thread on its previous link, so the call must not run there.
        m_ok = current > 0 && LINK_Select(current) == 0;
    }
    ~SelectedContext() {
        if (m_own && m_ok) {
            LINK_Select(m_previous);
        }
    }
    SelectedContext(const SelectedContext&) = delete;
    SelectedContext& operator=(const SelectedContext&) = delete;
    // False when the call must fail as on a closed link.
    bool ok() const { return !m_own || m_ok; }

private:
    bool m_own;
    bool m_ok = false;
    int m_previous = 0;
};

} // namespace

LumIoLink::LumIoLink(Context context) : m_ownContext(context == Context::Own) {
    if (m_ownContext) {
        const int handle = LINK_Create();
        m_handle = handle > 0 ? handle : 0;
    }
}

LumIoLink::~LumIoLink() {
    if (m_ownContext) {
        abort();
    }
}

void LumIoLink::abort() {
    if (!m_ownContext) {
        return;
    }
    const int handle = m_handle.exchange(0);
    if (handle > 0) {
        LINK_Destroy(handle);
    }
}

LinkOptions LinkOptions::from(const CAppSettings& settings) {
    LinkOptions link;
    link.portName = settings.com_name;
    link.speed = settings.com_speed;
    link.bits = settings.com_bits;
    link.parity = settings.com_parity;
    link.stopBits = settings.com_stop;
    link.address = settings.tcp_adr;
    link.port = settings.tcp_port;
    link.modbusMode = settings.modbus_mode;
    link.timeoutMs = settings.modbus_timeout;
    return link;
}

LinkOpenResult LumIoLink::open(const LinkOptions& settings) {
    const SelectedContext selected(m_ownContext, m_handle);
    if (!selected.ok()) {
        return {LinkOpenError::Open, LUM_ERR_CLOSED};
    }
    DLL_SetIOMode(static_cast<LUM_DWORD>(settings.modbusMode));
    DLL_SetIOTimeout(static_cast<LUM_DWORD>(settings.timeoutMs));
    m_transport = transportFor(settings.portName);
    m_open = true;
    if (m_transport == Transport::Serial) {
        if (COM_IsOpen() != 0) {
            COM_Close();
        }
        const std::wstring name = settings.portName.toStdWString();
        const int opened = COM_Open(name.c_str());
        if (opened != 0) {
            return {LinkOpenError::Open, opened};
        }
        // Any set-up failure of a port just opened is a set-up error, whatever its code.
        if (COM_Setup(static_cast<LUM_DWORD>(settings.speed), static_cast<LUM_DWORD>(settings.bits),
                      static_cast<LUM_DWORD>(settings.parity),
                      static_cast<LUM_DWORD>(settings.stopBits)) != 0) {
            return {LinkOpenError::Setup, 0};
        }
        return {};
    }
    const std::wstring address = settings.address.toStdWString();
    const auto port = static_cast<LUM_DWORD>(settings.port);
    int result = 0;
    if (m_transport == Transport::Tcp) {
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
        return {LinkOpenError::Open, result};
    }
    return {};
}

void LumIoLink::close() {
    if (!m_open) {
        return;
    }
    m_open = false;
    const SelectedContext selected(m_ownContext, m_handle);
    if (!selected.ok()) {
        return; // aborted: destroying the context closed it
    }
    switch (m_transport) {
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

int LumIoLink::read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
                      uint32_t bufferSize) {
    const SelectedContext selected(m_ownContext, m_handle);
    if (!selected.ok()) {
        return LUM_ERR_CLOSED;
    }
    return MODBUS_Read03(address, firstRegister, count, buffer, bufferSize);
}

int LumIoLink::write06(uint32_t address, uint32_t reg, int value) {
    const SelectedContext selected(m_ownContext, m_handle);
    if (!selected.ok()) {
        return LUM_ERR_CLOSED;
    }
    return MODBUS_Write06(address, reg, &value);
}

int LumIoLink::resync() {
    const SelectedContext selected(m_ownContext, m_handle);
    if (!selected.ok()) {
        return LUM_ERR_CLOSED;
    }
    return MODBUS_Resync();
}

uint32_t LumIoLink::resyncCount() {
    const SelectedContext selected(m_ownContext, m_handle);
    return selected.ok() ? MODBUS_GetResyncCount() : 0;
}

} // namespace kv840
