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

// One moment of the plan: from `at` (a fraction of the history) on, the
// setpoint of `channel` (1..4) is `setpoint`, or the freezer's sensor breaks
// or is mended.
struct PlanStep {
    double at;
    enum class Kind { Setpoint, SensorBreak, SensorMended } kind;
    int channel;
    int setpoint;
};

constexpr std::array kPlan = {
    PlanStep{0.18, PlanStep::Kind::Setpoint, 1, 120},
    PlanStep{0.30, PlanStep::Kind::Setpoint, 1, 150},
    PlanStep{0.55, PlanStep::Kind::Setpoint, 2, 55},
    PlanStep{0.70, PlanStep::Kind::SensorBreak, 3, 0},
    PlanStep{0.703, PlanStep::Kind::SensorMended, 3, 0},
    PlanStep{0.85, PlanStep::Kind::Setpoint, 2, 45},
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

void apply(kv840sim::Simulator& sim, const PlanStep& step) {
    const int index = step.channel - 1;
    switch (step.kind) {
    case PlanStep::Kind::Setpoint:
        sim.setReg(kv840sim::reg::channelParam(index, kv840sim::reg::Setpoint),
                   static_cast<uint16_t>(static_cast<int16_t>(step.setpoint)));
        break;
    case PlanStep::Kind::SensorBreak:
        sim.setSensorFault(index, kv840sim::SensorFault::Break);
        break;
    case PlanStep::Kind::SensorMended:
        sim.setSensorFault(index, kv840sim::SensorFault::None);
        break;
    }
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
    const unsigned modelSteps = static_cast<unsigned>(std::lround(step / 0.1));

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
    std::size_t nextPlan = 0;
    bool logging = false;
    for (int64_t i = 0; i < total; ++i) {
        const double fraction = static_cast<double>(i) / static_cast<double>(total);
        while (nextPlan < kPlan.size() && fraction >= kPlan[nextPlan].at) {
            apply(sim, kPlan[nextPlan++]);
        }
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
