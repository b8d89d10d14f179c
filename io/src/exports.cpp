// The exported C interface: each function forwards to the link state of the
// calling thread, the process's default link unless the thread selected a
// link context of its own. Nothing here runs at load or unload time.
#include "io_state.h"
#include "lum_io.h"
#include "serial.h"
#include "sockets.h"

#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Built on first use and never destroyed: unloading the library must not run
// destructors (a receive thread still running at exit would abort the
// process), and loading it must not run constructors.
lumio::IoState& DefaultLink() {
    alignas(lumio::IoState) static unsigned char storage[sizeof(lumio::IoState)];
    static lumio::IoState* const state = new (storage) lumio::IoState();
    return *state;
}

// Closing both transports joins the receive thread, which ~IoState needs.
void CloseTransports(lumio::IoState& state) {
    lumio::ComClose(state);
    lumio::SocketClose(state);
}

// The link contexts made by LINK_Create. A call pins its context for its own
// duration (a shared_ptr copy), so that LINK_Destroy from another thread can
// close the link under a waiting request and the memory goes only when the
// last call on it has returned. Same placement rule as the default link: the
// table is built on first use and never destroyed.
struct ContextTable {
    std::mutex lock;
    std::map<int, std::shared_ptr<lumio::IoState>> contexts; // under lock
    int lastHandle = 0;                                      // under lock; never reused
};

ContextTable& Contexts() {
    alignas(ContextTable) static unsigned char storage[sizeof(ContextTable)];
    static ContextTable* const table = new (storage) ContextTable();
    return *table;
}

// The calling thread's selection: 0 is the default link. A plain int, so that
// threads carry no destructor of the library's.
thread_local int t_selected = 0;

// The calling thread's link for the duration of one call; empty when the
// thread's context has been destroyed.
class CurrentLink {
public:
    CurrentLink() {
        if (t_selected == 0) {
            m_state = &DefaultLink();
            return;
        }
        ContextTable& table = Contexts();
        const std::lock_guard guard(table.lock);
        const auto it = table.contexts.find(t_selected);
        if (it != table.contexts.end()) {
            m_pin = it->second;
            m_state = m_pin.get();
        }
    }
    explicit operator bool() const { return m_state != nullptr; }
    lumio::IoState& operator*() const { return *m_state; }
    lumio::IoState* operator->() const { return m_state; }

private:
    std::shared_ptr<lumio::IoState> m_pin;
    lumio::IoState* m_state = nullptr;
};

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

// Runs `fn` on the calling thread's link; LUM_ERR_CLOSED when its context is
// gone, `onFailure` when something throws.
template <typename Fn>
int OnLink(int onFailure, Fn&& fn) noexcept {
    return Guarded(onFailure, [&] {
        const CurrentLink link;
        if (!link) {
            return static_cast<int>(LUM_ERR_CLOSED);
        }
        return fn(*link);
    });
}

} // namespace

extern "C" {

void DLL_SetIOTimeout(LUM_DWORD timeoutMs) {
    OnLink(0, [&](lumio::IoState& link) {
        link.ioTimeoutMs.store(timeoutMs);
        return 0;
    });
}

int DLL_SetIOMode(LUM_DWORD mode) {
    if (mode > 1) {
        return 0;
    }
    return OnLink(0, [&](lumio::IoState& link) {
        link.ioMode.store(mode);
        return 1;
    });
}

int DLL_GetVersion(void) {
    return LUM_IO_VERSION;
}

void DLL_SetUserFlag(unsigned int value) {
    OnLink(0, [&](lumio::IoState& link) {
        link.userFlag.store(value);
        return 0;
    });
}

unsigned int DLL_GetUserFlag(void) {
    const CurrentLink link;
    return link ? link->userFlag.load() : 0;
}

int COM_IsOpen(void) {
    const CurrentLink link;
    return link && lumio::ComIsOpen(*link) ? 1 : 0;
}

int COM_Open(const wchar_t* name) {
    return OnLink(LUM_ERR_COM_OPEN,
                  [&](lumio::IoState& link) { return lumio::ComOpen(link, name); });
}

int COM_Close(void) {
    return OnLink(0, [](lumio::IoState& link) { return lumio::ComClose(link); });
}

int COM_Setup(LUM_DWORD speed, LUM_DWORD dataBits, LUM_DWORD parity, LUM_DWORD stopBits) {
    return OnLink(LUM_ERR_COM_SETUP, [&](lumio::IoState& link) {
        return lumio::ComSetup(link, speed, dataBits, parity, stopBits);
    });
}

int TCP_Open(const wchar_t* address, LUM_DWORD port) {
    return OnLink(LUM_ERR_RX_START, [&](lumio::IoState& link) {
        return lumio::SocketOpen(link, lumio::SocketKind::Tcp, address, port);
    });
}

int UDP_Open(const wchar_t* address, LUM_DWORD port) {
    return OnLink(LUM_ERR_RX_START, [&](lumio::IoState& link) {
        return lumio::SocketOpen(link, lumio::SocketKind::Udp, address, port);
    });
}

// One entry point each for both socket kinds; the UDP names are aliases.
int TCP_Close(void) {
    return OnLink(0, [](lumio::IoState& link) { return lumio::SocketClose(link); });
}

int TCP_IsOpen(void) {
    const CurrentLink link;
    return link && lumio::SocketIsOpen(*link) ? 1 : 0;
}

int UDP_Close(void) __attribute__((alias("TCP_Close")));
int UDP_IsOpen(void) __attribute__((alias("TCP_IsOpen")));

int MODBUS_Read03(LUM_DWORD address, LUM_DWORD firstRegister, LUM_DWORD count, LUM_BYTE* buffer,
                  LUM_DWORD bufferSize) {
    return OnLink(LUM_ERR_IO, [&](lumio::IoState& link) {
        return lumio::Read03(link, address, firstRegister, count, buffer, bufferSize);
    });
}

int MODBUS_Write06(LUM_DWORD address, LUM_DWORD reg, const int* value) {
    return OnLink(LUM_ERR_IO, [&](lumio::IoState& link) {
        // The interface takes the value by pointer; a null pointer has no value to
        // send.
        if (value == nullptr) {
            return static_cast<int>(LUM_ERR_IO);
        }
        return lumio::Write06(link, address, reg, *value);
    });
}

LUM_DWORD MODBUS_GetDeviceError(void) {
    const CurrentLink link;
    return link ? link->deviceError.load() : 0;
}

int MODBUS_Resync(void) {
    return OnLink(LUM_ERR_IO, [](lumio::IoState& link) { return lumio::Resync(link); });
}

LUM_DWORD MODBUS_GetResyncCount(void) {
    const CurrentLink link;
    return link ? link->resyncCount.load() : 0;
}

int LINK_Create(void) {
    return Guarded(LUM_ERR_NO_LINK, [] {
        auto state = std::shared_ptr<lumio::IoState>(new lumio::IoState(), [](lumio::IoState* s) {
            // The last pin can go on any thread; whatever a racing open left
            // behind is closed before the state goes.
            CloseTransports(*s);
            delete s;
        });
        ContextTable& table = Contexts();
        const std::lock_guard guard(table.lock);
        if (table.lastHandle == INT_MAX) {
            return static_cast<int>(LUM_ERR_NO_LINK);
        }
        const int handle = ++table.lastHandle;
        table.contexts.emplace(handle, std::move(state));
        return handle;
    });
}

int LINK_Select(int handle) {
    if (handle == 0) {
        t_selected = 0;
        return 0;
    }
    return Guarded(LUM_ERR_NO_LINK, [&] {
        ContextTable& table = Contexts();
        const std::lock_guard guard(table.lock);
        if (table.contexts.count(handle) == 0) {
            return static_cast<int>(LUM_ERR_NO_LINK);
        }
        t_selected = handle;
        return 0;
    });
}

int LINK_Selected(void) {
    return t_selected;
}

int LINK_Destroy(int handle) {
    return Guarded(LUM_ERR_NO_LINK, [&] {
        std::shared_ptr<lumio::IoState> state;
        {
            ContextTable& table = Contexts();
            const std::lock_guard guard(table.lock);
            const auto it = table.contexts.find(handle);
            if (it == table.contexts.end()) {
                return static_cast<int>(LUM_ERR_NO_LINK);
            }
            state = std::move(it->second);
            table.contexts.erase(it);
        }
        // Outside the table's lock: closing joins the receive thread and ends
        // the requests that run or wait on the link with -106, and those may
        // be about to look up their own contexts.
        CloseTransports(*state);
        return 0;
    });
}

} // extern "C"
