// What the main window shows for the live data: a pure step from the poll
// table, the link state and the settings to the state of every channel's
// controls, the events to raise and clear and the event mask to publish.
// The window only applies the result; see PanelModel for the step's inputs
// and side effects on the shared state.
#pragma once

#include "app_settings.h"
#include "device_map.h"
#include "poll_table.h"
#include "text_source.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kv840 {

enum class LinkIcon { Idle, Failure, Success };

enum class Lamp {
    Off,
    On,       // steady
    Blinking, // lit and blinking; a lamp already blinking keeps its phase
};

// Value display backgrounds of the setpoint rule and of a sensor fault.
inline constexpr uint32_t kColourWithinSetpoint = 116 | 255 << 8 | 106 << 16;
inline constexpr uint32_t kColourSetpointExceeded = 252 | 255 << 8 | 106 << 16;
inline constexpr uint32_t kColourSensorFault = 255 | 129 << 8 | 106 << 16;

struct ChannelView {
    // Setpoint for the trend strip's line and the bar's mark; nullopt leaves both.
    std::optional<int32_t> setpoint;
    int32_t barValue = 0;
    int32_t trendPoint = 0; // the next point of the trend strip
    QString valueText;
    bool unitShown = false;
    uint32_t valueBackground = 0;
    uint32_t valueTextColour = 0;
    QString caption;
    Lamp faultLamp = Lamp::Off;
    Lamp loadRelayLamp = Lamp::Off;
};

struct RefreshInput {
    PollValues values{};
    int32_t linkResult = 0;     // the poller's, this moment
    int32_t shownLinkState = 0; // what the display showed so far
    uint32_t lostLinkSeconds = 0;
    uint32_t activeEvents = 0; // the event list's active mask before this step
};

struct RefreshResult {
    int32_t shownLinkState = 0;
    bool linkIconChanged = false;
    LinkIcon linkIcon = LinkIcon::Idle;
    // The link counts as lost: every channel idle, poll table values to be zeroed.
    bool linkLost = false;
    std::array<ChannelView, device::kChannelCount> channels;
    uint32_t raiseEvents = 0; // disjoint from clearEvents
    uint32_t clearEvents = 0;
    uint32_t eventMask = 0; // active events after clearing and raising
    bool loadManagementEnabled = false;
};

LinkIcon linkIconFor(int32_t linkState);

RefreshResult RefreshChannels(const RefreshInput& input, const CAppSettings& settings,
                              const TextSource& texts);

} // namespace kv840
