// The link to the bus: opening, closing, reading through lum_io. The
// connection owns one; device sessions (one per Modbus address on the bus)
// read through it. An interface so that tests can put a scripted bus in its
// place; the program uses LumIoLink.
//
// A LumIoLink works on lum_io's default link unless it is made with a link
// context of its own; only one LumIoLink on the default link may be open at a
// time (the panel has one). Calls come from one thread at a time: the
// connection's sequence, then the poller while it runs, then the sequence
// again; abort() alone may come from any thread.
#pragma once

#include "app_settings.h"
#include "modbus_reader.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace kv840 {

// The settings of a link, taken from the settings record at connect.
struct LinkOptions {
    QString portName; // "com_name": "TCP/IP", "UDP/IP" or a serial port
    int32_t speed = 0, bits = 0, parity = 0, stopBits = 0;
    QString address; // "tcp_adr"
    int32_t port = 0;
    int32_t modbusMode = 0;
    int32_t timeoutMs = 0;

    static LinkOptions from(const CAppSettings& settings);
};

enum class LinkOpenError {
    None,
    Open,  // the transport would not open; `code` is lum_io's
    Setup, // a serial port opened but would not take its line settings
};

struct LinkOpenResult {
    LinkOpenError error = LinkOpenError::None;
    int code = 0;
    bool ok() const { return error == LinkOpenError::None; }
};

class DeviceLink : public ModbusReader {
public:
    // Sets the Modbus mode and answer time-out and opens the transport
    // (closing one left open before). A failure leaves it closed or for
    // close() to close.
    virtual LinkOpenResult open(const LinkOptions& settings) = 0;
    // Closes the transport open() opened; nothing when none is.
    virtual void close() = 0;
    // The contract of MODBUS_Write06: 1 when the device echoed the value, a
    // negative lum_io code otherwise. A link that cannot write says -100.
    virtual int write06(uint32_t address, uint32_t reg, int value);
};

class LumIoLink final : public DeviceLink {
public:
    enum class Context { Default, Own };
    // With Context::Own the link gets a lum_io link context of its own
    // (LINK_Create), so that several links of one process run side by side,
    // each from its own thread; every call selects it first. When no context
    // can be made, every call fails as on a closed link.
    explicit LumIoLink(Context context = Context::Default);
    ~LumIoLink() override;
    LumIoLink(const LumIoLink&) = delete;
    LumIoLink& operator=(const LumIoLink&) = delete;

    LinkOpenResult open(const LinkOptions& settings) override;
    void close() override;
    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override;
    int write06(uint32_t address, uint32_t reg, int value) override;
    int resync() override;
    uint32_t resyncCount() override;

    // From any thread, for a link with a context of its own: closes it for
    // good, which ends a request running or waiting on it with -106 at once
    // (a silent device would otherwise hold its thread for seconds). Every
    // later call fails; the link cannot be opened again. Nothing on the
    // default link, which the panel closes with close().
    void abort();

private:
    bool m_open = false;
    Transport m_transport = Transport::Serial;
    bool m_ownContext = false;
    // The lum_io context of an own-context link; 0 once aborted or when none
    // could be made (calls then fail as on a closed link).
    std::atomic<int> m_handle{0};
};

} // namespace kv840
