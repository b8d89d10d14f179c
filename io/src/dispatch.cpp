/*
 * Routes each Modbus request of a link through its request table and its ticket queue, and keeps
 * the bookkeeping that tells the transports when answers may be out of step. FillRequestTable
 * installs a transport's RTU routines for mode 0 and ModeOneRequest for mode 1; ResetRequestTable
 * empties the table and resets the tickets, so requests waiting for a turn end with -106 and later
 * ones get -100 until the next fill. Read03, Write06 and Resync each take a turn and stamp the
 * request with that turn's generation, which WaitOutTimeout checks through IsStale. MarkOutOfStep
 * and MarkInStep open and close the quiet window kept in the state, and QuietRemainingMs tells how
 * much of it is left.
 */
#include "io_state.h"
#include "lum_io.h"
#include "tick_count.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace lumio {

IoState::~IoState() {
    // Only reachable for private states (tests): the process-wide state is
    // never destroyed. A still-running receive thread here is a caller bug;
    // detaching beats std::terminate.
    if (receiveThread.joinable()) {
        receiveThread.detach();
    }
}

void FillRequestTable(IoState& state, const TransportOps& ops) {
    // The owner is stored before the routines, so a request that finds a routine installed also
    // finds its owner.
    state.owner.store(&ops);
    state.readMode0.store(ops.rtuRead);
    state.readMode1.store(&ModeOneRequest);
    state.writeMode0.store(ops.rtuWrite);
    state.writeMode1.store(&ModeOneRequest);
}

void ResetRequestTable(IoState& state) {
    // The mirror order: routines go first, so no new request is dispatched while the owner is
    // being cleared.
    state.readMode0.store(nullptr);
    state.readMode1.store(nullptr);
    state.writeMode0.store(nullptr);
    state.writeMode1.store(nullptr);
    state.owner.store(nullptr);
    state.tickets.Reset();
    // A request of the old generation waiting for its answer must notice now,
    // not at its deadline. Taking the lock orders this wake-up after its check.
    { std::lock_guard lock(state.receiveLock); }
    state.received.notify_all();
}

// Mode 1 sends nothing: with the link open it clears the device error and reports -102 at once,
// without waiting.
int ModeOneRequest(IoState& state, const Request& /*request*/) {
    const TransportOps* ops = state.owner.load();
    if (ops == nullptr || !ops->isOpen(state)) {
        return LUM_ERR_CLOSED;
    }
    state.deviceError.store(0);
    return LUM_ERR_TIMEOUT;
}

// Holds `result` back until the request's own time-out has run out, e.g. start 1000 and timeout
// 100 return at tick 1100; every notify on `received` wakes it, so a request made stale by a close
// gets -106 at once.
int WaitOutTimeout(IoState& state, const Request& request, std::uint32_t start,
                   std::uint32_t timeoutMs, int result) {
    std::unique_lock lock(state.receiveLock);
    for (;;) {
        if (IsStale(state, request)) {
            return LUM_ERR_CLOSED;
        }
        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeoutMs, now)) {
            return result;
        }
        state.received.wait_for(lock,
                                std::chrono::milliseconds(RemainingMs(start, timeoutMs, now)));
    }
}

std::uint32_t LateAnswerQuietMs(std::uint32_t timeoutMs) {
    // Computed in 64 bits so a time-out near 2^32 saturates instead of wrapping; 100 ms gives 250
    // ms, and the floor is kFrameQuietMs.
    const std::uint64_t quiet = std::uint64_t{timeoutMs} * 5 / 2;
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(quiet, kFrameQuietMs, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t QuietRemainingMs(const QuietWindow& window, std::uint32_t waitingSince,
                               std::uint32_t now) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    // Doubling saturates, so a huge window still has a give-up point; 250 ms needed gives up 500
    // ms after waitingSince, returning 0 whatever still arrives.
    const std::uint32_t giveUpMs = window.neededMs > kMax / 2 ? kMax : 2 * window.neededMs;
    if (DeadlineReached(waitingSince, giveUpMs, now)) {
        return 0;
    }
    std::uint32_t remaining = RemainingMs(window.sinceTick, window.neededMs, now);
    // A byte thrown away late can push the end past the window, to kFrameQuietMs after that byte;
    // e.g. 250 ms needed from tick 1000, now 1100, leaves 150 unless a later byte asks more.
    if (window.byteSeen) {
        remaining = std::max(remaining, RemainingMs(window.lastByteTick, kFrameQuietMs, now));
    }
    return remaining;
}

std::uint32_t QuietNeededAfter(int result, std::uint32_t timeoutMs) {
    switch (result) {
    case LUM_ERR_TIMEOUT:
        // A late answer comes when the peer has caught up.
        return LateAnswerQuietMs(timeoutMs);
    case LUM_ERR_CRC:
    case LUM_ERR_ADDRESS:
    case LUM_ERR_OVERFLOW:
        return kFrameQuietMs;
    // Success, exception, echo and close results need no wait.
    default:
        return 0;
    }
}

void MarkOutOfStep(IoState& state, std::uint32_t quietMs) {
    const std::uint32_t now = TickCount();
    // A pending window that still has at least quietMs left is kept, so a short mark after a
    // garbled answer never shortens the long wait after a time-out.
    if (state.linkDirty &&
        RemainingMs(state.quiet.sinceTick, state.quiet.neededMs, now) >= quietMs) {
        return;
    }
    const QuietWindow previous = state.quiet;
    state.quiet = QuietWindow{};
    state.quiet.sinceTick = now;
    state.quiet.neededMs = quietMs;
    // A window restarted while already dirty keeps the last byte seen, so the per-byte quiet rule
    // still applies.
    if (state.linkDirty) {
        state.quiet.byteSeen = previous.byteSeen;
        state.quiet.lastByteTick = previous.lastByteTick;
    }
    state.linkDirty = true;
}

// Leaves the out-of-step state and counts one wait for quiet in resyncCount, which callers compare
// before and after a group of reads.
void MarkInStep(IoState& state) {
    state.linkDirty = false;
    state.quiet = QuietWindow{};
    state.resyncCount.fetch_add(1);
}

void DropBytesAfterAnswer(IoState& state, const ExpectedAnswer& expected, int result) {
    bool extra = false;
    {
        std::lock_guard lock(state.receiveLock);
        // Bytes past the judged answer are stray: a read answer with 4 data bytes is 9 bytes long,
        // so a fill of 12 marks the link out of step; with no judged answer (length 0) nothing
        // counts as extra, and the buffer is emptied in every case.
        const std::size_t length = JudgedAnswerLength(expected, result);
        extra = length != 0 && state.receiveFill > length;
        state.receiveFill = 0;
        state.notified = false;
    }
    if (extra) {
        MarkOutOfStep(state, kFrameQuietMs);
    }
}

int Resync(IoState& state) {
    // Checked before the ticket for a quick -100, and again once the turn is held, since the link
    // may have closed while this call waited.
    if (state.owner.load() == nullptr) {
        return LUM_ERR_IO;
    }
    Turn turn(state.tickets);
    if (!turn.Held()) {
        return LUM_ERR_CLOSED;
    }
    const TransportOps* ops = state.owner.load();
    if (ops == nullptr || !ops->isOpen(state)) {
        return LUM_ERR_IO;
    }
    Request request;
    request.generation = turn.Generation();
    ops->resync(state, request);
    return 0;
}

bool ReopenDue(const IoState& state) {
    // A reopen is due after a success, or once kReopenIntervalMs has passed since a failed
    // attempt.
    return !state.reopenFailed ||
           DeadlineReached(state.lastReopenTick, kReopenIntervalMs, TickCount());
}

void RecordReopen(IoState& state, bool succeeded) {
    state.reopenFailed = !succeeded;
    state.lastReopenTick = TickCount();
}

std::uint32_t ReopenDueInMs(const IoState& state) {
    if (!state.reopenFailed) {
        return 1;
    }
    // Never 0, so a caller waiting for the next attempt always waits at least 1 ms.
    return std::max<std::uint32_t>(
        RemainingMs(state.lastReopenTick, kReopenIntervalMs, TickCount()), 1);
}

ExpectedAnswer PrepareRequest(IoState& state, const Request& request) {
    state.deviceError.store(0);
    BuildRequest(request.function, request.address, request.reg, request.countOrValue,
                 std::span<std::uint8_t, kRequestLength>(state.transmitBuffer, kRequestLength));
    // Writes one byte past the frame, so transmitBuffer holds kRequestLength + 1 bytes.
    state.transmitBuffer[kRequestLength] = 0;

    ExpectedAnswer expected;
    expected.address = request.address;
    expected.function = request.function;
    // Points into the shared transmit buffer: the write echo check compares against it, so it must
    // stay unchanged until the answer is judged.
    expected.request = state.transmitBuffer;
    expected.destination = request.destination;
    expected.destinationSize = request.destinationSize;
    return expected;
}

std::optional<int> CheckCollected(IoState& state, const ExpectedAnswer& expected) {
    std::uint32_t deviceError = 0;
    // No value means the answer is still incomplete; the device error is stored only for an
    // exception answer.
    const std::optional<int> result =
        CheckAnswer(std::span<const std::uint8_t>(state.receiveBuffer, state.receiveFill), expected,
                    deviceError);
    if (result && *result == LUM_ERR_EXCEPTION) {
        state.deviceError.store(deviceError);
    }
    return result;
}

namespace {

int Dispatch(IoState& state, std::atomic<RequestFn>& mode0, std::atomic<RequestFn>& mode1,
             const Request& request) {
    // The pair is read before the ticket: a request that finds the table empty
    // returns at once without a ticket.
    const RequestFn rtu = mode0.load();
    const RequestFn other = mode1.load();
    if (rtu == nullptr || other == nullptr) {
        return LUM_ERR_IO;
    }
    Turn turn(state.tickets);
    if (!turn.Held()) {
        // The link was closed while this request waited for its turn.
        return LUM_ERR_CLOSED;
    }
    Request served = request;
    served.generation = turn.Generation();
    // The mode is read on each turn, so DLL_SetIOMode takes effect with the next request; any
    // value but 0 or 1 gives -107.
    switch (state.ioMode.load()) {
    case 0:
        return rtu(state, served);
    case 1:
        return other(state, served);
    default:
        return LUM_ERR_ECHO;
    }
}

} // namespace

int Read03(IoState& state, std::uint32_t address, std::uint32_t firstRegister, std::uint32_t count,
           std::uint8_t* buffer, std::uint32_t bufferSize) {
    Request request;
    request.function = kReadHoldingRegisters;
    request.address = address;
    request.reg = firstRegister;
    request.countOrValue = count;
    request.destination = buffer;
    request.destinationSize = bufferSize;
    return Dispatch(state, state.readMode0, state.readMode1, request);
}

int Write06(IoState& state, std::uint32_t address, std::uint32_t reg, int value) {
    Request request;
    request.function = kWriteSingleRegister;
    request.address = address;
    request.reg = reg;
    // A negative value keeps its bits: -1 becomes 0xFFFFFFFF, of which BuildRequest sends the low
    // 16 bits, 0xFFFF.
    request.countOrValue = static_cast<std::uint32_t>(value);
    return Dispatch(state, state.writeMode0, state.writeMode1, request);
}

} // namespace lumio
