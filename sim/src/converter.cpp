/*
 * A worker thread takes queued requests in arrival order and serves each one through the handler,
 * sending its answer to the forward sink. push() adds to the queue, and the destructor ends the
 * thread.
 */
#include "converter.h"

#include <utility>

namespace kv840sim {

SerialSide::SerialSide(RequestHandler& handler, AnswerSink& forward)
    : handler_(handler), forward_(forward) {
    thread_ = std::thread([this] { run(); });
}

SerialSide::~SerialSide() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialSide::push(rtu::Frame request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
    }
    wake_.notify_all();
}

void SerialSide::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // quit_ is checked before the queue, so a wake for both ends the thread at once.
        if (quit_) {
            return;
        }
        const rtu::Frame request = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released while serving, so push() can queue requests during a long or
        // held-back answer.
        lock.unlock();
        handler_.serve(request, forward_);
        lock.lock();
    }
}

} // namespace kv840sim
