// A pseudo-terminal standing in for the serial line: the panel opens its
// slave side (through a symlink at a chosen path) as if it were a port.
#ifndef KV840SIM_PTY_TRANSPORT_H
#define KV840SIM_PTY_TRANSPORT_H

#include "transport.h"

#include <mutex>
#include <thread>

namespace kv840sim {

class PtyTransport : public Transport {
public:
    // Opens the master in raw mode, links linkPath to the slave. An existing
    // symlink at linkPath is replaced; any other file there makes it fail.
    static std::unique_ptr<PtyTransport> start(const std::string& linkPath, RequestHandler& handler,
                                               int stopFd, std::string& error);
    ~PtyTransport() override; // also removes the link if it still points at our slave
    const std::string& slavePath() const { return slavePath_; }
    void sendRaw(const std::vector<uint8_t>& bytes) override;

private:
    class Sink;
    PtyTransport(int masterFd, std::string slavePath, std::string linkPath, RequestHandler& handler,
                 int stopFd);
    void run();
    bool write(const uint8_t* data, std::size_t size);

    const int masterFd_;
    const std::string slavePath_;
    const std::string linkPath_;
    RequestHandler& handler_;
    const int stopFd_;
    std::mutex writeMutex_; // answers and sendRaw never interleave their bytes
    std::thread thread_;
};

} // namespace kv840sim

#endif
