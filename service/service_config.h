// kv840d's configuration: the links, the devices on them and the MQTT broker,
// read from one INI file (kv840d.conf.example shows every key).
//
// The file is checked as a whole before the service touches any port: every
// fault is collected with its line, so that one run of `kv840d --check` names
// all of them. Nothing here opens a port or a socket.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv840::service {

enum class LinkType { Serial, Tcp, Udp };
enum class Parity { None, Odd, Even };

// One line or converter. The fields a type does not use keep their defaults.
struct LinkConfig {
    std::string name;
    int line = 0; // of its section header
    LinkType type = LinkType::Serial;
    // Serial line. The device leaves the factory at 9600 8N2.
    std::string path;
    int speed = 9600; // bit/s
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 2;
    // TCP or UDP converter: dotted IPv4 address (lum_io resolves no host names).
    std::string host;
    int port = 0;
    // Per request, as in the panel's settings.
    int timeoutMs = 500;
    int repeats = 3;         // attempts of a failed request, 1 and more
    int lostLinkSeconds = 5; // silence after which the link counts as lost
    // A device that is lost (or never answered) is tried again after 1 s,
    // then after twice the previous wait, up to this many seconds: every try
    // at a silent device costs the bus its time-out and the wait for quiet
    // after it, which the devices that answer would otherwise get.
    int backoffMaxSeconds = 60;

    // Everything that takes the link down and up again when it changes.
    bool sameLink(const LinkConfig& other) const;
};

struct DeviceConfig {
    std::string name;
    int line = 0;           // of its section header
    std::string link;       // a LinkConfig's name
    int address = 1;        // Modbus address 1..247
    int periodSeconds = 60; // logging period, and the longest gap between two MQTT state messages
    std::string logFile;    // absolute once parsed (see ConfigDefaults)

    // Everything but the line: a device that changed is stopped and started anew.
    bool sameDevice(const DeviceConfig& other) const;
};

struct MqttConfig {
    bool enabled = false; // a [mqtt] section is present
    int line = 0;         // of its section header
    std::string host = "localhost";
    int port = 1883;
    // Unique per broker (a second client with the same id evicts the first);
    // empty: "kv840d-" and the host name, see mqttPublisherOptions().
    std::string clientId;
    std::string user;
    // The broker password lives in a file of its own (readable by the service
    // alone), so that the main file may be world-readable.
    std::string passwordFile;
    int passwordFileLine = 0;
    bool tls = false;
    std::string caFile; // with tls: the CA certificate file that signs the broker's
    int caFileLine = 0;
    std::string topicPrefix = "kv840";
    int qos = 1;
    bool retain = true; // of the state messages; availability is always retained
    int keepaliveSeconds = 60;
    bool discovery = false; // Home Assistant discovery messages under homeassistant/
    bool commands = false;  // loads switched from the broker; needs user and TLS
};

struct ServiceConfig {
    std::vector<LinkConfig> links;
    std::vector<DeviceConfig> devices;
    MqttConfig mqtt;

    const LinkConfig* findLink(const std::string& name) const;
};

// One fault, with the line it is on (0: the file as a whole).
struct ConfigError {
    std::string file;
    int line = 0;
    std::string reason;
};

// "FILE:LINE: REASON" (or "FILE: REASON" for line 0), as compilers print theirs.
std::string formatError(const ConfigError& error);

struct ConfigDefaults {
    // Where log files without a path, or with a relative one, go: /var/lib/kv840
    // for an installed service, the configuration file's folder otherwise.
    std::string logDirectory;
};

struct ConfigResult {
    ServiceConfig config;
    std::vector<ConfigError> errors; // empty: config is complete and consistent
};

// Reads `text` as the contents of the file `fileName` (which only names it in
// the errors).
ConfigResult parseServiceConfig(const std::string& text, const std::string& fileName,
                                const ConfigDefaults& defaults);

// Reads and parses the file at `path`; a file that cannot be read is one error.
ConfigResult loadServiceConfig(const std::string& path, const ConfigDefaults& defaults);

// The files the configuration names beside itself (MQTT password and CA
// certificate) that cannot be read by this user, one error each on the line of
// its key. Kept apart from parsing because a check run by an administrator may
// see files that the service's user may not, and the other way round.
std::vector<ConfigError> checkReferencedFiles(const ServiceConfig& config,
                                              const std::string& fileName);

// The password: the first line of the file, without its line end. False, with
// `error`, when the file cannot be read or is empty.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error);

} // namespace kv840::service
