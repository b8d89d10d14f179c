/*
 * Turns one poll table snapshot, the poller's link result and the settings into the display state
 * of each channel, plus the events to raise and clear. The shown link state and its icon are
 * settled first. Then either every channel is shown off because the link counts as lost, or each
 * channel is walked from its use value, through sensor faults, to its temperature and setpoint
 * rule. Event changes are gathered in two masks that a local helper keeps disjoint. They are
 * merged with the active events at the end, and nothing beyond the inputs is read or changed.
 */
#include "channel_refresh.h"

#include "event_list.h"
#include "poll_loop.h"

namespace kv840 {
namespace {

QString channelName(const TextSource& texts, int channel) {
    // Channel names sit in consecutive text rows, so channel n uses row kChannel1 + n - 1.
    return texts.text(row::kChannel1 + channel - 1);
}

QString offCaption(const TextSource& texts, int channel) {
    return QString("%1 - %2").arg(channelName(texts, channel), texts.text(row::kChannelOff));
}

// Used by the lost-link branch and by unused channels. Bar and trend are zeroed, the off text is
// shown without a unit, the configured value colours apply, and the caption is the name followed
// by the off text.
void showOff(ChannelView& view, const CAppSettings& settings, const TextSource& texts,
             int channel) {
    view.barValue = 0;
    view.trendPoint = 0;
    view.valueText = texts.text(row::kOff);
    view.unitShown = false;
    view.valueBackground = static_cast<uint32_t>(settings.gdi_color_bk_value);
    view.valueTextColour = static_cast<uint32_t>(settings.gdi_color_text_value);
    view.caption = offCaption(texts, channel);
}

// Use 1 is on/off and 2 is PID. Any other value, including values above 2, shows the unknown mode
// row.
int modeRow(int32_t use) {
    switch (use) {
    case 1:
        return row::kModeOnOff;
    case 2:
        return row::kModePid;
    default:
        return row::kModeUnknown;
    }
}

// Setpoint rule: whether the reading exceeds the setpoint. nullopt when one of
// the two is negative and the other not: the display shows the exceeded
// colour then, but the event is left as it is.
std::optional<bool> setpointExceeded(int32_t temperature, int32_t setpoint) {
    // Zero counts as non-negative, so a reading of 0 against a setpoint of 0 is not exceeded.
    if (setpoint >= 0 && temperature >= 0) {
        return temperature > setpoint;
    }
    // When both are negative, being colder counts as exceeding. For example, -30 against -25 gives
    // true and -20 against -25 gives false.
    if (setpoint < 0 && temperature < 0) {
        return temperature < setpoint;
    }
    return std::nullopt;
}

} // namespace

// Any state other than failed or ok shows the idle icon.
LinkIcon linkIconFor(int32_t linkState) {
    switch (linkState) {
    case kLinkFailed:
        return LinkIcon::Failure;
    case kLinkOk:
        return LinkIcon::Success;
    default:
        return LinkIcon::Idle;
    }
}

RefreshResult RefreshChannels(const RefreshInput& input, const CAppSettings& settings,
                              const TextSource& texts) {
    RefreshResult result;
    result.shownLinkState = input.shownLinkState;
    // The icon is flagged as changed only when the poller's result differs from what was shown.
    // Otherwise the shown state carries over.
    if (input.linkResult != input.shownLinkState) {
        result.shownLinkState = input.linkResult;
        result.linkIconChanged = true;
    }
    result.linkIcon = linkIconFor(result.shownLinkState);

    uint32_t raise = 0;
    uint32_t clear = 0;
    // change puts bits into one mask and takes them out of the other, so a later call on the same
    // bits overrides an earlier one. For example, change(4, true) followed by change(4, false)
    // leaves raise at 0 and clear at 4.
    const auto change = [&raise, &clear](uint32_t bits, bool on) {
        (on ? raise : clear) |= bits;
        (on ? clear : raise) &= ~bits;
    };

    // The link counts as lost only when it failed and the lost-link count has reached
    // modbus_lost_connect. A shorter failure takes the normal branch with the poll values.
    result.linkLost = result.shownLinkState == kLinkFailed &&
                      input.lostLinkSeconds >= static_cast<uint32_t>(settings.modbus_lost_connect);
    if (result.linkLost) {
        // Every bit except no-communication is cleared and that bit is raised, so after the merge
        // it is the only active event.
        change(~event::kNoCommunication, false);
        change(event::kNoCommunication, true);
        for (int n = 1; n <= device::kChannelCount; ++n) {
            ChannelView& view = result.channels[n - 1];
            showOff(view, settings, texts, n);
            view.loadRelayLamp = Lamp::Off;
            view.faultLamp = Lamp::Blinking;
        }
        result.loadManagementEnabled = false;
    } else {
        change(event::kNoCommunication, false);
        const auto& v = input.values;
        const int32_t relays = v[poll::kRelays];
        const int32_t faults = v[poll::kFaults];
        const int32_t linkMode = v[poll::kLinkMode];
        // Remote load control shows the manual text, and any other link mode shows the auto text.
        // The same test sets loadManagementEnabled at the end.
        const QString loadMode =
            texts.text(linkMode == device::kRemoteLoadControl ? row::kLoadManual : row::kLoadAuto);
        for (int n = 1; n <= device::kChannelCount; ++n) {
            ChannelView& view = result.channels[n - 1];
            // Bit test of the relay word, done before the use check, so an unused channel still
            // shows its relay lamp.
            view.loadRelayLamp = (relays >> device::relayBit(n) & 1) != 0 ? Lamp::On : Lamp::Off;
            const int32_t use = v[poll::channelUse(n)];
            const int32_t setpoint = v[poll::setpoint(n)];
            // The setpoint is passed on even for an unused channel or a faulted sensor.
            view.setpoint = setpoint;
            const uint32_t allOfChannel =
                event::shortCircuit(n) | event::breakage(n) | event::setpointExceeded(n);
            // A use value of 0 or below means the channel is unused. It is shown off and all three
            // of its events are cleared.
            if (use < 1) {
                showOff(view, settings, texts, n);
                view.faultLamp = Lamp::Off;
                change(allOfChannel, false);
                continue;
            }
            view.caption = QString("%1 - %2 (%3)")
                               .arg(channelName(texts, n), texts.text(modeRow(use)), loadMode);
            view.valueTextColour = static_cast<uint32_t>(settings.gdi_color_text_value);
            const bool shortCircuit = (faults >> device::shortCircuitBit(n) & 1) != 0;
            const bool breakage = (faults >> device::breakageBit(n) & 1) != 0;
            // A short circuit wins when both fault bits are set: its event is raised and breakage
            // is cleared. With only breakage set, the reverse happens.
            if (shortCircuit || breakage) {
                view.barValue = 0;
                view.trendPoint = 0;
                view.valueBackground = kColourSensorFault;
                view.unitShown = false;
                view.valueText = texts.text(shortCircuit ? row::kShortCircuit : row::kBreakage);
                change(event::shortCircuit(n), shortCircuit);
                change(event::breakage(n), !shortCircuit);
                change(event::setpointExceeded(n), false);
                view.faultLamp = Lamp::Blinking;
                continue;
            }
            int32_t temperature = v[poll::temperature(n)];
            // A marker value is shown, and judged by the setpoint rule, as 0.
            if (device::isSensorMarker(temperature)) {
                temperature = 0;
            }
            view.barValue = temperature;
            view.trendPoint = temperature;
            view.valueText = QString::number(temperature);
            view.unitShown = true;
            view.faultLamp = Lamp::Off;
            change(event::shortCircuit(n) | event::breakage(n), false);
            const auto exceeded = setpointExceeded(temperature, setpoint);
            // value_or(true) paints a mixed-sign case as exceeded. For example, a reading of 5
            // against a setpoint of -10.
            view.valueBackground =
                exceeded.value_or(true) ? kColourSetpointExceeded : kColourWithinSetpoint;
            if (exceeded) {
                change(event::setpointExceeded(n), *exceeded);
            }
        }
        result.loadManagementEnabled = linkMode == device::kRemoteLoadControl;
    }
    result.raiseEvents = raise;
    result.clearEvents = clear;
    // Events not named in either mask keep their state. For example, active 0b0110 with clear
    // 0b0010 and raise 0b1000 gives 0b1100.
    result.eventMask = (input.activeEvents & ~clear) | raise;
    return result;
}

} // namespace kv840
