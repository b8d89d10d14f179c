/*
 * Reads kv840d's INI-like configuration in two passes. The first pass cuts the text into
 * RawSections of keys with their line numbers, and reports malformed lines, bad headers and
 * repeated sections or keys. The second pass gives each section meaning through Reader: links and
 * [mqtt] first, then devices, which are checked against the links and against the devices before
 * them. Faults never stop parsing: each is collected as a ConfigError with its line, and the list
 * is sorted by line at the end. Helpers compare configurations for reloads, format faults, and
 * check the password and CA files a clean configuration names.
 */
#include "service_config.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace kv840::service {

namespace {

enum class SectionKind { Link, Device, Mqtt };

// The line number travels with each value so that later meaning checks can point at the right
// line.
struct Entry {
    std::string value;
    int line = 0;
};

// One section as written: its header and its keys, before any meaning is given
// to them, so that checks across keys (a host on a serial link) know every key.
struct RawSection {
    // Only the header sets the kind, and only link and device sections get a name. [mqtt] keeps an
    // empty name.
    SectionKind kind = SectionKind::Link;
    std::string name;
    int line = 0;
    std::map<std::string, Entry> keys;
};

// Only spaces, tabs and carriage returns are stripped, so a file with CRLF line endings reads like
// one with LF. An all-blank line becomes empty.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Names end up in MQTT topics and file names: no separators, no wildcards, no spaces.
bool isValidName(const std::string& name) {
    // For example, "pump-1" passes, while "pump/1", "pump 1", "pump+" and a 65-character name
    // fail.
    if (name.empty() || name.size() > 64) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

bool isDottedIpv4(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

const char* sectionWord(SectionKind kind) {
    switch (kind) {
    case SectionKind::Link:
        return "link";
    case SectionKind::Device:
        return "device";
    case SectionKind::Mqtt:
        return "mqtt";
    }
    return "";
}

// Turns a file's raw sections into the configuration, one reader per section
// kind. Every fault is added to `errors` and parsing goes on with the default,
// so that one run names every fault.
class Reader {
public:
    // m_errors refers to the caller's list, so the Reader must not outlive that list.
    Reader(std::string fileName, std::vector<ConfigError>& errors)
        : m_fileName(std::move(fileName)), m_errors(errors) {}

    void fail(int line, std::string reason) {
        m_errors.push_back({m_fileName, line, std::move(reason)});
    }

    // Every key of `section` must be one of `known`; reports the others.
    void checkKnownKeys(const RawSection& section, std::initializer_list<const char*> known,
                        const std::function<std::string(const std::string&)>& explain = {}) {
        // An unknown key is reported at its own line. Its value is otherwise ignored, and the
        // section is still read.
        for (const auto& [key, entry] : section.keys) {
            const bool isKnown =
                std::any_of(known.begin(), known.end(), [&](const char* k) { return key == k; });
            if (isKnown) {
                continue;
            }
            // The explain callback can give a better reason for a key it recognizes; an empty
            // answer falls back to the generic "unknown key" message.
            std::string reason = explain ? explain(key) : std::string();
            if (reason.empty()) {
                reason = "unknown key '" + key + "' in [" + sectionWord(section.kind) + "]";
            }
            fail(entry.line, reason);
        }
    }

    // A missing key leaves `out` at the caller's default. A bad or out-of-range value is reported
    // and also leaves `out` untouched.
    void readInt(const RawSection& section, const char* key, int low, int high, int& out) {
        const auto it = section.keys.find(key);
        if (it == section.keys.end()) {
            return;
        }
        const std::string& text = it->second.value;
        int value = 0;
        // from_chars takes an optional '-' but no '+' and no spaces, and the end check rejects
        // trailing text. So "12x" and "+5" are not whole numbers, and "300" for address fails the
        // 1..247 range.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
            fail(it->second.line, std::string(key) + ": '" + text + "' is not a whole number");
            return;
        }
        if (value < low || value > high) {
            fail(it->second.line, std::string(key) + ": " + text + " is outside " +
                                      std::to_string(low) + ".." + std::to_string(high));
            return;
        }
        out = value;
    }

    void readBool(const RawSection& section, const char* key, bool& out) {
        const auto it = section.keys.find(key);
        if (it == section.keys.end()) {
            return;
        }
        const std::string& text = it->second.value;
        // The comparison is case-sensitive, so "Yes" or "TRUE" is reported rather than read.
        if (text == "yes" || text == "true" || text == "on" || text == "1") {
            out = true;
        } else if (text == "no" || text == "false" || text == "off" || text == "0") {
            out = false;
        } else {
            fail(it->second.line, std::string(key) + ": '" + text + "' is not yes or no");
        }
    }

    void readText(const RawSection& section, const char* key, std::string& out,
                  int* line = nullptr) {
        const auto it = section.keys.find(key);
        if (it == section.keys.end()) {
            return;
        }
        // An empty value counts as a fault, not as absent, and `out` keeps its default.
        if (it->second.value.empty()) {
            fail(it->second.line, std::string(key) + ": empty value");
            return;
        }
        out = it->second.value;
        // The optional line lets later cross-key checks, such as a password_file without a user,
        // point at the key's own line.
        if (line != nullptr) {
            *line = it->second.line;
        }
    }

    // The line of `key`, or the section's header line when it is not given.
    static int lineOf(const RawSection& section, const char* key) {
        // Section-wide faults about a missing key fall back to the header line.
        const auto it = section.keys.find(key);
        return it == section.keys.end() ? section.line : it->second.line;
    }

    LinkConfig readLink(const RawSection& section);
    DeviceConfig readDevice(const RawSection& section, const ConfigDefaults& defaults);
    MqttConfig readMqtt(const RawSection& section);

private:
    std::string m_fileName;
    std::vector<ConfigError>& m_errors;
};

LinkConfig Reader::readLink(const RawSection& section) {
    LinkConfig link;
    link.name = section.name;
    link.line = section.line;
    // Unknown keys are reported before the type check, so they are named even when the type is
    // missing or bad.
    checkKnownKeys(section, {"type", "path", "speed", "data_bits", "parity", "stop_bits", "host",
                             "port", "timeout_ms", "repeats", "lost_link_s", "backoff_max_s"});

    const auto type = section.keys.find("type");
    // Without a usable type, none of the other keys can be judged. The link is returned with its
    // defaults and nothing else is checked.
    if (type == section.keys.end()) {
        fail(section.line, "link '" + section.name + "' has no type (serial, tcp or udp)");
        return link;
    }
    if (type->second.value == "serial") {
        link.type = LinkType::Serial;
    } else if (type->second.value == "tcp") {
        link.type = LinkType::Tcp;
    } else if (type->second.value == "udp") {
        link.type = LinkType::Udp;
    } else {
        fail(type->second.line, "type: '" + type->second.value + "' is not serial, tcp or udp");
        return link;
    }

    // A key of the other kind of link is a mistake worth naming: it would be
    // ignored, and the link would not be the one its author meant.
    const bool serial = link.type == LinkType::Serial;
    for (const char* key : {"path", "speed", "data_bits", "parity", "stop_bits"}) {
        if (!serial && section.keys.count(key) != 0) {
            fail(section.keys.at(key).line,
                 std::string(key) + " belongs to serial links, not to " + type->second.value);
        }
    }
    for (const char* key : {"host", "port"}) {
        if (serial && section.keys.count(key) != 0) {
            fail(section.keys.at(key).line,
                 std::string(key) + " belongs to tcp and udp links, not to serial");
        }
    }

    // The presence of a path is checked separately from readText: an empty path is already
    // reported by readText and still counts as present.
    if (serial) {
        readText(section, "path", link.path);
        if (section.keys.count("path") == 0) {
            fail(section.line, "serial link '" + section.name + "' has no path");
        }
        if (const auto it = section.keys.find("speed"); it != section.keys.end()) {
            // readInt leaves speed at 0 when it fails, so a bad number gives one fault, not two. A
            // number in range but not in the list, such as 14400, is reported here.
            static constexpr int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
            int speed = 0;
            readInt(section, "speed", 1, 115200, speed);
            if (speed != 0) {
                if (std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) == std::end(kSpeeds)) {
                    fail(it->second.line, "speed: " + it->second.value +
                                              " is not one of 1200 2400 4800 9600 19200 38400 "
                                              "57600 115200");
                } else {
                    link.speed = speed;
                }
            }
        }
        readInt(section, "data_bits", 7, 8, link.dataBits);
        if (const auto it = section.keys.find("parity"); it != section.keys.end()) {
            const std::string& text = it->second.value;
            if (text == "none") {
                link.parity = Parity::None;
            } else if (text == "odd") {
                link.parity = Parity::Odd;
            } else if (text == "even") {
                link.parity = Parity::Even;
            } else {
                fail(it->second.line, "parity: '" + text + "' is not none, odd or even");
            }
        }
        readInt(section, "stop_bits", 1, 2, link.stopBits);
    } else {
        // The host is only stored when it parses. A missing or bad host leaves link.host at its
        // default.
        if (const auto it = section.keys.find("host"); it == section.keys.end()) {
            fail(section.line, "link '" + section.name + "' has no host");
        } else if (!isDottedIpv4(it->second.value)) {
            fail(it->second.line, "host: '" + it->second.value +
                                      "' is not a dotted IPv4 address (host names are not looked "
                                      "up for converters)");
        } else {
            link.host = it->second.value;
        }
        // A missing port is reported here, and readInt then leaves the default in place, since
        // there is no value to read.
        if (section.keys.count("port") == 0) {
            fail(section.line, "link '" + section.name + "' has no port");
        }
        readInt(section, "port", 1, 65535, link.port);
    }
    // These timing keys apply to every link type and are read even after faults above.
    readInt(section, "timeout_ms", 10, 60000, link.timeoutMs);
    readInt(section, "repeats", 1, 100, link.repeats);
    readInt(section, "lost_link_s", 1, 3600, link.lostLinkSeconds);
    readInt(section, "backoff_max_s", 1, 3600, link.backoffMaxSeconds);
    return link;
}

DeviceConfig Reader::readDevice(const RawSection& section, const ConfigDefaults& defaults) {
    DeviceConfig device;
    device.name = section.name;
    device.line = section.line;
    // The service's own topics sit beside the devices' under the prefix.
    if (section.name == "service") {
        fail(section.line, "device name 'service' is reserved for the service's own MQTT topics");
    }
    checkKnownKeys(section, {"link", "address", "period_s", "log_file"});
    if (section.keys.count("link") == 0) {
        fail(section.line, "device '" + section.name + "' has no link");
    }
    readText(section, "link", device.link);
    if (section.keys.count("address") == 0) {
        fail(section.line, "device '" + section.name + "' has no address");
    }
    // Address 0 stands for "none given or invalid" and is below the valid range 1..247. The
    // duplicate-address check in parseServiceConfig skips it, so a missing address is not also
    // reported as a clash.
    device.address = 0;
    readInt(section, "address", 1, 247, device.address);
    readInt(section, "period_s", 1, 86400, device.periodSeconds);

    // readText keeps this default when log_file is absent or empty, so `file` is never empty at
    // the front() check.
    std::string file = device.name + ".mdb";
    readText(section, "log_file", file);
    // A relative name is joined to the default directory. For example, "pump.mdb" with
    // "/var/lib/kv840" becomes "/var/lib/kv840/pump.mdb", and with an empty directory it becomes
    // "./pump.mdb".
    if (file.front() != '/') {
        std::string directory = defaults.logDirectory.empty() ? "." : defaults.logDirectory;
        if (directory.back() != '/') {
            directory += '/';
        }
        file = directory + file;
    }
    device.logFile = file;
    return device;
}

MqttConfig Reader::readMqtt(const RawSection& section) {
    MqttConfig mqtt;
    // An [mqtt] section turns MQTT on by its presence; no key is needed for that.
    mqtt.enabled = true;
    mqtt.line = section.line;
    checkKnownKeys(section,
                   {"host", "port", "client_id", "user", "password_file", "tls", "ca_file",
                    "topic_prefix", "qos", "retain", "keepalive_s", "discovery", "commands"},
                   [](const std::string& key) -> std::string {
                       if (key == "password") {
                           return "password: the broker password does not belong in this file; "
                                  "put it alone in a file only the service may read and name "
                                  "that file with password_file";
                       }
                       return {};
                   });
    readText(section, "host", mqtt.host);
    readInt(section, "port", 1, 65535, mqtt.port);
    readText(section, "client_id", mqtt.clientId);
    readText(section, "user", mqtt.user);
    readText(section, "password_file", mqtt.passwordFile, &mqtt.passwordFileLine);
    readBool(section, "tls", mqtt.tls);
    readText(section, "ca_file", mqtt.caFile, &mqtt.caFileLine);
    readInt(section, "qos", 0, 2, mqtt.qos);
    readBool(section, "retain", mqtt.retain);
    readInt(section, "keepalive_s", 5, 3600, mqtt.keepaliveSeconds);
    readBool(section, "discovery", mqtt.discovery);
    readBool(section, "commands", mqtt.commands);

    if (const auto it = section.keys.find("topic_prefix"); it != section.keys.end()) {
        // Trailing slashes are dropped, so "plant/" becomes "plant". A prefix of only slashes ends
        // up empty and is refused.
        std::string prefix = it->second.value;
        while (!prefix.empty() && prefix.back() == '/') {
            prefix.pop_back();
        }
        if (prefix.empty() || prefix.front() == '/' ||
            prefix.find_first_of("+#") != std::string::npos ||
            prefix.find("//") != std::string::npos) {
            fail(it->second.line, "topic_prefix: '" + it->second.value +
                                      "' is not a topic (no wildcards + or #, no empty levels)");
        } else {
            mqtt.topicPrefix = prefix;
        }
    }
    // These cross-key checks run after every key has been read, so the order of keys in the
    // section does not matter.
    if (!mqtt.passwordFile.empty() && mqtt.user.empty()) {
        fail(mqtt.passwordFileLine, "password_file without user");
    }
    if (!mqtt.caFile.empty() && !mqtt.tls) {
        fail(mqtt.caFileLine, "ca_file without tls = yes");
    }
    // Switching loads is only offered to a broker that proves who it is and
    // lets only known users in.
    if (mqtt.commands && (!mqtt.tls || mqtt.user.empty())) {
        fail(lineOf(section, "commands"), "commands need tls = yes and a user");
    }
    return mqtt;
}

// The header's words are split on whitespace, so "[link  a]" reads like "[link a]". A third word,
// such as in "[link a b]", is refused.
bool parseHeader(const std::string& body, RawSection& section, std::string& error) {
    std::istringstream words(body);
    std::string kind;
    std::string name;
    std::string extra;
    words >> kind >> name >> extra;
    if (!extra.empty()) {
        error = "section [" + body + "]: one name only";
        return false;
    }
    if (kind == "mqtt") {
        if (!name.empty()) {
            error = "section [mqtt] takes no name";
            return false;
        }
        section.kind = SectionKind::Mqtt;
        return true;
    }
    // Matching is case-sensitive, so "[Link a]" is an unknown section.
    if (kind != "link" && kind != "device") {
        error = "unknown section [" + body + "] (link NAME, device NAME or mqtt)";
        return false;
    }
    section.kind = kind == "link" ? SectionKind::Link : SectionKind::Device;
    // A link or device without a name gives an empty string here, which isValidName rejects.
    if (!isValidName(name)) {
        error = "section [" + body + "]: the " + kind +
                " needs a name of letters, digits, '_' and '-' (at most 64)";
        return false;
    }
    section.name = name;
    return true;
}

} // namespace

// The source `line` is left out, so a section that only moved within the file counts as unchanged.
bool LinkConfig::sameLink(const LinkConfig& other) const {
    return name == other.name && type == other.type && path == other.path && speed == other.speed &&
           dataBits == other.dataBits && parity == other.parity && stopBits == other.stopBits &&
           host == other.host && port == other.port && timeoutMs == other.timeoutMs &&
           repeats == other.repeats && lostLinkSeconds == other.lostLinkSeconds &&
           backoffMaxSeconds == other.backoffMaxSeconds;
}

// As in sameLink, only the settings are compared, not where the section sits in the file.
bool DeviceConfig::sameDevice(const DeviceConfig& other) const {
    return name == other.name && link == other.link && address == other.address &&
           periodSeconds == other.periodSeconds && logFile == other.logFile;
}

// Returns the first link of that name. The duplicate-section check keeps link names unique. The
// pointer is only valid while `links` is not changed.
const LinkConfig* ServiceConfig::findLink(const std::string& name) const {
    const auto it = std::find_if(links.begin(), links.end(),
                                 [&](const LinkConfig& link) { return link.name == name; });
    return it == links.end() ? nullptr : &*it;
}

std::string formatError(const ConfigError& error) {
    if (error.line <= 0) {
        return error.file + ": " + error.reason;
    }
    return error.file + ":" + std::to_string(error.line) + ": " + error.reason;
}

ConfigResult parseServiceConfig(const std::string& text, const std::string& fileName,
                                const ConfigDefaults& defaults) {
    ConfigResult result;
    Reader reader(fileName, result.errors);

    // First pass: the sections and their keys as written.
    std::vector<RawSection> sections;
    // After a rejected header, the keys that follow belong to no section and are skipped until the
    // next good header.
    bool inBadSection = false;
    // A byte order mark some editors put first is no part of the first line.
    const bool bom = text.rfind("\xEF\xBB\xBF", 0) == 0;
    // Lines are counted after the mark is removed, so line numbers still match what an editor
    // shows.
    std::istringstream lines(bom ? text.substr(3) : text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(lines, raw)) {
        ++lineNumber;
        const std::string line = trim(raw);
        // Blank lines and lines starting with '#' or ';' are comments. A '#' after a value is part
        // of the value.
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                reader.fail(lineNumber, "section header without ']'");
                inBadSection = true;
                continue;
            }
            RawSection section;
            section.line = lineNumber;
            std::string error;
            if (!parseHeader(trim(line.substr(1, line.size() - 2)), section, error)) {
                reader.fail(lineNumber, error);
                inBadSection = true;
                continue;
            }
            // The second of two equal headers is refused and its keys are skipped, so the first
            // one stays in force.
            const auto same = std::find_if(sections.begin(), sections.end(), [&](const auto& s) {
                return s.kind == section.kind && s.name == section.name;
            });
            if (same != sections.end()) {
                const std::string what =
                    section.kind == SectionKind::Mqtt
                        ? std::string("[mqtt]")
                        : std::string(sectionWord(section.kind)) + " '" + section.name + "'";
                reader.fail(lineNumber,
                            what + " is already defined on line " + std::to_string(same->line));
                inBadSection = true;
                continue;
            }
            sections.push_back(std::move(section));
            inBadSection = false;
            continue;
        }
        // Malformed lines are reported before the bad-section check, so they are named even under
        // a rejected header.
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            reader.fail(lineNumber, "expected 'key = value' or a [section]");
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (key.empty()) {
            reader.fail(lineNumber, "a value without a key");
            continue;
        }
        if (inBadSection) {
            continue; // its header was reported; its keys would only add noise
        }
        if (sections.empty()) {
            reader.fail(lineNumber, "key '" + key + "' before any section");
            continue;
        }
        auto& keys = sections.back().keys;
        // A repeated key keeps the first value and reports the later line.
        if (const auto it = keys.find(key); it != keys.end()) {
            reader.fail(lineNumber, "key '" + key + "' is already given on line " +
                                        std::to_string(it->second.line));
            continue;
        }
        keys.emplace(key, Entry{value, lineNumber});
    }

    // Second pass: meaning, links first so that devices can name any of them.
    ServiceConfig& config = result.config;
    // Links and [mqtt] are read first, so a device can name a link defined further down the file.
    for (const RawSection& section : sections) {
        if (section.kind == SectionKind::Link) {
            config.links.push_back(reader.readLink(section));
        } else if (section.kind == SectionKind::Mqtt) {
            config.mqtt = reader.readMqtt(section);
        }
    }
    for (const RawSection& section : sections) {
        if (section.kind != SectionKind::Device) {
            continue;
        }
        DeviceConfig device = reader.readDevice(section, defaults);
        // The device's lines are looked up again here because readDevice returns only the values,
        // and these faults belong to the raw section.
        const int linkLine = Reader::lineOf(section, "link");
        const int addressLine = Reader::lineOf(section, "address");
        const int fileLine = Reader::lineOf(section, "log_file");
        // An empty link was already reported by readDevice, so it is not reported a second time as
        // unknown.
        if (!device.link.empty() && config.findLink(device.link) == nullptr) {
            reader.fail(linkLine, "link: no [link " + device.link + "] in this file");
        }
        // Each device is compared only with the ones accepted before it, so a clash is reported
        // once, at the later device. The device is still added.
        for (const DeviceConfig& other : config.devices) {
            if (device.address != 0 && !device.link.empty() && other.link == device.link &&
                other.address == device.address) {
                reader.fail(addressLine, "address " + std::to_string(device.address) +
                                             " on link '" + device.link + "' is already device '" +
                                             other.name + "' (line " + std::to_string(other.line) +
                                             ")");
            }
            if (other.logFile == device.logFile) {
                reader.fail(fileLine, "log_file " + device.logFile + " is already device '" +
                                          other.name + "''s (line " + std::to_string(other.line) +
                                          "); each device logs to a file of its own");
            }
        }
        config.devices.push_back(std::move(device));
    }
    if (config.devices.empty()) {
        reader.fail(0, "no [device NAME] section: nothing to poll");
    }
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
    return result;
}

ConfigResult loadServiceConfig(const std::string& path, const ConfigDefaults& defaults) {
    // The file is read in binary mode, so carriage returns reach trim(), which removes them.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ConfigResult result;
        result.errors.push_back({path, 0, "cannot be read"});
        return result;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // bad() tells a read error apart from a file that opens but cannot be read through.
    if (file.bad()) {
        ConfigResult result;
        result.errors.push_back({path, 0, "cannot be read"});
        return result;
    }
    return parseServiceConfig(text.str(), path, defaults);
}

std::vector<ConfigError> checkReferencedFiles(const ServiceConfig& config,
                                              const std::string& fileName) {
    std::vector<ConfigError> errors;
    // Without an [mqtt] section no referenced files are used, so none are checked.
    if (!config.mqtt.enabled) {
        return errors;
    }
    if (!config.mqtt.passwordFile.empty()) {
        std::string password;
        std::string error;
        // The password is read only to prove the file is usable, and it is dropped on return.
        if (!readPasswordFile(config.mqtt.passwordFile, password, error)) {
            errors.push_back({fileName, config.mqtt.passwordFileLine, "password_file: " + error});
        }
    }
    // The CA file is only opened, not parsed.
    if (!config.mqtt.caFile.empty() && !std::ifstream(config.mqtt.caFile)) {
        errors.push_back({fileName, config.mqtt.caFileLine,
                          "ca_file: " + config.mqtt.caFile + " cannot be read"});
    }
    return errors;
}

bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + " cannot be read";
        return false;
    }
    std::string line;
    // Only the first line counts. A trailing CR from a CRLF file is dropped, but spaces are kept
    // as part of the password.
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

} // namespace kv840::service
