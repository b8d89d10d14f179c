// The [mqtt] section of kv840d's configuration as the publisher's options.
#pragma once

#include "mqtt_publisher.h"
#include "plant_publisher.h"
#include "service_config.h"

#include <string>
#include <vector>

namespace kv840::service {

// Fills `options` from `config`: the password read from its file, an empty
// client id made "kv840d-HOSTNAME" (`hostName`) so that the services of
// several machines on one broker do not evict each other. False, with
// `error`, when the password file cannot be read.
bool mqttPublisherOptions(const MqttConfig& config, const std::string& hostName,
                          mqtt::PublisherOptions& options, std::string& error);

// The whole plant's side of MQTT: the publisher's options as above, retain
// and discovery, and one publication per configured device with its logging
// period as the longest gap between two state messages.
bool mqttPlantOptions(const ServiceConfig& config, const std::string& hostName,
                      mqtt::PlantOptions& options, std::vector<mqtt::PlantDevice>& devices,
                      std::string& error);

// This machine's host name; "localhost" when it has none.
std::string localHostName();

} // namespace kv840::service
