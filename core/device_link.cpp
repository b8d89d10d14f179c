#include "device_link.h"

#include "lum_io.h"

#include <string>

namespace kv840 {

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
    return MODBUS_Read03(address, firstRegister, count, buffer, bufferSize);
}

int LumIoLink::resync() {
    return MODBUS_Resync();
}

uint32_t LumIoLink::resyncCount() {
    return MODBUS_GetResyncCount();
}

} // namespace kv840
