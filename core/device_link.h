// The link to the bus: opening, closing, reading through lum_io. The
// connection owns one; device sessions (one per Modbus address on the bus)
// read through it. An interface so that tests can put a scripted bus in its
// place; the program uses LumIoLink.
//
// lum_io keeps one link per process, so only one LumIoLink may be open at a
// time. Calls come from one thread at a time: the connection's sequence, then
// the poller while it runs, then the sequence again.
#pragma once

#include "app_settings.h"
#include "modbus_reader.h"

#include <QString>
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
};

class LumIoLink final : public DeviceLink {
public:
    LinkOpenResult open(const LinkOptions& settings) override;
    void close() override;
    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override;
    int resync() override;
    uint32_t resyncCount() override;

private:
    bool m_open = false;
    Transport m_transport = Transport::Serial;
};

} // namespace kv840
