// The link state of the library and the dispatch of Modbus requests.
//
// Everything works on an IoState passed by reference: the exported C functions
// use the one process-wide instance, tests may build private ones.
#pragma once

#include "framing.h"
#include "tickets.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace lumio {

struct IoState;

// One Modbus request as the dispatcher hands it to a transport routine.
struct Request {
    std::uint8_t function = 0; // 0x03 or 0x06
    std::uint32_t address = 0;
    std::uint32_t reg = 0;
    std::uint32_t countOrValue = 0; // read: register count; write: the value's bit pattern
    std::uint8_t* destination = nullptr;
    std::uint32_t destinationSize = 0;
};

// A request routine: returns the request's result (see lum_io.h).
using RequestFn = int (*)(IoState& state, const Request& request);

// The routines one transport contributes to the request table.
struct TransportOps {
    RequestFn rtuRead;
    RequestFn rtuWrite;
    bool (*isOpen)(const IoState& state);
};

inline constexpr std::size_t kReceiveBufferSize = 512;
inline constexpr std::uint32_t kDefaultTimeoutMs = 100;

struct IoState {
    IoState() = default;
    IoState(const IoState&) = delete;
    IoState& operator=(const IoState&) = delete;
    // The receive thread must have been joined (a transport close does it).
    ~IoState();

    // Settings of the link; survive opens and closes.
    std::atomic<std::uint32_t> ioTimeoutMs{kDefaultTimeoutMs};
    std::atomic<std::uint32_t> ioMode{0};
    std::atomic<std::uint32_t> userFlag{0};
    // Exception code of the last exception answer; 0 after any other outcome.
    std::atomic<std::uint32_t> deviceError{0};

    // Request table. Either all four entries and `owner` were set by the same
    // open, or all are empty. Atomics so that a request that races a close sees
    // an old or an empty table, never a torn one.
    std::atomic<RequestFn> readMode0{nullptr};
    std::atomic<RequestFn> readMode1{nullptr};
    std::atomic<RequestFn> writeMode0{nullptr};
    std::atomic<RequestFn> writeMode1{nullptr};
    std::atomic<const TransportOps*> owner{nullptr};

    TicketQueue tickets;

    // Serial transport: the open device, -1 when closed.
    std::atomic<int> serialFd{-1};

    // Socket transport: the open socket, -1 when closed.
    std::atomic<int> socketFd{-1};
    std::atomic<bool> socketIsTcp{false};
    std::thread receiveThread;
    std::atomic<bool> receiveRunning{false};
    std::atomic<bool> receiveStop{false};
    // The receive notification "ThreadRX_Event": a flag under receiveLock plus
    // the condition variable that wakes a waiting request. It "exists" while a
    // socket transport is set up.
    std::atomic<bool> notificationReady{false};
    // Set once the TCP peer has closed its side or the connection broke; no
    // answer can arrive any more until the program reconnects.
    std::atomic<bool> peerGone{false};

    // Guards receiveBuffer and receiveFill, and every change of `notified`.
    // `notified` is atomic only so that a request may glance at it without
    // the lock while it waits for an answer that is about to arrive.
    std::mutex receiveLock;
    std::condition_variable received;
    std::atomic<bool> notified{false};
    std::uint8_t receiveBuffer[kReceiveBufferSize] = {};
    std::uint32_t receiveFill = 0;

    // The request being sent; a 0 byte follows the 8 frame bytes. Touched only
    // by the request that holds the current turn.
    std::uint8_t transmitBuffer[kRequestLength + 1] = {};
};

// Installs the routines of `ops` in the request table (mode 1 gets the mode-1
// routine for both directions).
void FillRequestTable(IoState& state, const TransportOps& ops);
// Empties the request table and resets both ticket counters.
void ResetRequestTable(IoState& state);

// The routine that mode 1 runs for every request: sends nothing; -106 when
// the transport that filled the table is closed, -102 otherwise.
int ModeOneRequest(IoState& state, const Request& request);

// MODBUS_Read03 / MODBUS_Write06: table check, ticket, routine for the mode.
int Read03(IoState& state, std::uint32_t address, std::uint32_t firstRegister, std::uint32_t count,
           std::uint8_t* buffer, std::uint32_t bufferSize);
int Write06(IoState& state, std::uint32_t address, std::uint32_t reg, int value);

// Shared by the transports: clears the device error, builds the frame in the
// transmit buffer and returns what the answer check needs.
ExpectedAnswer PrepareRequest(IoState& state, const Request& request);

// Shared by the transports: runs the answer check on the bytes collected so
// far and records the exception code of an exception answer. nullopt while
// the answer is incomplete. The caller holds whatever guards the buffer.
std::optional<int> CheckCollected(IoState& state, const ExpectedAnswer& expected);

} // namespace lumio
