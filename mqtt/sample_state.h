// A poll pass as the MQTT side sees it: the DeviceState of a LiveSample.
//
// Every value comes from the pass's poll table (the setpoints and channel use
// too: the poller reads SP.n and ch.n in its slower passes), so the state says
// what the logger stores for the same pass.
#pragma once

#include "device_state.h"
#include "live_sample.h"

#include <chrono>

namespace kv840::mqtt {

// The state of `sample`, stamped with `time` (when the pass ended). linkUp
// follows the sample's link: false while the link counts as lost, when the
// table holds zeros rather than readings.
DeviceState deviceStateOf(const LiveSample& sample, std::chrono::system_clock::time_point time);

// The same, stamped with the sample's own local time (see systemTimeOf).
DeviceState deviceStateOf(const LiveSample& sample);

// Whether a sample is worth publishing: its table has been read through once
// (a fresh run's zeros are not the device's values) or it reports the link
// lost. Before either, a subscriber would take zeros for readings.
bool isPublishable(const LiveSample& sample);

// A local calendar time as a point in time, the way the C library resolves it
// (daylight saving time found by itself). The epoch for a default (unset)
// LocalDateTime.
std::chrono::system_clock::time_point systemTimeOf(const LocalDateTime& local);

} // namespace kv840::mqtt
