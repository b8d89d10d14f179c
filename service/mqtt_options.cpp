/*
 * Maps kv840d's MQTT configuration onto the publisher's options and the plant's publications, and
 * supplies the host name used in the default client id. mqttPlantOptions builds on
 * mqttPublisherOptions and fails only when that does.
 */
#include "mqtt_options.h"

#include <unistd.h>

namespace kv840::service {

bool mqttPublisherOptions(const MqttConfig& config, const std::string& hostName,
                          mqtt::PublisherOptions& options, std::string& error) {
    options.host = config.host;
    options.port = config.port;
    options.clientId = config.clientId.empty() ? "kv840d-" + hostName : config.clientId;
    options.user = config.user;
    // Cleared first, so an options object reused with no password file keeps no earlier password.
    options.password.clear();
    if (!config.passwordFile.empty() &&
        !readPasswordFile(config.passwordFile, options.password, error)) {
        return false;
    }
    options.tls = config.tls;
    options.caFile = config.caFile;
    options.keepaliveSeconds = config.keepaliveSeconds;
    options.topicPrefix = config.topicPrefix;
    options.qos = config.qos;
    return true;
}

bool mqttPlantOptions(const ServiceConfig& config, const std::string& hostName,
                      mqtt::PlantOptions& options, std::vector<mqtt::PlantDevice>& devices,
                      std::string& error) {
    if (!mqttPublisherOptions(config.mqtt, hostName, options.broker, error)) {
        return false;
    }
    options.retainState = config.mqtt.retain;
    options.discovery = config.mqtt.discovery;
    options.commands = config.mqtt.commands;
    // Rebuilt from scratch: one entry per configured device, in configuration order.
    devices.clear();
    for (const DeviceConfig& device : config.devices) {
        devices.push_back({device.name, std::chrono::seconds(device.periodSeconds)});
    }
    return true;
}

std::string localHostName() {
    char name[256] = {};
    // The last byte stays zero, so the name is terminated even if gethostname truncates without
    // one.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

} // namespace kv840::service
