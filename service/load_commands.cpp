/*
 * Carries out the broker's load commands as register writes. execute checks the channel and the
 * power on the caller's thread and answers a refused command at once; an accepted one is queued.
 * One worker thread hands the queued jobs to the RegisterWriter one at a time, with the mutex
 * released while it does. The writer's callback turns the lum_io code into the answer, using
 * writeFailureText for failures. The destructor answers whatever is still queued as failed, after
 * the worker has ended.
 */
#include "load_commands.h"

#include "device_map.h"
#include "lum_io.h"
#include "register_access.h"

namespace kv840::service {

// m_thread is declared last, so the worker starts only once m_write, the mutex, the queue and
// m_stopping exist.
LoadCommands::LoadCommands(RegisterWriter write)
    : m_write(std::move(write)), m_thread(&LoadCommands::run, this) {}

LoadCommands::~LoadCommands() {
    // Queued jobs are taken out under the lock and answered only after the join, so no done
    // callback runs while m_mutex is held.
    std::deque<Job> left;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        left.swap(m_jobs);
    }
    m_wake.notify_all();
    // If the worker is inside m_write, the join waits for that call to return; the worker then
    // leaves at its next check of m_stopping.
    m_thread.join();
    for (Job& job : left) {
        job.meant.outcome = mqtt::LoadOutcome::Failed;
        job.meant.reason = "the service is stopping";
        job.done(job.meant);
    }
}

void LoadCommands::execute(const mqtt::LoadCommandRequest& command, Done done) {
    mqtt::LoadCommandResult result;
    // A refused command gets a default result plus a reason: with a bad channel no register is
    // set; with a bad power the register and value are already filled in.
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
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(
            {command.device, static_cast<uint16_t>(*result.reg), result, std::move(done)});
    }
    m_wake.notify_all();
}

void LoadCommands::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // A stop wins over queued jobs: those left are not written but answered as failed by the
        // destructor.
        if (m_stopping) {
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The lock is released across m_write, so execute can keep queueing while the writer
        // waits.
        lock.unlock();
        // The callback captures copies of the result and done but no pointer to the executor, so
        // it may run later on any thread.
        m_write(job.device, job.reg, *job.meant.value,
                [meant = job.meant, done = std::move(job.done)](int code,
                                                                uint32_t deviceError) mutable {
                    if (code == 0) {
                        meant.outcome = mqtt::LoadOutcome::Written;
                    } else {
                        meant.outcome = mqtt::LoadOutcome::Failed;
                        meant.reason = writeFailureText(code, deviceError);
                    }
                    done(meant);
                });
        lock.lock();
    }
}

std::string writeFailureText(int result, uint32_t deviceError) {
    switch (result) {
    case LUM_ERR_TIMEOUT:
        return "the device did not answer";
    case LUM_ERR_EXCEPTION:
        // Exception 3 is also what a device answers while its own control
        // holds the loads; a writer that cannot tell the code gives 0.
        if (deviceError == 0) {
            return "the device refused the write (an exception answer; is remote load control "
                   "rS.A = 2 set?)";
        }
        // Example: exception 3 gets the rS.A hint appended; exception 2 gives only "(exception
        // 2)".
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
