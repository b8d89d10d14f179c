// The exported C interface: each function forwards to the one process-wide
// link state. Nothing here runs at load or unload time.
#include "io_state.h"
#include "lum_io.h"
#include "serial.h"
#include "sockets.h"

#include <new>

namespace {

// Built on first use and never destroyed: unloading the library must not run
// destructors (a receive thread still running at exit would abort the
// process), and loading it must not run constructors.
lumio::IoState& Link() {
    alignas(lumio::IoState) static unsigned char storage[sizeof(lumio::IoState)];
    static lumio::IoState* const state = new (storage) lumio::IoState();
    return *state;
}

// Nothing below is expected to throw; if the C++ runtime ever does (a lock
// or thread that cannot be created), the caller gets an error code instead of
// an exception crossing the C boundary.
template <typename Fn>
int Guarded(int onFailure, Fn&& fn) noexcept {
    try {
        return fn();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

extern "C" {

void DLL_SetIOTimeout(LUM_DWORD timeoutMs) {
    Link().ioTimeoutMs.store(timeoutMs);
}

int DLL_SetIOMode(LUM_DWORD mode) {
    if (mode > 1) {
        return 0;
    }
    Link().ioMode.store(mode);
    return 1;
}

int DLL_GetVersion(void) {
    return LUM_IO_VERSION;
}

void DLL_SetUserFlag(unsigned int value) {
    Link().userFlag.store(value);
}

unsigned int DLL_GetUserFlag(void) {
    return Link().userFlag.load();
}

int COM_IsOpen(void) {
    return lumio::ComIsOpen(Link()) ? 1 : 0;
}

int COM_Open(const wchar_t* name) {
    return Guarded(LUM_ERR_COM_OPEN, [&] { return lumio::ComOpen(Link(), name); });
}

int COM_Close(void) {
    return Guarded(0, [] { return lumio::ComClose(Link()); });
}

int COM_Setup(LUM_DWORD speed, LUM_DWORD dataBits, LUM_DWORD parity, LUM_DWORD stopBits) {
    return Guarded(LUM_ERR_COM_SETUP,
                   [&] { return lumio::ComSetup(Link(), speed, dataBits, parity, stopBits); });
}

int TCP_Open(const wchar_t* address, LUM_DWORD port) {
    return Guarded(LUM_ERR_RX_START, [&] {
        return lumio::SocketOpen(Link(), lumio::SocketKind::Tcp, address, port);
    });
}

int UDP_Open(const wchar_t* address, LUM_DWORD port) {
    return Guarded(LUM_ERR_RX_START, [&] {
        return lumio::SocketOpen(Link(), lumio::SocketKind::Udp, address, port);
    });
}

// One entry point each for both socket kinds; the UDP names are aliases.
int TCP_Close(void) {
    return Guarded(0, [] { return lumio::SocketClose(Link()); });
}

int TCP_IsOpen(void) {
    return lumio::SocketIsOpen(Link()) ? 1 : 0;
}

int UDP_Close(void) __attribute__((alias("TCP_Close")));
int UDP_IsOpen(void) __attribute__((alias("TCP_IsOpen")));

int MODBUS_Read03(LUM_DWORD address, LUM_DWORD firstRegister, LUM_DWORD count, LUM_BYTE* buffer,
                  LUM_DWORD bufferSize) {
    return Guarded(LUM_ERR_IO, [&] {
        return lumio::Read03(Link(), address, firstRegister, count, buffer, bufferSize);
    });
}

int MODBUS_Write06(LUM_DWORD address, LUM_DWORD reg, const int* value) {
    return Guarded(LUM_ERR_IO, [&] {
        // The interface takes the value by pointer; a null pointer has no value to
        // send.
        if (value == nullptr) {
            return static_cast<int>(LUM_ERR_IO);
        }
        return lumio::Write06(Link(), address, reg, *value);
    });
}

LUM_DWORD MODBUS_GetDeviceError(void) {
    return Link().deviceError.load();
}

int MODBUS_Resync(void) {
    return Guarded(LUM_ERR_IO, [] { return lumio::Resync(Link()); });
}

LUM_DWORD MODBUS_GetResyncCount(void) {
    return Link().resyncCount.load();
}

} // extern "C"
