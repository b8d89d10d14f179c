#include "demo_history.h"

#include "app_settings.h"
#include "channel_refresh.h"
#include "device.h"
#include "kv840sim/simulator.h"
#include "logger_row.h"
#include "ole_date.h"
#include "poll_loop.h"
#include "poll_table.h"
#include "scenario.h"

#include <QStringList>
#include <array>
#include <cmath>

namespace kv840 {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// The main window's refresh needs texts for its captions; the history only
// keeps its event mask.
class NoTexts final : public TextSource {
public:
    QString text(int) const override { return {}; }
};

// The plant of the live scene, run ten times slower: one model step of 100 ms per logged
// second. A demonstration wants the oven at its setpoint within minutes; a day's graph at
// that pace would show every heat-up and every setpoint change as a vertical line, while
// at this one they take from minutes to an hour or so, as a real oven's do.
constexpr unsigned kModelStepsPerSecond = 1;

// One moment of the day: from `at` (a fraction of the history) on, the setpoint of
// `channel` (0..3) is `degrees`, or the channel's sensor breaks or is mended.
struct PlanStep {
    double at;
    kv840sim::SceneEvent::Kind kind;
    int channel;
    int degrees = 0;
};

using Kind = kv840sim::SceneEvent::Kind;
// The oven heats up from cold at the start of the day; before noon its setpoint is turned
// down to 30 for about 40 minutes, so it cools and then climbs back on a ramp; the tank's
// setpoint is raised for the afternoon; the freezer's sensor breaks and the tank's
// short-circuits for some minutes. Setpoints go back up before the plant has cooled to
// them: without hysteresis in the exceeded event, a plant crossing its setpoint downwards
// this slowly would raise and clear it with every wobble of the noise.
constexpr std::array kPlan = {
    PlanStep{0.22, Kind::Setpoint, 0, 30},  PlanStep{0.25, Kind::Setpoint, 0, 150},
    PlanStep{0.55, Kind::Setpoint, 1, 55},  PlanStep{0.70, Kind::SensorBreak, 2},
    PlanStep{0.705, Kind::SensorMended, 2}, PlanStep{0.78, Kind::SensorShort, 1},
    PlanStep{0.782, Kind::SensorMended, 1},
};
// The panel was closed between these two fractions of the history.
constexpr double kPauseFrom = 0.40;
constexpr double kPauseTo = 0.45;
// The value of a poll entry as the poller decodes it from the registers.
int32_t readEntry(const kv840sim::Simulator& sim, const PollEntry& entry) {
    uint8_t bytes[4] = {};
    for (int i = 0; i < entry.count && i < 2; ++i) {
        const uint16_t value = sim.reg(static_cast<uint16_t>(entry.reg + i));
        bytes[2 * i] = static_cast<uint8_t>(value >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(value & 0xFF);
    }
    return decodeRegisters(entry.count, bytes);
}

// The plan as the simulator's scene script, in model steps of a history of `rows` rows.
kv840sim::SceneScript planScript(int64_t rows, unsigned stepsPerRow) {
    kv840sim::SceneScript script;
    for (const PlanStep& step : kPlan) {
        const auto row = static_cast<int64_t>(std::ceil(step.at * static_cast<double>(rows)));
        script.events.push_back(
            {static_cast<uint32_t>(row * stepsPerRow), step.kind, step.channel, step.degrees});
    }
    return script;
}

} // namespace

DemoHistoryResult writeDemoHistory(CMeasurementDB& db, const DemoHistoryOptions& options) {
    DemoHistoryResult result;
    if (!db.isOpen()) {
        result.error = QStringLiteral("the database is not open");
        return result;
    }
    const uint32_t step = std::max<uint32_t>(options.stepSeconds, 1);
    const auto total = static_cast<int64_t>(std::llround(options.hours * 3600.0 / step));
    if (total <= 0) {
        result.ok = true;
        return result;
    }

    kv840sim::Simulator sim;
    sim.setThermalModelRunning(false);
    sim.setDeviceId(static_cast<uint16_t>(options.deviceId));
    sim.setFirmware(static_cast<uint16_t>(options.firmware));
    kv840sim::applyScenario(sim, kv840sim::Scenario::Plant);
    const unsigned modelSteps = step * kModelStepsPerSecond;
    // The day's own plan in place of the live scene's ten-minute round.
    sim.playScene(planScript(total, modelSteps));

    const PollTable layout;
    const CAppSettings settings;
    const NoTexts texts;
    QStringList names;
    for (const DBColumnDef& column : db.columns()) {
        names.append(column.name);
    }

    DBConnection& connection = db.connection();
    if (!connection.execute("BEGIN")) {
        result.error = connection.lastError();
        return result;
    }
    const double start = options.end - static_cast<double>(total - 1) * step / kSecondsPerDay;
    uint32_t activeEvents = 0;
    bool logging = false;
    for (int64_t i = 0; i < total; ++i) {
        const double fraction = static_cast<double>(i) / static_cast<double>(total);
        sim.stepModel(modelSteps);
        const bool paused = fraction >= kPauseFrom && fraction < kPauseTo;
        if (paused) {
            logging = false;
            continue;
        }

        RefreshInput refresh;
        for (std::size_t e = 0; e < poll::kEntryCount; ++e) {
            refresh.values[e] = readEntry(sim, layout.entry(e));
        }
        refresh.linkResult = kLinkOk;
        refresh.shownLinkState = kLinkOk;
        refresh.activeEvents = activeEvents;
        const RefreshResult shown = RefreshChannels(refresh, settings, texts);
        activeEvents = shown.eventMask;

        LoggerRowInput row;
        row.poll = refresh.values;
        row.eventMask = activeEvents;
        row.deviceId = options.deviceId;
        row.firmware = options.firmware;
        const std::optional<LocalDateTime> now =
            fromOleDate(start + static_cast<double>(i) * step / kSecondsPerDay);
        if (!now) {
            result.error = QStringLiteral("the history's end lies outside the calendar");
            connection.execute("ROLLBACK");
            return result;
        }
        row.now = *now;
        row.firstOfRun = !logging;
        logging = true;
        if (db.AddRow(names, buildLoggerRow(row)) != db::kOk) {
            result.error = connection.lastError();
            connection.execute("ROLLBACK");
            return result;
        }
        ++result.rows;
    }
    if (!connection.execute("COMMIT")) {
        result.error = connection.lastError();
        connection.execute("ROLLBACK");
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace kv840
