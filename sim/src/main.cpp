// kv840-sim: a simulated KV-840, or a bus of them, on loopback TCP, UDP and/or
// a pseudo-terminal, for demos and integration tests. Runs until SIGINT or SIGTERM.
#include "kv840sim/bus.h"
#include "options.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// Runs its steps in this order, so the --set registers are written after applyScenario and
// setDistinctRegisters. This matches the usage text, which says --set values are applied after the
// scenario.
void configure(kv840sim::SimulatedDevice& device, const kv840sim::DeviceOptions& options) {
    device.setThermalModelRunning(!options.frozen);
    device.setFirmware(options.firmware);
    applyScenario(device, options.scenario);
    if (options.distinct) {
        device.setDistinctRegisters();
    }
    for (const auto& [index, value] : options.registers) {
        device.setReg(index, value);
    }
    // Faults are applied in command-line order, one call per --fault entry.
    for (const auto& [channel, fault] : options.faults) {
        device.setSensorFault(channel, fault);
    }
    device.setAnswerDelay(options.delay);
    device.setHoldBack(options.hold, options.holdNth, options.holdRepeat);
    device.setDropEvery(options.dropEvery);
    device.setCorruptCrcEvery(options.corruptEvery);
    device.setAnswerAddress(options.answerAddress);
    device.setSplitMode(options.split);
    device.setForcedException(options.exception);
    device.setSilent(options.silent);
    device.setCloseTcpEvery(options.closeEvery);
}

} // namespace

int main(int argc, char** argv) {
    using namespace kv840sim;
    Options options;
    std::string error;
    // Exit status is 2 for bad options, 1 when a transport fails to start, and 0 otherwise.
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kv840-sim: %s\nTry kv840-sim --help.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kv840-sim %s\n", KV840_VERSION);
        return 0;
    }

    // Signals are taken synchronously by this thread only; the simulator's
    // threads, started below, inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaddset(&signals, s);
    }
    // This must come before Bus is constructed, because the Line constructor starts the
    // model-clock thread. A thread created earlier would not inherit the mask and could receive
    // SIGINT with its default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Bus sim;
    sim.setWireTime(options.wireBaud, options.wireDataBits, options.wireParity,
                    options.wireStopBits);
    sim.setVerbose(options.verbose);
    sim.setConverterMode(options.converter);
    std::vector<SimulatedDevice*> devices;
    // Each address occurs only once, because parseAddresses rejects duplicates. So addDevice does
    // not return nullptr here.
    for (uint8_t address : options.addresses()) {
        SimulatedDevice* device = sim.addDevice(address);
        configure(*device, options.deviceOptions(address));
        devices.push_back(device);
    }

    if (options.tcp) {
        if (!sim.startTcp(options.tcp->host, options.tcp->port)) {
            std::fprintf(stderr, "kv840-sim: TCP %s:%u: %s\n", options.tcp->host.c_str(),
                         options.tcp->port, sim.lastError().c_str());
            return 1;
        }
        // Prints tcpPort() instead of the requested port, so port 0 shows the port actually
        // picked.
        std::printf("kv840-sim: TCP %s:%u\n", options.tcp->host.c_str(), sim.tcpPort());
    }
    if (options.udp) {
        if (!sim.startUdp(options.udp->host, options.udp->port)) {
            std::fprintf(stderr, "kv840-sim: UDP %s:%u: %s\n", options.udp->host.c_str(),
                         options.udp->port, sim.lastError().c_str());
            return 1;
        }
        std::printf("kv840-sim: UDP %s:%u\n", options.udp->host.c_str(), sim.udpPort());
    }
    if (options.pty) {
        if (!sim.startPty(*options.pty)) {
            std::fprintf(stderr, "kv840-sim: PTY %s: %s\n", options.pty->c_str(),
                         sim.lastError().c_str());
            return 1;
        }
        std::printf("kv840-sim: PTY %s -> %s\n", options.pty->c_str(), sim.ptySlavePath().c_str());
    }
    // Flushed so that a process reading stdout through a pipe sees the listening lines right away.
    std::fflush(stdout);

    for (;;) {
        int received = 0;
        // If sigwait reports an error, it waits again.
        if (sigwait(&signals, &received) != 0) {
            continue;
        }
        // Each device toggles on its own, so silent devices start answering and the others go
        // silent. The message says "silent" if at least one device is silent afterwards.
        if (received == SIGUSR1) {
            bool anySilent = false;
            for (SimulatedDevice* device : devices) {
                device->setSilent(!device->silent());
                anySilent = anySilent || device->silent();
            }
            std::fprintf(stderr, "kv840-sim: %s\n", anySilent ? "silent" : "answering");
        } else if (received == SIGUSR2) {
            sim.closeTcpConnection();
            std::fprintf(stderr, "kv840-sim: TCP connection dropped\n");
        } else {
            break;
        }
    }
    // Stops only the transports. The model clock ends when sim is destroyed at return.
    sim.stop();
    std::printf("kv840-sim: stopped\n");
    std::fflush(stdout);
    return 0;
}
