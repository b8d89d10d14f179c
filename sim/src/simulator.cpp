#include "kv840sim/simulator.h"

#include "device.h"
#include "pty_transport.h"
#include "scenario.h"
#include "socket_transport.h"
#include "thermal_model.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kv840sim {

std::chrono::microseconds serialCharactersTime(double characters, unsigned baud, unsigned dataBits,
                                               Parity parity, unsigned stopBits) {
    if (baud == 0) {
        return std::chrono::microseconds{0};
    }
    const unsigned bits = 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits;
    const double micros = characters * bits * 1e6 / baud;
    return std::chrono::microseconds{static_cast<int64_t>(micros + 0.5)};
}

std::chrono::microseconds exchangeWireTime(std::size_t requestBytes, std::size_t answerBytes,
                                           unsigned baud, unsigned dataBits, Parity parity,
                                           unsigned stopBits) {
    return serialCharactersTime(static_cast<double>(requestBytes) + 3.5 +
                                    static_cast<double>(answerBytes),
                                baud, dataBits, parity, stopBits);
}

namespace {

// Between the pieces of a split answer, so that they reach the peer as
// separate reads rather than coalesced again by the kernel.
constexpr int64_t kPieceGapMicros = 1000;

struct WireSettings {
    unsigned baud = 0;
    unsigned dataBits = 8;
    Parity parity = Parity::None;
    unsigned stopBits = 1;
};

struct Faults {
    std::chrono::milliseconds delay{0};
    unsigned dropEvery = 0;
    uint64_t dropCount = 0; // requests seen since setDropEvery
    unsigned corruptEvery = 0;
    uint64_t corruptCount = 0; // answers sent since setCorruptCrcEvery
    std::optional<uint8_t> answerAddress;
    SplitMode split = SplitMode::None;
    uint8_t exception = 0;
    bool silent = false;
    unsigned closeEvery = 0;
    uint64_t closeCount = 0; // requests seen since setCloseTcpEvery
    std::chrono::milliseconds hold{0};
    unsigned holdNth = 0;
    bool holdRepeat = false;
    uint64_t holdCount = 0; // answers planned since setHoldBack
    WireSettings wire;
};

// What to send for one request, decided under the locks and carried out
// without them.
struct AnswerPlan {
    bool hasAnswer = false; // false: no answer at all
    bool hangUp = false;    // drop the connection afterwards (TCP only)
    rtu::Frame answer;
    std::vector<std::size_t> pieces; // sizes, summing to answer.size()
    int64_t leadMicros = 0;          // before the first piece
    WireSettings wire;               // each piece also waits for its own bytes
};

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

struct Simulator::Impl : RequestHandler {
    Impl();
    ~Impl() override;

    void serve(const rtu::Frame& request, AnswerSink& sink) override;
    bool pause(int64_t micros) override;
    std::optional<AnswerPlan> plan(const rtu::Frame& request);
    // false when the simulator is stopping.
    bool sendAnswer(const AnswerPlan& plan, AnswerSink& sink);
    void modelLoop();
    void stopTransports();
    bool fail(const std::string& error);

    // Device state: registers and model.
    mutable std::mutex stateMutex;
    DeviceState device;
    ThermalModel model;
    ScenePlayer scene;

    mutable std::mutex faultMutex;
    Faults faults;
    FaultCounts struck; // under faultMutex

    std::atomic<uint64_t> answered{0};
    std::atomic<uint64_t> received{0};
    std::atomic<bool> verbose{false};
    std::atomic<bool> converter{false}; // for TCP and UDP transports started from now on

    // Model clock.
    std::mutex clockMutex;
    std::condition_variable clockCv;
    bool quit = false; // under clockMutex
    std::atomic<bool> modelRunning{true};
    std::thread modelThread;

    // Transports. Readable stopFd tells every transport thread to end;
    // `stopping` cuts their pauses short.
    int stopFd = -1;
    std::mutex stopMutex;
    std::condition_variable stopCv;
    bool stopping = false; // under stopMutex
    mutable std::mutex transportMutex;
    std::unique_ptr<TcpTransport> tcp;
    std::unique_ptr<UdpTransport> udp;
    std::unique_ptr<PtyTransport> pty;
    std::string lastError; // under transportMutex
};

Simulator::Impl::Impl() {
    stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    model.publish(device);
    modelThread = std::thread([this] { modelLoop(); });
}

Simulator::Impl::~Impl() {
    stopTransports();
    {
        std::lock_guard lock(clockMutex);
        quit = true;
    }
    clockCv.notify_all();
    modelThread.join();
    if (stopFd >= 0) {
        ::close(stopFd);
    }
}

void Simulator::Impl::modelLoop() {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(ThermalModel::kStepSeconds));
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(clockMutex);
    while (!clockCv.wait_until(lock, next, [this] { return quit; })) {
        const auto now = std::chrono::steady_clock::now();
        if (now < next) {
            continue;
        }
        // A stalled machine does not make the plant jump: skip missed steps.
        next = std::max(next + period, now);
        // Checked under the state lock, so that once a caller has frozen the
        // model and set registers, no step that began earlier rewrites them.
        std::lock_guard state(stateMutex);
        if (modelRunning.load()) {
            scene.beforeStep(device, model);
            model.step(device);
        }
    }
}

bool Simulator::Impl::pause(int64_t micros) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds{micros};
    std::unique_lock lock(stopMutex);
    return !stopCv.wait_until(lock, deadline, [this] { return stopping; });
}

std::optional<AnswerPlan> Simulator::Impl::plan(const rtu::Frame& request) {
    AnswerPlan plan;
    std::lock_guard state(stateMutex);
    if (request.size() < 4 || request[0] != device.address()) {
        return std::nullopt; // another device's frame, or a broadcast
    }
    received.fetch_add(1);
    std::lock_guard lock(faultMutex);
    if (faults.silent) {
        ++struck.silenced;
        return std::nullopt;
    }
    plan.hangUp = faults.closeEvery != 0 && ++faults.closeCount % faults.closeEvery == 0;
    if (plan.hangUp) {
        ++struck.hangUps;
    }
    if (faults.dropEvery != 0 && ++faults.dropCount % faults.dropEvery == 0) {
        ++struck.dropped;
        return plan;
    }
    plan.hasAnswer = true;
    if (faults.exception != 0) {
        plan.answer = rtu::exceptionAnswer(request[0], request[1], faults.exception);
        ++struck.exceptions;
    } else {
        plan.answer = device.answer(request);
    }
    if (faults.answerAddress) {
        rtu::readdress(plan.answer, *faults.answerAddress);
        ++struck.readdressed;
    }
    if (faults.corruptEvery != 0 && ++faults.corruptCount % faults.corruptEvery == 0) {
        plan.answer.back() ^= 0x5A;
        ++struck.corrupted;
    }
    const std::size_t size = plan.answer.size();
    switch (faults.split) {
    case SplitMode::None:
        plan.pieces = {size};
        break;
    case SplitMode::ByteByByte:
        plan.pieces.assign(size, 1);
        break;
    case SplitMode::Halves:
        plan.pieces = {size / 2, size - size / 2};
        break;
    }
    plan.wire = faults.wire;
    plan.leadMicros = std::chrono::duration_cast<std::chrono::microseconds>(faults.delay).count();
    if (faults.holdNth != 0 && ++faults.holdCount % faults.holdNth == 0 &&
        (faults.holdRepeat || faults.holdCount == faults.holdNth)) {
        plan.leadMicros +=
            std::chrono::duration_cast<std::chrono::microseconds>(faults.hold).count();
        ++struck.heldBack;
    }
    const WireSettings& w = faults.wire;
    plan.leadMicros += serialCharactersTime(static_cast<double>(request.size()) + 3.5, w.baud,
                                            w.dataBits, w.parity, w.stopBits)
                           .count();
    return plan;
}

void Simulator::Impl::serve(const rtu::Frame& request, AnswerSink& sink) {
    if (verbose.load()) {
        std::fprintf(stderr, "kv840-sim: rx %s\n", hex(request).c_str());
    }
    const std::optional<AnswerPlan> p = plan(request);
    if (!p || !p->hasAnswer) {
        if (verbose.load()) {
            std::fprintf(stderr, "kv840-sim: (no answer)\n");
        }
    } else if (!sendAnswer(*p, sink)) {
        return;
    }
    if (p && p->hangUp) {
        if (verbose.load()) {
            std::fprintf(stderr, "kv840-sim: (connection dropped)\n");
        }
        sink.hangUp();
    }
}

bool Simulator::Impl::sendAnswer(const AnswerPlan& p, AnswerSink& sink) {
    if (!pause(p.leadMicros)) {
        return false;
    }
    answered.fetch_add(1);
    if (verbose.load()) {
        std::fprintf(stderr, "kv840-sim: tx %s\n", hex(p.answer).c_str());
    }
    std::size_t offset = 0;
    for (std::size_t i = 0; i < p.pieces.size(); ++i) {
        const std::size_t size = p.pieces[i];
        int64_t wait = serialCharactersTime(static_cast<double>(size), p.wire.baud, p.wire.dataBits,
                                            p.wire.parity, p.wire.stopBits)
                           .count();
        if (i > 0 && p.wire.baud == 0) {
            wait = kPieceGapMicros;
        }
        if (wait > 0 && !pause(wait)) {
            return false;
        }
        if (size > 0 && !sink.send(p.answer.data() + offset, size)) {
            return true; // the peer is gone; nothing more to do for it
        }
        offset += size;
    }
    return true;
}

void Simulator::Impl::stopTransports() {
    std::lock_guard lock(transportMutex);
    {
        std::lock_guard stop(stopMutex);
        stopping = true;
    }
    stopCv.notify_all();
    const uint64_t one = 1;
    if (::write(stopFd, &one, sizeof one) < 0) {
        // The counter cannot overflow with one write per stop; nothing to do.
    }
    tcp.reset(); // each joins its thread and closes its descriptors
    udp.reset();
    pty.reset();
    uint64_t drained = 0;
    while (::read(stopFd, &drained, sizeof drained) > 0) {
    }
    std::lock_guard stop(stopMutex);
    stopping = false;
}

bool Simulator::Impl::fail(const std::string& error) {
    lastError = error;
    return false;
}

// ---------------------------------------------------------------- public API

Simulator::Simulator() : d(std::make_unique<Impl>()) {}
Simulator::~Simulator() = default;

bool Simulator::startTcp(const std::string& host, uint16_t port) {
    std::lock_guard lock(d->transportMutex);
    if (d->tcp) {
        return d->fail("TCP already listening");
    }
    std::string error;
    d->tcp = TcpTransport::start(host, port, *d, d->stopFd, d->converter.load(), error);
    return d->tcp ? true : d->fail(error);
}

bool Simulator::startUdp(const std::string& host, uint16_t port) {
    std::lock_guard lock(d->transportMutex);
    if (d->udp) {
        return d->fail("UDP already bound");
    }
    std::string error;
    d->udp = UdpTransport::start(host, port, *d, d->stopFd, d->converter.load(), error);
    return d->udp ? true : d->fail(error);
}

bool Simulator::startPty(const std::string& linkPath) {
    std::lock_guard lock(d->transportMutex);
    if (d->pty) {
        return d->fail("pseudo-terminal already open");
    }
    std::string error;
    d->pty = PtyTransport::start(linkPath, *d, d->stopFd, error);
    return d->pty ? true : d->fail(error);
}

uint16_t Simulator::tcpPort() const {
    std::lock_guard lock(d->transportMutex);
    return d->tcp ? d->tcp->port() : 0;
}

uint16_t Simulator::udpPort() const {
    std::lock_guard lock(d->transportMutex);
    return d->udp ? d->udp->port() : 0;
}

std::string Simulator::ptySlavePath() const {
    std::lock_guard lock(d->transportMutex);
    return d->pty ? d->pty->slavePath() : std::string();
}

void Simulator::stop() {
    d->stopTransports();
}

std::string Simulator::lastError() const {
    std::lock_guard lock(d->transportMutex);
    return d->lastError;
}

void Simulator::setAddress(uint8_t address) {
    std::lock_guard lock(d->stateMutex);
    d->device.setAddress(address);
}

uint8_t Simulator::address() const {
    std::lock_guard lock(d->stateMutex);
    return d->device.address();
}

void Simulator::setDeviceId(uint16_t id) {
    std::lock_guard lock(d->stateMutex);
    d->device.setReg(reg::DeviceId, id);
}

void Simulator::setFirmware(uint16_t fw) {
    std::lock_guard lock(d->stateMutex);
    d->device.setFirmware(fw);
}

uint16_t Simulator::reg(uint16_t index) const {
    std::lock_guard lock(d->stateMutex);
    return inMap(index) ? d->device.reg(index) : 0;
}

void Simulator::setReg(uint16_t index, uint16_t value) {
    std::lock_guard lock(d->stateMutex);
    d->device.setReg(index, value);
}

void Simulator::setSensorFault(int channel, SensorFault fault) {
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    std::lock_guard lock(d->stateMutex);
    d->model.setFault(channel, fault);
    d->model.publish(d->device); // visible at once, also with the model frozen
}

SensorFault Simulator::sensorFault(int channel) const {
    if (channel < 0 || channel >= kChannels) {
        return SensorFault::None;
    }
    std::lock_guard lock(d->stateMutex);
    return d->model.fault(channel);
}

void Simulator::setThermalModelRunning(bool on) {
    std::lock_guard lock(d->stateMutex);
    d->modelRunning.store(on);
}

void Simulator::setDistinctRegisters() {
    std::lock_guard lock(d->stateMutex);
    d->modelRunning.store(false);
    for (uint16_t index = reg::Relays; index < reg::Count; ++index) {
        if (inMap(index)) {
            d->device.setReg(index, static_cast<uint16_t>(1000 + index));
        }
    }
}

void Simulator::stepModel(unsigned steps) {
    std::lock_guard lock(d->stateMutex);
    for (unsigned i = 0; i < steps; ++i) {
        d->scene.beforeStep(d->device, d->model);
        d->model.step(d->device);
    }
}

void Simulator::playScene(const SceneScript& script) {
    std::lock_guard lock(d->stateMutex);
    d->scene = ScenePlayer(script);
}

void Simulator::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(d->faultMutex);
    d->faults.delay = delay < std::chrono::milliseconds{0} ? std::chrono::milliseconds{0} : delay;
}

void Simulator::setHoldBack(std::chrono::milliseconds delay, unsigned nth, bool repeat) {
    std::lock_guard lock(d->faultMutex);
    const bool on = delay > std::chrono::milliseconds{0} && nth != 0;
    d->faults.hold = on ? delay : std::chrono::milliseconds{0};
    d->faults.holdNth = on ? nth : 0;
    d->faults.holdRepeat = repeat;
    d->faults.holdCount = 0;
}

void Simulator::setDropEvery(unsigned n) {
    std::lock_guard lock(d->faultMutex);
    d->faults.dropEvery = n;
    d->faults.dropCount = 0;
}

void Simulator::setCorruptCrcEvery(unsigned n) {
    std::lock_guard lock(d->faultMutex);
    d->faults.corruptEvery = n;
    d->faults.corruptCount = 0;
}

void Simulator::setAnswerAddress(std::optional<uint8_t> address) {
    std::lock_guard lock(d->faultMutex);
    d->faults.answerAddress = address;
}

void Simulator::setSplitMode(SplitMode mode) {
    std::lock_guard lock(d->faultMutex);
    d->faults.split = mode;
}

void Simulator::setForcedException(uint8_t code) {
    std::lock_guard lock(d->faultMutex);
    d->faults.exception = code;
}

void Simulator::setSilent(bool silent) {
    std::lock_guard lock(d->faultMutex);
    d->faults.silent = silent;
}

void Simulator::closeTcpConnection() {
    std::lock_guard lock(d->transportMutex);
    if (d->tcp) {
        d->tcp->closeConnection();
    }
}

void Simulator::setCloseTcpEvery(unsigned n) {
    std::lock_guard lock(d->faultMutex);
    d->faults.closeEvery = n;
    d->faults.closeCount = 0;
}

void Simulator::setWireTime(unsigned baud, unsigned dataBits, Parity parity, unsigned stopBits) {
    std::lock_guard lock(d->faultMutex);
    d->faults.wire = WireSettings{baud, dataBits, parity, stopBits};
}

void Simulator::sendRaw(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(d->transportMutex);
    for (Transport* t :
         {static_cast<Transport*>(d->tcp.get()), static_cast<Transport*>(d->udp.get()),
          static_cast<Transport*>(d->pty.get())}) {
        if (t != nullptr) {
            t->sendRaw(bytes);
        }
    }
}

void Simulator::setConverterMode(bool on) {
    d->converter.store(on);
}

void Simulator::setVerbose(bool on) {
    d->verbose.store(on);
}

uint64_t Simulator::requestsAnswered() const {
    return d->answered.load();
}
uint64_t Simulator::framesReceived() const {
    return d->received.load();
}

FaultCounts Simulator::faultCounts() const {
    std::lock_guard lock(d->faultMutex);
    return d->struck;
}

} // namespace kv840sim
