// A private mosquitto broker per test, on a free loopback port with a config
// file of its own in a temporary folder, and a subscriber that records what
// the broker hands out. Nothing of the machine's own broker is touched.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kv840::mqtt::testing {

// A message's JSON object; empty when it is not one.
inline QJsonObject parseJson(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

using namespace std::chrono_literals;

// A port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

// Starts `program` with `args` (argv[0] included), its standard output into a
// pipe whose read end comes back in `stdoutFd` (when not null), its standard
// error into `errorFile`. Returns the pid, or -1.
pid_t spawnProgram(const std::vector<std::string>& args, int* stdoutFd,
                   const std::string& errorFile);

// One line from `fd` within `timeout`; empty on time-out or end of file.
std::string readLine(int fd, std::chrono::milliseconds timeout);

class TestBroker {
public:
    // TlsAndPassword: port() takes TLS with a certificate of a CA made for the
    // broker (caFile()) and only kUser with kPassword; plainPort() takes the
    // same login without TLS, for the test's own subscriber.
    enum class Security { None, TlsAndPassword };
    static constexpr char kUser[] = "plant";
    static constexpr char kPassword[] = "s3cret word";

    explicit TestBroker(Security security = Security::None);
    ~TestBroker(); // stops the broker, removes the folder
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // Starts mosquitto and waits until it accepts connections (at most 10 s).
    // False, with the broker's log in `error`, when it does not come up.
    bool start(std::string& error);
    // SIGTERM and wait. Retained messages go with it (no persistence).
    void stop();
    int port() const { return m_port; }
    int plainPort() const { return m_plainPort; }
    const std::string& folder() const { return m_folder; }
    std::string caFile() const { return m_folder + "/ca.crt"; }
    // A CA that signed nothing the broker shows.
    std::string otherCaFile() const { return m_folder + "/other-ca.crt"; }

private:
    bool makeSecrets();

    std::string m_folder;
    std::string m_setupError;
    int m_port = 0;
    int m_plainPort = 0;
    pid_t m_pid = -1;
};

struct Received {
    std::string payload;
    bool retain = false;
};

// Subscribes to `pattern` and keeps every message per topic, subscribing
// again after a reconnect (a restarted broker).
class TestSubscriber {
public:
    TestSubscriber(int port, std::string pattern, const std::string& user = {},
                   const std::string& password = {});
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    // Connected and subscribed within `timeout`.
    bool waitSubscribed(std::chrono::milliseconds timeout = 10s);
    // Waits until the latest message on `topic` satisfies `accept`; returns it.
    // Empty payload and a failed EXPECT-able result when it does not come.
    bool waitFor(const std::string& topic, const std::function<bool(const Received&)>& accept,
                 std::chrono::milliseconds timeout, Received* found = nullptr);
    bool waitForPayload(const std::string& topic, const std::string& payload,
                        std::chrono::milliseconds timeout = 10s);
    // Waits until at least `count` messages came on `topic`.
    bool waitForCount(const std::string& topic, std::size_t count,
                      std::chrono::milliseconds timeout);
    std::vector<Received> messages(const std::string& topic) const;
    // Sends a message as a client of the broker would (QoS 1); true once the
    // library has taken it.
    bool publish(const std::string& topic, const std::string& payload, bool retain = false);

private:
    static void onConnect(mosquitto* client, void* self, int result);
    static void onSubscribe(mosquitto* client, void* self, int mid, int count, const int* qos);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);

    mosquitto* m_client = nullptr;
    std::string m_pattern;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_subscribed = false;
    std::map<std::string, std::vector<Received>> m_messages;
};

} // namespace kv840::mqtt::testing
