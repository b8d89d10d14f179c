// The serial side of a transparent RS-485 to Ethernet converter.
#ifndef KV840SIM_CONVERTER_H
#define KV840SIM_CONVERTER_H

#include "rtu.h"
#include "transport.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kv840sim {

// Requests queue up here for the device, which serves them one at a time in
// arrival order on a thread of its own. Each answer goes to `forward` at the
// moment it is sent, not to the peer its request came from: a converter
// hands whatever the device says to the client connected now (TCP) or to the
// latest sender (UDP), so an answer held back past a reconnect reaches the
// new connection.
class SerialSide {
public:
    // `handler` and `forward` must outlive the object.
    SerialSide(RequestHandler& handler, AnswerSink& forward);
    // Stops after the answer in progress (the handler's pauses end when the
    // simulator stops); requests still queued are dropped.
    ~SerialSide();
    SerialSide(const SerialSide&) = delete;
    SerialSide& operator=(const SerialSide&) = delete;

    void push(rtu::Frame request);

private:
    void run();

    RequestHandler& handler_;
    AnswerSink& forward_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<rtu::Frame> queue_; // under mutex_
    bool quit_ = false;            // under mutex_
    std::thread thread_;
};

} // namespace kv840sim

#endif
