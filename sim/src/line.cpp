/*
 * Line owns the devices, the transports and a model clock thread, and serves each request the
 * transports hand it. serve() asks the devices, in the order they were added, for an answer plan
 * and adds the request's wire time. sendAnswer() then paces the answer and sends it, possibly in
 * pieces, and any planned hang-up follows. stop() wakes every pause through stopping_ and signals
 * the transports through the eventfd, destroys the transports, then clears both so the transports
 * can be started again. devicesMutex_ guards the device list during clock ticks and planning, but
 * is not held while answers are sent.
 */
#include "line.h"

#include <cstdio>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kv840sim {
namespace {

// Between the pieces of a split answer, so that they reach the peer as
// separate reads rather than coalesced again by the kernel.
constexpr int64_t kPieceGapMicros = 1000;

std::string hex(const rtu::Frame& frame) {
    std::string text;
    char byte[4];
    for (uint8_t b : frame) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

} // namespace

Line::Line() {
    // The eventfd is passed to each transport as its stop signal; it is nonblocking, so stop() can
    // drain it by reading until read() fails.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    modelThread_ = std::thread([this] { modelLoop(); });
}

Line::~Line() {
    // Transports go first, since their threads call serve() on this object; only then is the clock
    // thread ended.
    stop();
    {
        std::lock_guard lock(clockMutex_);
        quit_ = true;
    }
    clockCv_.notify_all();
    modelThread_.join();
    if (stopFd_ >= 0) {
        ::close(stopFd_);
    }
}

SimulatedDevice* Line::addDevice(uint8_t address) {
    std::lock_guard lock(devicesMutex_);
    for (const auto& device : devices_) {
        if (device->address() == address) {
            return nullptr;
        }
    }
    // new instead of make_unique, since the constructor is private and only Line, its friend, may
    // call it.
    devices_.push_back(std::unique_ptr<SimulatedDevice>(new SimulatedDevice(address)));
    return devices_.back().get();
}

SimulatedDevice* Line::device(uint8_t address) const {
    std::lock_guard lock(devicesMutex_);
    for (const auto& device : devices_) {
        if (device->address() == address) {
            return device.get();
        }
    }
    return nullptr;
}

std::vector<uint8_t> Line::addresses() const {
    std::lock_guard lock(devicesMutex_);
    std::vector<uint8_t> result;
    for (const auto& device : devices_) {
        result.push_back(device->address());
    }
    return result;
}

void Line::modelLoop() {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(ThermalModel::kStepSeconds));
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(clockMutex_);
    // With the predicate, wait_until returns false on timeout while quit_ is unset, so the body
    // runs about once per period; the now < next check covers a return before the deadline.
    while (!clockCv_.wait_until(lock, next, [this] { return quit_; })) {
        const auto now = std::chrono::steady_clock::now();
        if (now < next) {
            continue;
        }
        // A stalled machine does not make the plant jump: skip missed steps.
        next = std::max(next + period, now);
        // Lock order here is clockMutex_, then devicesMutex_.
        std::lock_guard devices(devicesMutex_);
        for (const auto& device : devices_) {
            device->d->tick();
        }
    }
}

// Returns true when the whole time passed and false when stop() set stopping_ first; a zero or
// negative time returns true at once unless stopping.
bool Line::pause(int64_t micros) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds{micros};
    std::unique_lock lock(stopMutex_);
    return !stopCv_.wait_until(lock, deadline, [this] { return stopping_; });
}

void Line::serve(const rtu::Frame& request, AnswerSink& sink) {
    if (verbose_.load()) {
        std::fprintf(stderr, "kv840-sim: rx %s\n", hex(request).c_str());
    }
    std::optional<AnswerPlan> p;
    SimulatedDevice::Impl* target = nullptr;
    {
        std::lock_guard lock(devicesMutex_);
        for (const auto& device : devices_) {
            // plan() returns nullopt for a request that is not at the device's address, so the
            // first device added at that address answers; a fault can still leave the plan with no
            // answer.
            p = device->d->plan(request);
            if (p) {
                target = device->d.get();
                break;
            }
        }
    }
    if (!p) {
        // An absent address and a broadcast both end up here and are only counted.
        unclaimed_.fetch_add(1);
    } else {
        std::lock_guard lock(wireMutex_);
        // The wire settings are copied into the plan under wireMutex_, so sending later needs no
        // lock. For example, an 8-byte request at 9600 baud 8N1 adds 11.5 characters of 10 bits,
        // about 12 ms, before the answer.
        p->wire = wire_;
        // Over TCP, UDP or a pty the request arrived at once; on a line it
        // would still be on the wire, followed by the end-of-frame silence.
        p->leadMicros += serialCharactersTime(static_cast<double>(request.size()) + 3.5, wire_.baud,
                                              wire_.dataBits, wire_.parity, wire_.stopBits)
                             .count();
    }
    if (!p || !p->hasAnswer) {
        if (verbose_.load()) {
            std::fprintf(stderr, "kv840-sim: (no answer)\n");
        }
    } else if (!sendAnswer(*p, *target, sink)) {
        // A stop during the pauses abandons the exchange, hang-up included.
        return;
    }
    if (p && p->hangUp) {
        if (verbose_.load()) {
            std::fprintf(stderr, "kv840-sim: (connection dropped)\n");
        }
        // The hang-up also follows an answer that a fault swallowed or a peer that vanished
        // mid-send.
        sink.hangUp();
    }
}

bool Line::sendAnswer(const AnswerPlan& p, SimulatedDevice::Impl& device, AnswerSink& sink) {
    if (!pause(p.leadMicros)) {
        return false;
    }
    // Counted once the lead time has passed and before any byte goes out, so an answer to a
    // vanished peer still counts.
    device.answered.fetch_add(1);
    if (verbose_.load()) {
        std::fprintf(stderr, "kv840-sim: tx %s\n", hex(p.answer).c_str());
    }
    std::size_t offset = 0;
    for (std::size_t i = 0; i < p.pieces.size(); ++i) {
        const std::size_t size = p.pieces[i];
        // Each piece waits for its own characters at the line's speed; at 9600 baud 8N1 a 9-byte
        // answer sent whole waits about 9.4 ms.
        int64_t wait = serialCharactersTime(static_cast<double>(size), p.wire.baud, p.wire.dataBits,
                                            p.wire.parity, p.wire.stopBits)
                           .count();
        // Without wire time only the pieces after the first are spaced, 1 ms apart, so the first
        // piece goes out at once.
        if (i > 0 && p.wire.baud == 0) {
            wait = kPieceGapMicros;
        }
        if (wait > 0 && !pause(wait)) {
            return false;
        }
        if (size > 0 && !sink.send(p.answer.data() + offset, size)) {
            // Returning true lets serve() carry on, so a planned hang-up still happens.
            return true; // the peer is gone; nothing more to do for it
        }
        offset += size;
    }
    return true;
}

bool Line::startTcp(const std::string& host, uint16_t port) {
    std::lock_guard lock(transportMutex_);
    if (tcp_) {
        return fail("TCP already listening");
    }
    std::string error;
    // The converter mode is read at start, so setConverterMode affects only transports started
    // afterwards.
    tcp_ = TcpTransport::start(host, port, *this, stopFd_, converter_.load(), error);
    return tcp_ ? true : fail(error);
}

bool Line::startUdp(const std::string& host, uint16_t port) {
    std::lock_guard lock(transportMutex_);
    if (udp_) {
        return fail("UDP already bound");
    }
    std::string error;
    udp_ = UdpTransport::start(host, port, *this, stopFd_, converter_.load(), error);
    return udp_ ? true : fail(error);
}

bool Line::startPty(const std::string& linkPath) {
    std::lock_guard lock(transportMutex_);
    if (pty_) {
        return fail("pseudo-terminal already open");
    }
    std::string error;
    pty_ = PtyTransport::start(linkPath, *this, stopFd_, error);
    return pty_ ? true : fail(error);
}

uint16_t Line::tcpPort() const {
    std::lock_guard lock(transportMutex_);
    return tcp_ ? tcp_->port() : 0;
}

uint16_t Line::udpPort() const {
    std::lock_guard lock(transportMutex_);
    return udp_ ? udp_->port() : 0;
}

std::string Line::ptySlavePath() const {
    std::lock_guard lock(transportMutex_);
    return pty_ ? pty_->slavePath() : std::string();
}

void Line::stop() {
    std::lock_guard lock(transportMutex_);
    {
        std::lock_guard stopping(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    const uint64_t one = 1;
    // The eventfd is written before the resets, so the transport threads see the stop signal
    // before they are joined.
    if (::write(stopFd_, &one, sizeof one) < 0) {
        // The counter cannot overflow with one write per stop; nothing to do.
    }
    tcp_.reset(); // each joins its thread and closes its descriptors
    udp_.reset();
    pty_.reset();
    uint64_t drained = 0;
    // Draining resets the eventfd counter, and clearing stopping_ afterwards lets later starts and
    // pauses run again.
    while (::read(stopFd_, &drained, sizeof drained) > 0) {
    }
    std::lock_guard stopping(stopMutex_);
    stopping_ = false;
}

std::string Line::lastError() const {
    std::lock_guard lock(transportMutex_);
    return lastError_;
}

bool Line::fail(const std::string& error) {
    // Every start function calls this with transportMutex_ held, the same lock lastError() takes.
    lastError_ = error;
    return false;
}

void Line::closeTcpConnection() {
    std::lock_guard lock(transportMutex_);
    if (tcp_) {
        tcp_->closeConnection();
    }
}

void Line::setWireTime(const WireSettings& wire) {
    std::lock_guard lock(wireMutex_);
    wire_ = wire;
}

void Line::sendRaw(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(transportMutex_);
    // Each running transport gets the same bytes; transports not started are skipped.
    for (Transport* t : {static_cast<Transport*>(tcp_.get()), static_cast<Transport*>(udp_.get()),
                         static_cast<Transport*>(pty_.get())}) {
        if (t != nullptr) {
            t->sendRaw(bytes);
        }
    }
}

} // namespace kv840sim
