/*
 * Implements the ticket queue: Take hands out numbers under the mutex, WaitTurn sleeps on the
 * condition variable until its number is served or the generation moves on, and Advance or Reset
 * wake every waiter to re-check.
 */
#include "tickets.h"

namespace lumio {

TicketQueue::Ticket TicketQueue::Take() {
    std::lock_guard lock(mutex_);
    const Ticket ticket{next_, generation_.load()};
    next_ = Following(next_);
    return ticket;
}

bool TicketQueue::WaitTurn(const Ticket& ticket) {
    std::unique_lock lock(mutex_);
    turnChanged_.wait(
        lock, [&] { return generation_.load() != ticket.generation || serving_ == ticket.number; });
    return generation_.load() == ticket.generation;
}

void TicketQueue::Advance(const Ticket& ticket) {
    {
        std::lock_guard lock(mutex_);
        // A ticket from before a reset is never served, so its Advance must not move the new
        // generation's serving counter.
        if (generation_.load() != ticket.generation) {
            return;
        }
        serving_ = Following(serving_);
    }
    // Every waiter re-checks its own ticket; only one of them can match.
    turnChanged_.notify_all();
}

void TicketQueue::Reset() {
    {
        std::lock_guard lock(mutex_);
        next_ = 0;
        serving_ = 0;
        // Bumping the generation releases every WaitTurn holding an older ticket, which then
        // returns false.
        generation_.store(generation_.load() + 1);
    }
    turnChanged_.notify_all();
}

void TicketQueue::Preset(std::int32_t next, std::int32_t serving) {
    {
        std::lock_guard lock(mutex_);
        next_ = next;
        serving_ = serving;
    }
    turnChanged_.notify_all();
}

std::int32_t TicketQueue::NextTicket() const {
    std::lock_guard lock(mutex_);
    return next_;
}

std::int32_t TicketQueue::NowServing() const {
    std::lock_guard lock(mutex_);
    return serving_;
}

} // namespace lumio
