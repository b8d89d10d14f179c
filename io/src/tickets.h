// Arrival-order serialisation of Modbus requests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lumio {

// A ticket lock: callers take consecutive tickets and are served strictly in
// that order. Both counters run 0..kLastTicket and then continue at 0. A turn
// is "ours" only when the serving counter EQUALS our ticket, never when it is
// merely greater: right after the wrap ticket 0 is numerically below 30000 but
// must still wait for it.
//
// A reset (the link was closed) starts a new generation. Tickets of an older
// generation are never served: their waiters are released at once, and the
// end of a turn that was running across the reset is ignored, so neither can
// disturb the counting of the new generation.
class TicketQueue {
public:
    static constexpr std::int32_t kLastTicket = 30000;

    struct Ticket {
        std::int32_t number = 0;
        std::uint32_t generation = 0;
    };

    // Takes the next ticket. Never blocks for long.
    Ticket Take();
    // Blocks until `ticket` is being served (true), or returns false as soon
    // as the queue has been reset since the ticket was taken.
    bool WaitTurn(const Ticket& ticket);
    // Ends the turn of `ticket` and wakes the holder of the next one; does
    // nothing when the queue has been reset since the ticket was taken.
    void Advance(const Ticket& ticket);
    // Both counters back to 0 and a new generation.
    void Reset();
    // Changes with every reset; readable without the queue's lock.
    std::uint32_t Generation() const { return generation_.load(); }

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
    // Written under mutex_ only; atomic so that request routines can compare
    // it with their own while they hold other locks.
    std::atomic<std::uint32_t> generation_{0};
};

// Holds one turn of a TicketQueue for the lifetime of the object, so that an
// early return cannot leave the queue stuck.
class Turn {
public:
    explicit Turn(TicketQueue& queue)
        : queue_(queue), ticket_(queue.Take()), held_(queue.WaitTurn(ticket_)) {}
    ~Turn() {
        if (held_) {
            queue_.Advance(ticket_);
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // false: the queue was reset while this caller waited; it never got a turn.
    bool Held() const { return held_; }
    std::uint32_t Generation() const { return ticket_.generation; }

private:
    TicketQueue& queue_;
    const TicketQueue::Ticket ticket_;
    const bool held_;
};

} // namespace lumio
