// The simulator's three transports. Each owns its descriptors and one thread
// that polls them together with the simulator's stop descriptor, finds
// requests and hands them to the RequestHandler on that same thread, so a slow
// answer holds back later requests exactly as a serial device would.
#ifndef KV840SIM_TRANSPORT_H
#define KV840SIM_TRANSPORT_H

#include "rtu.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv840sim {

// Where an answer goes: the peer the request came from.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    // One piece of an answer (one write on a stream, one datagram on UDP).
    // false when the peer is gone.
    virtual bool send(const uint8_t* data, std::size_t size) = 0;
    // Ends the connection the request came on; nothing for connectionless peers.
    virtual void hangUp() {}
};

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Runs on the transport's thread for every request with a valid CRC.
    virtual void serve(const rtu::Frame& request, AnswerSink& sink) = 0;
    // Sleeps up to `micros`; false as soon as the simulator is stopping.
    virtual bool pause(int64_t micros) = 0;
};

class Transport {
public:
    virtual ~Transport() = default; // joins the thread (after the stop descriptor fired)
    virtual void sendRaw(const std::vector<uint8_t>& bytes) = 0;
};

} // namespace kv840sim

#endif
