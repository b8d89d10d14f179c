// The line that simulated devices share: its transports, the model clock of
// every device on it, and the dispatch of each request to the device at its
// address. Simulator is a line with one device, Bus a line with many.
#ifndef KV840SIM_LINE_H
#define KV840SIM_LINE_H

#include "device_unit.h"
#include "pty_transport.h"
#include "socket_transport.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv840sim {

class Line : public RequestHandler {
public:
    Line(); // starts the model clock
    ~Line() override;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // nullptr when a device already answers at `address` (no range check here).
    SimulatedDevice* addDevice(uint8_t address);
    SimulatedDevice* device(uint8_t address) const;
    std::vector<uint8_t> addresses() const;

    // Each transport runs at most once until stop(); false with lastError() set.
    bool startTcp(const std::string& host, uint16_t port);
    bool startUdp(const std::string& host, uint16_t port);
    bool startPty(const std::string& linkPath);
    void setConverterMode(bool on) { converter_.store(on); }
    uint16_t tcpPort() const;
    uint16_t udpPort() const;
    std::string ptySlavePath() const;
    void stop(); // stops the transports; the model clock keeps running
    std::string lastError() const;
    void closeTcpConnection();
    void setWireTime(const WireSettings& wire);
    void sendRaw(const std::vector<uint8_t>& bytes);
    void setVerbose(bool on) { verbose_.store(on); }
    uint64_t framesUnclaimed() const { return unclaimed_.load(); }

    // RequestHandler, on a transport's thread: one request at a time per
    // transport, so a slow answer holds back what comes after it on the line.
    void serve(const rtu::Frame& request, AnswerSink& sink) override;
    bool pause(int64_t micros) override;

private:
    // false when the line is stopping.
    bool sendAnswer(const AnswerPlan& plan, SimulatedDevice::Impl& device, AnswerSink& sink);
    void modelLoop();
    bool fail(const std::string& error);

    // Devices in the order they were added; never removed. Lock order:
    // devicesMutex_ before a device's own mutexes.
    mutable std::mutex devicesMutex_;
    std::vector<std::unique_ptr<SimulatedDevice>> devices_;

    mutable std::mutex wireMutex_;
    WireSettings wire_; // under wireMutex_

    std::atomic<uint64_t> unclaimed_{0};
    std::atomic<bool> verbose_{false};
    std::atomic<bool> converter_{false}; // for TCP and UDP transports started from now on

    // Model clock.
    std::mutex clockMutex_;
    std::condition_variable clockCv_;
    bool quit_ = false; // under clockMutex_
    std::thread modelThread_;

    // Transports. Readable stopFd_ tells every transport thread to end;
    // stopping_ cuts their pauses short.
    int stopFd_ = -1;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false; // under stopMutex_
    mutable std::mutex transportMutex_;
    std::unique_ptr<TcpTransport> tcp_;
    std::unique_ptr<UdpTransport> udp_;
    std::unique_ptr<PtyTransport> pty_;
    std::string lastError_; // under transportMutex_
};

} // namespace kv840sim

#endif
