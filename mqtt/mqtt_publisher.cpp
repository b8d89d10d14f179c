/*
 * Wraps a libmosquitto client in a Publisher that connects, reconnects with a growing delay, and
 * publishes from any thread while its own thread runs the network loop. start() sets credentials,
 * a retained offline will on the service availability topic and optional TLS, then launches run(),
 * and the library's callbacks fire on that thread. onConnect publishes online, subscribes every
 * filter registered before start and calls the connected handler, while onMessage hands
 * non-retained messages to matching handlers. m_connected is set by the callbacks and cleared on
 * loop errors, and it gates publish(). stop() sets m_stopping under the mutex and wakes any retry
 * wait, after which run() ends with closeCleanly, which publishes offline before disconnecting.
 */
#include "mqtt_publisher.h"

#include <algorithm>
#include <fstream>
#include <mosquitto.h>

namespace kv840::mqtt {

namespace {

// How long one turn of the network loop waits for traffic: the longest a
// stop request waits for the thread to notice it.
constexpr int kLoopTimeoutMs = 200;
// The longest closeCleanly spends flushing the offline message before it disconnects anyway.
constexpr std::chrono::milliseconds kStopGrace{2000};
// The CA directory used for TLS when no CA file is configured.
constexpr char kSystemCertificates[] = "/etc/ssl/certs";

// mosquitto_lib_init runs once per process, however many Publishers are built, and call_once keeps
// concurrent constructors from racing on it.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string describe(int result) {
    return mosquitto_strerror(result);
}

} // namespace

// Reads the first line only, dropping one trailing CR so that files with CRLF endings work; other
// blanks stay part of the password. On failure error is set and password is left untouched.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + " cannot be read";
        return false;
    }
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        error = path + " holds no password on its first line";
        return false;
    }
    password = line;
    return true;
}

Publisher::Publisher(PublisherOptions options) : m_options(std::move(options)) {
    initLibrary();
}

// stop() joins the thread before the client is destroyed, because run() and the callbacks use
// m_client.
Publisher::~Publisher() {
    stop();
    if (m_client != nullptr) {
        mosquitto_destroy(m_client);
    }
}

void Publisher::setConnectedHandler(std::function<void()> handler) {
    m_connectedHandler = std::move(handler);
}

void Publisher::setLogHandler(std::function<void(const std::string&)> handler) {
    m_logHandler = std::move(handler);
}

void Publisher::subscribe(
    std::string filter,
    std::function<void(const std::string& topic, const std::string& payload)> handler) {
    // Once started, the publisher's thread reads the list without a lock.
    if (m_client != nullptr) {
        return;
    }
    // Filters registered here are subscribed again on every connect, so they survive reconnection.
    m_subscriptions.push_back({std::move(filter), std::move(handler)});
}

std::string Publisher::lastError() const {
    const std::lock_guard lock(m_mutex);
    return m_lastError;
}

void Publisher::setError(const std::string& text) {
    const std::lock_guard lock(m_mutex);
    m_lastError = text;
}

void Publisher::log(const std::string& text) {
    if (m_logHandler) {
        m_logHandler(text);
    }
}

bool Publisher::start() {
    if (m_client != nullptr) {
        setError("already started");
        return false;
    }
    // Clean session, with this passed as user data, which is how the static callbacks find their
    // Publisher.
    m_client = mosquitto_new(m_options.clientId.c_str(), true, this);
    if (m_client == nullptr) {
        setError("cannot create an MQTT client");
        return false;
    }
    // publish() runs on the caller's threads beside the loop on ours.
    mosquitto_threaded_set(m_client, true);
    int result = MOSQ_ERR_SUCCESS;
    // Credentials are set only when a user name is given; a password alone is not sent.
    if (!m_options.user.empty()) {
        result =
            mosquitto_username_pw_set(m_client, m_options.user.c_str(), m_options.password.c_str());
    }
    const std::string willTopic = serviceAvailabilityTopic(m_options.topicPrefix);
    if (result == MOSQ_ERR_SUCCESS) {
        // The will is retained at the publisher's qos, so after an unclean drop the broker leaves
        // "offline" on the service topic.
        result = mosquitto_will_set(m_client, willTopic.c_str(),
                                    static_cast<int>(std::char_traits<char>::length(kOffline)),
                                    kOffline, m_options.qos, true);
    }
    if (result == MOSQ_ERR_SUCCESS && m_options.tls) {
        const bool ownCa = !m_options.caFile.empty();
        // A given CA file is used alone; otherwise the system directory is passed as the CA path.
        // No client certificate is set.
        result =
            mosquitto_tls_set(m_client, ownCa ? m_options.caFile.c_str() : nullptr,
                              ownCa ? nullptr : kSystemCertificates, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            setError("TLS: " + (ownCa ? m_options.caFile : std::string(kSystemCertificates)) +
                     ": " + describe(result));
            return false;
        }
    }
    // Reached with a failure from the credentials or will step.
    if (result != MOSQ_ERR_SUCCESS) {
        setError(describe(result));
        return false;
    }
    mosquitto_connect_callback_set(m_client, &Publisher::onConnect);
    mosquitto_disconnect_callback_set(m_client, &Publisher::onDisconnect);
    mosquitto_message_callback_set(m_client, &Publisher::onMessage);
    // The callbacks are set before the thread starts, and from here on the thread alone does the
    // connecting.
    m_thread = std::thread(&Publisher::run, this);
    return true;
}

// Sets the flag under the mutex that waitBeforeRetry waits on and then notifies, so a retry wait
// ends at once and a loop turn within kLoopTimeoutMs. A later call finds the thread not joinable
// and only sets the flag again.
void Publisher::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool Publisher::publish(const Message& message) {
    // Returns false while disconnected; the message is not kept for later.
    if (!m_connected.load()) {
        return false;
    }
    const int result = mosquitto_publish(m_client, nullptr, message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), m_options.qos, message.retain);
    return result == MOSQ_ERR_SUCCESS;
}

void Publisher::onConnect(mosquitto* /*client*/, void* self, int result) {
    auto* publisher = static_cast<Publisher*>(self);
    // A non-zero result is the broker's refusal: it is logged and m_connected stays false.
    if (result != 0) {
        publisher->log("MQTT broker " + publisher->m_options.host + ":" +
                       std::to_string(publisher->m_options.port) +
                       " refused the connection: " + mosquitto_connack_string(result));
        return;
    }
    // Set before the publish() below, which would otherwise drop the online message.
    publisher->m_connected = true;
    // A changed count tells run() that a connection succeeded, so it resets the back-off.
    const uint64_t count = ++publisher->m_connections;
    publisher->log(std::string(count == 1 ? "connected to" : "connected again to") +
                   " MQTT broker " + publisher->m_options.host + ":" +
                   std::to_string(publisher->m_options.port));
    publisher->publish({serviceAvailabilityTopic(publisher->m_options.topicPrefix), kOnline, true});
    // Subscriptions are renewed on each connect because the session is clean.
    for (const Subscription& subscription : publisher->m_subscriptions) {
        const int subscribed = mosquitto_subscribe(
            publisher->m_client, nullptr, subscription.filter.c_str(), publisher->m_options.qos);
        if (subscribed != MOSQ_ERR_SUCCESS) {
            publisher->log("cannot subscribe to " + subscription.filter + ": " +
                           describe(subscribed));
        }
    }
    if (publisher->m_connectedHandler) {
        publisher->m_connectedHandler();
    }
}

void Publisher::onDisconnect(mosquitto* /*client*/, void* self, int /*result*/) {
    static_cast<Publisher*>(self)->m_connected = false;
}

void Publisher::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message) {
    auto* publisher = static_cast<Publisher*>(self);
    const std::string topic = message->topic != nullptr ? message->topic : "";
    // Retained messages are dropped, so a command left retained on the broker is not carried out
    // again at each subscribe.
    if (message->retain) {
        publisher->log("ignored a retained message on " + topic);
        return;
    }
    std::string payload;
    // A zero-length payload gives an empty string.
    if (message->payload != nullptr && message->payloadlen > 0) {
        payload.assign(static_cast<const char*>(message->payload),
                       static_cast<std::size_t>(message->payloadlen));
    }
    // Each handler whose filter matches is called, so overlapping filters deliver the same message
    // more than once.
    for (const Subscription& subscription : publisher->m_subscriptions) {
        bool matches = false;
        if (mosquitto_topic_matches_sub(subscription.filter.c_str(), topic.c_str(), &matches) ==
                MOSQ_ERR_SUCCESS &&
            matches) {
            subscription.handler(topic, payload);
        }
    }
}

// Returns false when a stop arrived during the wait and true when the delay ran out.
bool Publisher::waitBeforeRetry(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, delay, [this] { return m_stopping; });
}

void Publisher::run() {
    auto stopping = [this] {
        const std::lock_guard lock(m_mutex);
        return m_stopping;
    };
    std::chrono::milliseconds delay = m_options.reconnectMin;
    // Every failure is retried, a name that does not resolve (yet) and a
    // refused login included: the broker's host may come up after this one.
    int result = mosquitto_connect_async(m_client, m_options.host.c_str(), m_options.port,
                                         m_options.keepaliveSeconds);
    // A failure here is handled like any later one: the loop below reports it once and retries.
    bool down = result != MOSQ_ERR_SUCCESS;
    bool reported = false;
    uint64_t connectionsSeen = 0;
    while (!stopping()) {
        if (down) {
            if (!reported) {
                log("MQTT broker " + m_options.host + ":" + std::to_string(m_options.port) +
                    " not reachable (" + describe(result) + "); trying again");
                reported = true;
            }
            if (!waitBeforeRetry(delay)) {
                break;
            }
            // Example with reconnectMin 1 s and reconnectMax 30 s: the waits are 1, 2, 4, 8, 16,
            // 30, 30 s.
            delay = std::min(delay * 2, m_options.reconnectMax);
            // Asynchronous: an unreachable host must not hold up a stop.
            result = mosquitto_reconnect_async(m_client);
            down = result != MOSQ_ERR_SUCCESS;
            continue;
        }
        // One turn waits up to kLoopTimeoutMs for traffic and fires the callbacks on this thread.
        result = mosquitto_loop(m_client, kLoopTimeoutMs, 1);
        // A successful connect since the last turn resets the back-off and allows the next "not
        // reachable" report.
        if (m_connections.load() != connectionsSeen) {
            connectionsSeen = m_connections.load();
            delay = m_options.reconnectMin;
            reported = false;
        }
        if (result != MOSQ_ERR_SUCCESS) {
            // The loss is logged only if the flag was still set; if onDisconnect cleared it first,
            // nothing is logged here.
            if (m_connected.exchange(false)) {
                log("lost the MQTT broker " + m_options.host + ":" +
                    std::to_string(m_options.port) + " (" + describe(result) + ")");
                reported = true; // the failed attempts until it is back need no more words
            }
            down = true;
        }
    }
    closeCleanly();
}

void Publisher::closeCleanly() {
    // When not connected, no offline message is sent and the will is left to the broker.
    if (!m_connected.load()) {
        return;
    }
    // A clean disconnect fires no will: say "offline" ourselves, and wait
    // until it is out before saying goodbye.
    int mid = 0;
    const std::string topic = serviceAvailabilityTopic(m_options.topicPrefix);
    mosquitto_publish(m_client, &mid, topic.c_str(),
                      static_cast<int>(std::char_traits<char>::length(kOffline)), kOffline,
                      m_options.qos, true);
    // Loops until the outgoing data is written, an error occurs, the connection drops or
    // kStopGrace passes.
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (std::chrono::steady_clock::now() < deadline && m_connected.load()) {
        if (mosquitto_loop(m_client, kLoopTimeoutMs / 4, 1) != MOSQ_ERR_SUCCESS) {
            break;
        }
        if (!mosquitto_want_write(m_client)) {
            break;
        }
    }
    mosquitto_disconnect(m_client);
    // A few more turns let the disconnect go out and onDisconnect clear the flag, which is forced
    // to false afterwards either way.
    for (int turn = 0; turn < 5 && m_connected.load(); ++turn) {
        mosquitto_loop(m_client, kLoopTimeoutMs / 4, 1);
    }
    m_connected = false;
}

} // namespace kv840::mqtt
