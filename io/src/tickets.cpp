#include "tickets.h"

namespace lumio {

std::int32_t TicketQueue::Take() {
    std::lock_guard lock(mutex_);
    const std::int32_t ticket = next_;
    next_ = Following(next_);
    return ticket;
}

void TicketQueue::WaitTurn(std::int32_t ticket) {
    std::unique_lock lock(mutex_);
    turnChanged_.wait(lock, [&] { return serving_ == ticket; });
}

void TicketQueue::Advance() {
    {
        std::lock_guard lock(mutex_);
        serving_ = Following(serving_);
    }
    // Every waiter re-checks its own ticket; only one of them can match.
    turnChanged_.notify_all();
}

void TicketQueue::Reset() {
    Preset(0, 0);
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
