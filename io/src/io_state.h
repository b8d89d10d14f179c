// The link state of the library and the dispatch of Modbus requests.
//
// Everything works on an IoState passed by reference: the exported C functions
// use the one process-wide instance, tests may build private ones.
#pragma once

#include "framing.h"
#include "lum_io.h"
#include "tickets.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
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
    // The ticket generation the request was served in. When the link has
    // been closed since, the request must leave the link alone.
    std::uint32_t generation = 0;
};

// A request routine: returns the request's result (see lum_io.h).
using RequestFn = int (*)(IoState& state, const Request& request);

// The routines one transport contributes to the request table.
struct TransportOps {
    RequestFn rtuRead;
    RequestFn rtuWrite;
    bool (*isOpen)(const IoState& state);
    // Makes the link drop whatever may still be on its way and wait for
    // quiet before the next request. Runs in a turn of the ticket queue.
    void (*resync)(IoState& state, const Request& request);
};

inline constexpr std::size_t kReceiveBufferSize = 512;
inline constexpr std::uint32_t kDefaultTimeoutMs = 100;
// After a failed attempt to bring a lost link back, the next attempt waits
// this long, so that a dead converter or a missing adapter is not hammered.
inline constexpr std::uint32_t kReopenIntervalMs = 1000;

// After a time-out, how long the link must stay quiet before the next
// request goes out: an answer held back up to 3.5 times the time-out after
// its request still falls inside the wait (a peer answering in order is
// often held up by its own late answer). Saturates instead of wrapping.
std::uint32_t LateAnswerQuietMs(std::uint32_t timeoutMs);
// After a garbled answer: the rest of the frame follows right behind its
// start, far sooner than this. Also the quiet after the last byte that was
// thrown away, however long the wait was meant to be.
inline constexpr std::uint32_t kFrameQuietMs = 50;

// The wait of a request for a quiet link. Ticks are TickCount() values.
struct QuietWindow {
    std::uint32_t sinceTick = 0;    // when the link fell out of step
    std::uint32_t neededMs = 0;     // quiet needed from sinceTick
    bool byteSeen = false;          // bytes were thrown away since
    std::uint32_t lastByteTick = 0; // when the latest of them came
};

// Milliseconds the window still lasts at `now`: until `neededMs` after
// `sinceTick`, and at least kFrameQuietMs after the last byte thrown away.
// 0 once it is over. `waitingSince` is when the request began to wait: a link
// that never goes quiet is given up on twice the needed time after that.
std::uint32_t QuietRemainingMs(const QuietWindow& window, std::uint32_t waitingSince,
                               std::uint32_t now);

// The four COM_Setup indexes, kept to configure a reopened port the same way.
struct LineSettings {
    std::uint32_t speed = 0;
    std::uint32_t dataBits = 0;
    std::uint32_t parity = 0;
    std::uint32_t stopBits = 0;
};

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

    // Opening, closing, losing and reopening a transport's descriptor. Held
    // by a request only for short steps (never while it waits), so a close
    // from another thread cannot pull a descriptor from under a read or send.
    // Lock order: linkLock, then receiveLock.
    std::mutex linkLock;
    // The last attempt to bring a lost link back: whether it failed, and
    // when it was made. Under linkLock.
    bool reopenFailed = false;
    std::uint32_t lastReopenTick = 0;

    // Serial transport. `serialOpen` from COM_Open to COM_Close; `serialFd`
    // is the device, -1 while it has vanished (the port stays open and is
    // reopened by its path).
    std::atomic<bool> serialOpen{false};
    std::atomic<int> serialFd{-1};
    std::string serialPath;                 // under linkLock
    std::optional<LineSettings> serialLine; // under linkLock; set by COM_Setup
    // Whether the link may be out of step with its peer (an exchange was
    // abandoned, or bytes came that nobody asked for), and the quiet the
    // next request waits for before it sends. Shared by both transports;
    // under linkLock.
    bool linkDirty = false;
    QuietWindow quiet;
    // How many times a request found the link out of step and waited for it
    // to go quiet. Only grows (modulo 2^32); read without a lock.
    std::atomic<std::uint32_t> resyncCount{0};

    // Socket transport. `socketOpen` from TCP_Open/UDP_Open to the close;
    // `socketFd` is the current connection, -1 while it is dropped (after a
    // time-out or when the peer went away) until a request opens a new one.
    std::atomic<bool> socketOpen{false};
    std::atomic<int> socketFd{-1};
    std::atomic<bool> socketIsTcp{false};
    sockaddr_in peer{};                 // under linkLock
    std::uint16_t retiredLocalPort = 0; // UDP: local port of the dropped socket; under linkLock
    std::thread receiveThread;          // the current connection's; under linkLock
    std::atomic<bool> receiveRunning{false};
    std::atomic<bool> receiveStop{false};
    // The receive notification "ThreadRX_Event": a flag under receiveLock plus
    // the condition variable that wakes a waiting request. It "exists" while a
    // socket transport is set up.
    std::atomic<bool> notificationReady{false};
    // Set once the TCP peer has closed its side or the connection broke; no
    // answer can arrive on this connection any more.
    std::atomic<bool> peerGone{false};
    // The last answer on this link came back within a millisecond of its
    // request: the next one is worth waiting for without going to sleep.
    std::atomic<bool> answersQuickly{true};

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
// Empties the request table and resets both ticket counters. Requests of the
// old generation then see themselves stale: waiting ones return -106 without
// running, a running one is woken and leaves the link alone.
void ResetRequestTable(IoState& state);

// True when the link has been closed since `request` got its turn.
inline bool IsStale(const IoState& state, const Request& request) {
    return state.tickets.Generation() != request.generation;
}

// The routine that mode 1 runs for every request: sends nothing; -106 when
// the transport that filled the table is closed, otherwise clears the device
// error and returns -102.
int ModeOneRequest(IoState& state, const Request& request);

// Waits until `timeoutMs` after `start` have passed and returns `result`;
// -106 at once when the link is closed meanwhile. For a request that cannot
// reach its peer yet: failing at once would let a polling caller spin.
int WaitOutTimeout(IoState& state, const Request& request, std::uint32_t start,
                   std::uint32_t timeoutMs, int result);

// The results after which bytes of the exchange may still be on their way,
// to be taken for the next request's answer: nothing complete came in time,
// or what came was not understood (wrong CRC, address or function).
inline bool ExchangeAbandoned(int result) {
    return result == LUM_ERR_TIMEOUT || result == LUM_ERR_CRC || result == LUM_ERR_ADDRESS;
}

// The quiet the next request waits for after `result`, or 0 when the
// exchange ended cleanly.
std::uint32_t QuietNeededAfter(int result, std::uint32_t timeoutMs);
// Marks the link out of step from now on, needing `quietMs` of quiet. A
// wait already pending keeps the longer of the two. Caller holds linkLock.
void MarkOutOfStep(IoState& state, std::uint32_t quietMs);
// The wait is over: the link is in step again; counts the resync. Caller
// holds linkLock.
void MarkInStep(IoState& state);

// After an exchange that ended with a complete answer: bytes collected
// beyond that answer came unasked (a device answering in order sends one
// answer per request, so they are the answer of the next request, or of this
// one when what was taken was late). They are dropped, and the link counts as
// out of step. Caller holds linkLock.
void DropBytesAfterAnswer(IoState& state, const ExpectedAnswer& expected, int result);

// MODBUS_Resync: takes its turn like a request, then has the open transport
// drop what may still be on its way (see lum_io.h). 0, or -100 when no
// transport is open, -106 when the link closed while it waited.
int Resync(IoState& state);

// Whether an attempt to bring a lost link back may run now: at once after a
// successful one (a peer that accepts a connection is not hammered by it),
// kReopenIntervalMs after a failed one. Caller holds linkLock.
bool ReopenDue(const IoState& state);
// Records the outcome of an attempt made now. Caller holds linkLock.
void RecordReopen(IoState& state, bool succeeded);
// Milliseconds until ReopenDue will be true (at least 1). Caller holds linkLock.
std::uint32_t ReopenDueInMs(const IoState& state);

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
