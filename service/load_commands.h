// The broker's load commands carried out on the plant's devices, by the rules
// of the load window and kv840ctl (params::isLoadChannel, isLoadValue, the
// load output registers): a command outside them is refused and nothing is
// written; one inside them becomes one register write, queued on the
// device's poller so that it takes its turn on the bus with the polls.
//
// Whether the device lets the link drive its loads (rS.A) is left to the
// device: it refuses the write with an exception answer, which the result
// names.
#pragma once

#include "load_command.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kv840::service {

// `done` gets 0 when the device echoed the write, otherwise the lum_io code of
// the last attempt and, for LUM_ERR_EXCEPTION, the device's exception code
// (else 0). Called once, from any thread.
using WriteDone = std::function<void(int result, uint32_t deviceError)>;
// Queues the write of `value` to holding register `reg` of the device named
// `device` and returns without waiting for it. A device it does not know is
// answered at once with LUM_ERR_CLOSED.
using RegisterWriter =
    std::function<void(const std::string& device, uint16_t reg, int32_t value, WriteDone done)>;

class LoadCommands final : public mqtt::LoadCommandExecutor {
public:
    explicit LoadCommands(RegisterWriter write);

    void execute(const mqtt::LoadCommandRequest& command, Done done) override;

private:
    RegisterWriter m_write;
};

// Why a write failed, for the result message and the log: the lum_io code
// `result` (and the device's exception code with LUM_ERR_EXCEPTION) in words.
std::string writeFailureText(int result, uint32_t deviceError);

} // namespace kv840::service
