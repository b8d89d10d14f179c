// A connection to an MQTT broker that publishes and keeps itself up, over
// libmosquitto.
//
// The broker holds the service's last will, "offline" retained on
// P/service/availability, so a service that dies or loses its network shows
// offline; on every (re)connect the publisher sends "online" there and calls
// the connected handler, which republishes the current state (a restarted
// broker may have lost its retained messages). Publishing while disconnected
// sends nothing and queues nothing: the log file is the record, and the
// republish after the next connect brings subscribers up to date, so a broker
// that is down for a day costs no memory.
#pragma once

#include "mqtt_payload.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kv840::mqtt {

struct PublisherOptions {
    std::string host = "localhost";
    int port = 1883;
    std::string clientId = "kv840d"; // unique per broker: a second client with it evicts the first
    std::string user;                // empty: anonymous
    std::string password;            // with user
    bool tls = false;
    std::string caFile; // with tls; empty: the system's certificates (/etc/ssl/certs)
    int keepaliveSeconds = 60;
    std::string topicPrefix = "kv840";
    int qos = 1; // of every message, the will's too
    // Waits between connection attempts: from the first, doubled per failure,
    // up to the second; back to the first after a connection.
    std::chrono::milliseconds reconnectMin{1000};
    std::chrono::milliseconds reconnectMax{30000};
};

// The broker password kept in a file of its own (readable by its user alone,
// so that the settings that name it need not be): the first line, without its
// line end. False, with `error`, when the file cannot be read or that line is
// empty.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error);

class Publisher {
public:
    explicit Publisher(PublisherOptions options);
    ~Publisher(); // stop()
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Called on the publisher's thread after each connection, once "online"
    // is out; publish() may be called from it. Whatever it shares with the
    // poller's thread (a DevicePublication) needs a lock. Set before start().
    void setConnectedHandler(std::function<void()> handler);
    // Connection news (refused, lost, back) as one line of text each, on the
    // publisher's thread. Set before start().
    void setLogHandler(std::function<void(const std::string&)> handler);
    // Messages on `filter` (an MQTT topic filter) go to `handler` on the
    // publisher's thread; the subscription is made again after every
    // connection, so a broker that restarted without sessions keeps it.
    // Messages the broker hands out as retained are dropped: a command left
    // retained would otherwise run again at every reconnect. Only before
    // start(); ignored afterwards.
    void
    subscribe(std::string filter,
              std::function<void(const std::string& topic, const std::string& payload)> handler);

    // Starts the publisher's thread, which connects and reconnects until
    // stop(). A broker that cannot be reached now is no failure: the thread
    // keeps trying. False, with lastError(), only for options the library
    // refuses (unreadable CA file, a second start).
    bool start();
    // Publishes "offline" (a clean disconnect fires no will), disconnects and
    // ends the thread; waits at most about two seconds for the broker.
    void stop();

    // Hands `message` to the broker connection at the options' QoS. False
    // when not connected or the library refuses it; nothing is kept for later.
    bool publish(const Message& message);

    bool isConnected() const { return m_connected.load(); }
    // Connections made so far (1 after the first, 2 after a reconnect ...).
    uint64_t connectionCount() const { return m_connections.load(); }
    std::string lastError() const;

    // Hands one line to the log handler, from any thread; the handler must
    // take that.
    void log(const std::string& text);

private:
    static void onConnect(mosquitto* client, void* self, int result);
    static void onDisconnect(mosquitto* client, void* self, int result);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);
    void run();
    void closeCleanly();
    void setError(const std::string& text);
    bool waitBeforeRetry(std::chrono::milliseconds delay);

    PublisherOptions m_options;
    mosquitto* m_client = nullptr;
    std::function<void()> m_connectedHandler;
    std::function<void(const std::string&)> m_logHandler;
    struct Subscription {
        std::string filter;
        std::function<void(const std::string&, const std::string&)> handler;
    };
    std::vector<Subscription> m_subscriptions; // fixed once started
    std::thread m_thread;
    std::atomic<bool> m_connected{false};
    std::atomic<uint64_t> m_connections{0};
    // Stop request: set under m_mutex, so that the thread's wait between
    // attempts sees it at once.
    bool m_stopping = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_lastError; // under m_mutex
};

} // namespace kv840::mqtt
