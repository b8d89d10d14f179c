// Loopback TCP and UDP slaves carrying raw RTU frames.
#ifndef KV840SIM_SOCKET_TRANSPORT_H
#define KV840SIM_SOCKET_TRANSPORT_H

#include "converter.h"
#include "transport.h"

#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <thread>

namespace kv840sim {

// Listens on one address and serves one client at a time: a new connection
// replaces the old one, as a device with a single link would. Directly, each
// request is answered on the connection it came on; as a converter, requests
// go to a SerialSide and answers to whichever client is connected when they
// are sent.
class TcpTransport : public Transport {
public:
    // nullptr and `error` set on failure. `stopFd` must outlive the transport.
    static std::unique_ptr<TcpTransport> start(const std::string& host, uint16_t port,
                                               RequestHandler& handler, int stopFd, bool converter,
                                               std::string& error);
    ~TcpTransport() override;
    uint16_t port() const { return port_; }
    void sendRaw(const std::vector<uint8_t>& bytes) override;
    // Shuts the current client's connection down; the thread then closes it.
    void closeConnection();

private:
    class Sink;
    TcpTransport(int listenFd, uint16_t port, RequestHandler& handler, int stopFd, bool converter);
    void run();
    void acceptClient();
    void dropClient();
    bool sendToClient(const uint8_t* data, std::size_t size);

    const int listenFd_;
    const uint16_t port_;
    RequestHandler& handler_;
    const int stopFd_;
    std::mutex clientMutex_; // guards clientFd_ for other threads; only run() changes it
    int clientFd_ = -1;
    std::unique_ptr<AnswerSink> forward_; // converter: to the client of the moment
    std::unique_ptr<SerialSide> serial_;  // converter only
    std::thread thread_;
};

// Each datagram is one request. Directly, every answer goes to the sender of
// its request; as a converter, requests go to a SerialSide and answers to the
// latest sender when they are sent.
class UdpTransport : public Transport {
public:
    static std::unique_ptr<UdpTransport> start(const std::string& host, uint16_t port,
                                               RequestHandler& handler, int stopFd, bool converter,
                                               std::string& error);
    ~UdpTransport() override;
    uint16_t port() const { return port_; }
    // To the sender of the last request; dropped when nobody has sent yet.
    void sendRaw(const std::vector<uint8_t>& bytes) override;

private:
    class Sink;
    class LatestSenderSink;
    UdpTransport(int fd, uint16_t port, RequestHandler& handler, int stopFd, bool converter);
    void run();
    void handleDatagram(const uint8_t* data, std::size_t size, const sockaddr_in& from);

    const int fd_;
    const uint16_t port_;
    RequestHandler& handler_;
    const int stopFd_;
    std::mutex peerMutex_;
    sockaddr_in lastPeer_{};
    bool havePeer_ = false;
    std::unique_ptr<AnswerSink> forward_; // converter: to the latest sender
    std::unique_ptr<SerialSide> serial_;  // converter only
    std::thread thread_;
};

} // namespace kv840sim

#endif
