// Arrival-order serialisation of Modbus requests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lumio {

// A ticket lock: callers take consecutive tickets and are served strictly in
// that order. Both counters run 0..kLastTicket and then continue at 0. A turn
// is "ours" only when the serving counter EQUALS our ticket, never when it is
// merely greater: right after the wrap ticket 0 is numerically below 30000 but
// must still wait for it.
class TicketQueue {
public:
    static constexpr std::int32_t kLastTicket = 30000;

    // Takes the next ticket. Never blocks for long.
    std::int32_t Take();
    // Blocks until `ticket` is being served.
    void WaitTurn(std::int32_t ticket);
    // Ends the current turn and wakes the holder of the next ticket.
    void Advance();
    // Both counters back to 0 (transport closed). Only safe while no request runs.
    void Reset();

    // Presets the counters, so that tests can reach the wrap without 30000 requests.
    void Preset(std::int32_t next, std::int32_t serving);
    std::int32_t NextTicket() const;
    std::int32_t NowServing() const;

private:
    static std::int32_t Following(std::int32_t value) {
        return value >= kLastTicket ? 0 : value + 1;
    }

    mutable std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::int32_t next_ = 0;    // guarded by mutex_
    std::int32_t serving_ = 0; // guarded by mutex_
};

// Holds one turn of a TicketQueue for the lifetime of the object, so that an
// early return cannot leave the queue stuck.
class Turn {
public:
    explicit Turn(TicketQueue& queue) : queue_(queue) { queue_.WaitTurn(queue_.Take()); }
    ~Turn() { queue_.Advance(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    TicketQueue& queue_;
};

} // namespace lumio
