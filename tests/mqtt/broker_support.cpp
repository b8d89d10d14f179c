/*
 * Runs a private mosquitto broker and a recording client for the MQTT tests. TestBroker's
 * constructor writes a config into a fresh temporary folder, and for TLS also certificates and a
 * password file made by openssl and mosquitto_passwd. start() spawns the broker through
 * spawnProgram and polls its ports with acceptsConnections until it listens; stop() and the
 * destructor end it, and the destructor also deletes the folder. TestSubscriber drives a
 * libmosquitto client on the library's own thread, whose callbacks fill a per-topic message map
 * under a mutex and wake the wait methods through one condition variable.
 */
#include "broker_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here for posix_spawn, which hands the test's own environment to the child.
extern char** environ;

namespace kv840::mqtt::testing {

namespace {

bool acceptsConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The whole file as text, used to quote the broker's or openssl's log in error messages; a file
// that cannot be opened yields an empty string.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reports; the
// socket is closed before returning, so the port is not held for the caller. Returns 0 when bind
// or getsockname fails.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

pid_t spawnProgram(const std::vector<std::string>& args, int* stdoutFd,
                   const std::string& errorFile) {
    int pipeFds[2] = {-1, -1};
    // Both pipe ends carry O_CLOEXEC, so the child keeps neither; only the dup2 copy on its
    // standard output survives exec.
    if (stdoutFd != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    // Standard error always goes to `errorFile`, opened for appending and created if absent, so
    // several programs can share one log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH, so callers pass a full path.
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that reads see end of file once the child exits; the
    // caller owns the read end and must close it, also when spawning failed.
    if (stdoutFd != nullptr) {
        close(pipeFds[1]);
        *stdoutFd = pipeFds[0];
    }
    return result == 0 ? pid : -1;
}

std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each poll waits for the time left, but at least 1 ms; a poll that returns nothing just loops
    // until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (poll(&entry, 1, static_cast<int>(std::max<int64_t>(1, left.count()))) <= 0) {
            continue;
        }
        char c = 0;
        // One byte per read, so nothing after the newline is taken from the descriptor; end of
        // file or a read error returns empty and drops any partial line.
        if (read(fd, &c, 1) != 1) {
            return {};
        }
        // The newline itself is not part of the result.
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return {};
}

TestBroker::TestBroker(Security security) {
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
    char folder[] = "/tmp/kv840-broker-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
        m_folder = folder;
    }
    // A broker started as root reads its files as the user it drops to.
    chmod(m_folder.c_str(), 0755);
    // m_port is the listener the publisher tests use; with TLS it is the encrypted one.
    m_port = freeLoopbackPort();
    // The stream is closed when the constructor returns, so the file is complete before start()
    // spawns the broker.
    std::ofstream config(m_folder + "/mosquitto.conf");
    config << "persistence false\n"
           << "log_dest stderr\n"
           << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    if (security == Security::None) {
        config << "allow_anonymous true\n"
               << "listener " << m_port << " 127.0.0.1\n";
        return;
    }
    // On failure the config gets no listener at all, and m_setupError makes start() report the
    // failure instead of spawning the broker.
    if (!makeSecrets()) {
        return;
    }
    m_plainPort = freeLoopbackPort();
    // In mosquitto's config, cafile, certfile and keyfile apply to the listener line before them,
    // so m_port takes TLS, while m_plainPort, declared last, stays unencrypted.
    config << "allow_anonymous false\n"
           << "password_file " << m_folder << "/passwd\n"
           << "listener " << m_port << " 127.0.0.1\n"
           << "cafile " << caFile() << "\n"
           << "certfile " << m_folder << "/server.crt\n"
           << "keyfile " << m_folder << "/server.key\n"
           << "listener " << m_plainPort << " 127.0.0.1\n";
}

bool TestBroker::makeSecrets() {
    // A CA, the broker's certificate for 127.0.0.1 signed by it, a CA that
    // signed nothing, and the login.
    const std::string d = m_folder;
    // Each key is a fresh P-256 EC key written without a passphrase (-nodes), so the broker can
    // load it unattended.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::ofstream(d + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
    // The steps are joined with &&, so the first failing one stops the script, and the output of
    // all of them goes to secrets.log. The second CA has the same subject as the first but its own
    // key, so it cannot verify server.crt. At the end every file is made readable by all.
    const std::string script =
        "cd '" + d + "' && exec 2>>secrets.log >>secrets.log && " + "openssl req -x509" + key +
        " -keyout ca.key -out ca.crt -days 2 -subj '/CN=test CA' && " + "openssl req -x509" + key +
        " -keyout other-ca.key -out other-ca.crt -days 2 " + "-subj '/CN=test CA' && " +
        "openssl req" + key + " -keyout server.key -out server.csr -subj '/CN=127.0.0.1' && " +
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial " +
        "-out server.crt -days 2 -extfile san.ext && " + "mosquitto_passwd -c -b passwd '" + kUser +
        "' '" + kPassword + "' && chmod 0644 *";
    // std::system returns nonzero when the shell cannot run or any step of the script fails.
    if (std::system(script.c_str()) != 0) {
        m_setupError =
            "cannot make the broker's certificates and login:\n" + fileText(d + "/secrets.log");
        return false;
    }
    return true;
}

// The error_code overload keeps remove_all from throwing out of the destructor.
TestBroker::~TestBroker() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

bool TestBroker::start(std::string& error) {
    // A setup failure from the constructor surfaces here, so the test fails with the openssl log
    // in its message.
    if (!m_setupError.empty()) {
        error = m_setupError;
        return false;
    }
    const std::string log = m_folder + "/mosquitto.log";
    // The broker's stdout is inherited, and its stderr, where the config sends its log, goes to
    // mosquitto.log. Calling start() again after stop() reuses the same config and ports, which
    // the restart tests rely on.
    m_pid = spawnProgram({KV840_MOSQUITTO, "-c", m_folder + "/mosquitto.conf"}, nullptr, log);
    if (m_pid < 0) {
        error = "cannot start " KV840_MOSQUITTO;
        return false;
    }
    // Polls every 20 ms for up to 10 s; with TLS both listeners must accept before the broker
    // counts as up.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (acceptsConnections(m_port) && (m_plainPort == 0 || acceptsConnections(m_plainPort))) {
            return true;
        }
        int status = 0;
        // WNOHANG checks without blocking whether the broker has already exited; reaping it here
        // and clearing m_pid keeps stop() from signalling a pid that is gone.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            error = "mosquitto ended at once:\n" + fileText(log);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // On time-out the process that is still running is ended before returning false.
    error = "mosquitto does not listen on port " + std::to_string(m_port) + ":\n" + fileText(log);
    stop();
    return false;
}

void TestBroker::stop() {
    // A second stop(), or one after a failed start(), does nothing.
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    int status = 0;
    // Blocks until the broker has exited, so its listening sockets are closed before a later
    // start().
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

TestSubscriber::TestSubscriber(int port, std::string pattern, const std::string& user,
                               const std::string& password)
    : m_pattern(std::move(pattern)) {
    mosquitto_lib_init();
    // A null id lets the library choose a client id, with a clean session, and `this` becomes the
    // userdata the static callbacks receive as `self`.
    m_client = mosquitto_new(nullptr, true, this);
    if (!user.empty()) {
        mosquitto_username_pw_set(m_client, user.c_str(), password.c_str());
    }
    mosquitto_connect_callback_set(m_client, &TestSubscriber::onConnect);
    mosquitto_subscribe_callback_set(m_client, &TestSubscriber::onSubscribe);
    mosquitto_message_callback_set(m_client, &TestSubscriber::onMessage);
    // Reconnects every second without backoff, so a subscriber comes back soon after a broker
    // restart; onConnect then subscribes again.
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    // The connection is made on the network thread started next, with a 10 s keepalive; the
    // constructor returns before any subscription exists, hence waitSubscribed().
    mosquitto_connect_async(m_client, "127.0.0.1", port, 10);
    mosquitto_loop_start(m_client);
}

TestSubscriber::~TestSubscriber() {
    // Disconnecting first lets loop_stop without force wait for the network thread to end on its
    // own.
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

// Runs on the network thread after every connect, reconnects included; result 0 means the broker
// accepted, and the subscription asks for QoS 1.
void TestSubscriber::onConnect(mosquitto* client, void* self, int result) {
    if (result == 0) {
        mosquitto_subscribe(client, nullptr, static_cast<TestSubscriber*>(self)->m_pattern.c_str(),
                            1);
    }
}

// m_subscribed is set and never cleared, so it reports the first acknowledged subscription;
// acknowledgements after a reconnect only wake the waiters again.
void TestSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    subscriber->m_subscribed = true;
    subscriber->m_changed.notify_all();
}

// The payload is copied by its length, since it need not end in a terminator; messages are kept
// per topic in arrival order, with their retain flag.
void TestSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    subscriber->m_messages[message->topic].push_back(
        {std::string(static_cast<const char*>(message->payload),
                     static_cast<std::size_t>(message->payloadlen)),
         message->retain});
    subscriber->m_changed.notify_all();
}

bool TestSubscriber::waitSubscribed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate is rechecked under the lock at each notification, so a subscription
    // acknowledged before this call is seen at once.
    return m_changed.wait_for(lock, timeout, [this] { return m_subscribed; });
}

// Only the newest message on `topic` is tested at each wake-up; a match that a later message has
// already overtaken does not count.
bool TestSubscriber::waitFor(const std::string& topic,
                             const std::function<bool(const Received&)>& accept,
                             std::chrono::milliseconds timeout, Received* found) {
    std::unique_lock lock(m_mutex);
    const bool ok = m_changed.wait_for(lock, timeout, [&] {
        const auto it = m_messages.find(topic);
        return it != m_messages.end() && accept(it->second.back());
    });
    // Copied while the lock the predicate ran under is still held, so it is the message that
    // satisfied it.
    if (ok && found != nullptr) {
        *found = m_messages[topic].back();
    }
    return ok;
}

bool TestSubscriber::publish(const std::string& topic, const std::string& payload, bool retain) {
    // QoS 1 from the subscriber's own client; success means the library queued the message, not
    // that the broker has it.
    return mosquitto_publish(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
}

bool TestSubscriber::waitForPayload(const std::string& topic, const std::string& payload,
                                    std::chrono::milliseconds timeout) {
    return waitFor(
        topic, [&](const Received& message) { return message.payload == payload; }, timeout);
}

// Counts every message kept for the topic, retained copies included.
bool TestSubscriber::waitForCount(const std::string& topic, std::size_t count,
                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        const auto it = m_messages.find(topic);
        return it != m_messages.end() && it->second.size() >= count;
    });
}

std::vector<Received> TestSubscriber::messages(const std::string& topic) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_messages.find(topic);
    // Returns a copy, so callers can use it while the callbacks keep appending.
    return it == m_messages.end() ? std::vector<Received>{} : it->second;
}

} // namespace kv840::mqtt::testing
