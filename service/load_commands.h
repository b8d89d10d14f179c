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

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kv840::service {

// `done` gets 0 when the device echoed the write, otherwise the lum_io code of
// the last attempt and, for LUM_ERR_EXCEPTION, the device's exception code
// (0 when the writer cannot tell it, and for any other result). Called once,
// from any thread.
using WriteDone = std::function<void(int result, uint32_t deviceError)>;
// Queues the write of `value` to holding register `reg` of the device named
// `device` and returns without waiting for it. A device it does not know is
// answered at once with LUM_ERR_CLOSED.
using RegisterWriter =
    std::function<void(const std::string& device, uint16_t reg, int32_t value, WriteDone done)>;

// The writes are handed to `write` from a thread of the executor's own, never
// from the broker connection's: the writer may wait (for a reload of the
// plant, say) while that reload waits for the broker connection to stop.
class LoadCommands final : public mqtt::LoadCommandExecutor {
public:
    explicit LoadCommands(RegisterWriter write);
    // Answers the commands not yet handed to the writer as failed and ends
    // the thread; writes already handed over answer through the writer.
    ~LoadCommands() override;
    LoadCommands(const LoadCommands&) = delete;
    LoadCommands& operator=(const LoadCommands&) = delete;

    // A command outside the rules is answered at once, on the caller's
    // thread; any other is queued for the writer.
    void execute(const mqtt::LoadCommandRequest& command, Done done) override;

private:
    struct Job {
        std::string device;
        uint16_t reg = 0;
        mqtt::LoadCommandResult meant; // register and value, for the answer
        Done done;
    };
    void run();

    RegisterWriter m_write;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;  // under m_mutex
    bool m_stopping = false; // under m_mutex
    std::thread m_thread;    // last: started once the members above exist
};

// Why a write failed, for the result message and the log: the lum_io code
// `result` (and the device's exception code with LUM_ERR_EXCEPTION) in words.
std::string writeFailureText(int result, uint32_t deviceError);

} // namespace kv840::service
