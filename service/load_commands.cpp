#include "load_commands.h"

#include "device_map.h"
#include "lum_io.h"
#include "register_access.h"

namespace kv840::service {

LoadCommands::LoadCommands(RegisterWriter write) : m_write(std::move(write)) {}

void LoadCommands::execute(const mqtt::LoadCommandRequest& command, Done done) {
    mqtt::LoadCommandResult result;
    if (!params::isLoadChannel(command.channel)) {
        result.reason = "no channel " + std::to_string(command.channel);
        done(result);
        return;
    }
    result.reg = device::reg::loadOutput(command.channel);
    result.value = command.value;
    if (!params::isLoadValue(command.value)) {
        result.reason = "the power is 0.." + std::to_string(device::kLoadPowerMax) + " %";
        done(result);
        return;
    }
    m_write(command.device, static_cast<uint16_t>(*result.reg), command.value,
            [result, done = std::move(done)](int code, uint32_t deviceError) mutable {
                if (code == 0) {
                    result.outcome = mqtt::LoadOutcome::Written;
                } else {
                    result.outcome = mqtt::LoadOutcome::Failed;
                    result.reason = writeFailureText(code, deviceError);
                }
                done(result);
            });
}

std::string writeFailureText(int result, uint32_t deviceError) {
    switch (result) {
    case LUM_ERR_TIMEOUT:
        return "the device did not answer";
    case LUM_ERR_EXCEPTION:
        // Exception 3 is also what a device answers while its own control
        // holds the loads.
        return "the device refused the write (exception " + std::to_string(deviceError) +
               (deviceError == 3 ? "; is remote load control rS.A = 2 set?)" : ")");
    case LUM_ERR_CRC:
        return "the answer was damaged (CRC)";
    case LUM_ERR_ADDRESS:
        return "the answer came from another device";
    case LUM_ERR_ECHO:
        return "the device echoed another value";
    case LUM_ERR_IO:
        return "the link failed (no port open, or sending or reading failed)";
    case LUM_ERR_CLOSED:
        return "the device's link is closed";
    default:
        return "lum_io error " + std::to_string(result);
    }
}

} // namespace kv840::service
