// The panel's one device on an MQTT broker, published as kv840d publishes
// each of its devices (state, availability and events under the topic
// prefix, the panel's own availability as the last will): a sink of the
// panel's connection, switched and set up in the program settings.
//
// The settings are read when the connection starts, so a change in the
// settings dialog takes effect at the next connection, as the logger's do.
#pragma once

#include "app_settings.h"
#include "live_sample.h"
#include "plant_publisher.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kv840::mqtt {

// The publisher's options from the program settings: the password read from
// its file, an empty client id made "kv840-HOSTNAME" (`hostName`), TLS with
// its CA file, the device's longest gap between two state messages the
// logging period. False, with `error`, when the password file cannot be read.
bool panelPlantOptions(const CAppSettings& settings, const std::string& hostName,
                       PlantOptions& options, PlantDevice& device, std::string& error);

// Whether the publisher's settings can be used, checked before they are
// saved: always while publishing is off; when on, a broker host, a port of
// 1..65535, a QoS of 0..2, a topic prefix without the wildcards '+' and '#'
// and a device name that is one topic level other than the service's own.
bool panelSettingsUsable(const CAppSettings& settings);

class PanelPublisherSink final : public LiveSampleSink {
public:
    // `settings` and `clock` outlive the sink.
    explicit PanelPublisherSink(const CAppSettings& settings,
                                Clock& clock = SystemClock::instance());
    ~PanelPublisherSink() override;
    PanelPublisherSink(const PanelPublisherSink&) = delete;
    PanelPublisherSink& operator=(const PanelPublisherSink&) = delete;

    // With "mqtt_bEnable" set, starts the broker connection, which then keeps
    // itself up; otherwise does nothing. Settings that cannot be used (a
    // password or CA file that cannot be read) are logged and leave the sink
    // idle: they never fail the connection to the device, which the operator
    // needs whatever becomes of the broker. Always true.
    bool startSink() override;
    // Publishes the passes of the device at "modbus_adr" once its table has
    // been read through (or its link is lost); never waits for the broker.
    void consumeSample(const LiveSample& sample) override;
    // Says "offline" and disconnects (waits at most about two seconds).
    void stopSink() override;

    // A broker connection is running (connected or trying to).
    bool publishing() const;
    // Where the sink's lines go (start-up problems, broker connection news);
    // standard error unless set. Set while no connection runs.
    void setLogHandler(std::function<void(const std::string&)> handler);

private:
    const CAppSettings& m_settings;
    Clock& m_clock;
    std::function<void(const std::string&)> m_log;
    mutable std::mutex m_mutex; // over the three below: connecting and polling threads
    std::unique_ptr<PlantPublisher> m_plant;
    std::string m_device;
    uint32_t m_address = 0;
};

} // namespace kv840::mqtt
