#include "poll_loop.h"

namespace kv840 {

PollLoop::PollLoop(PollTable& table, PollStatus& status, ModbusReader& reader, Clock& clock)
    : table_(table), status_(status), reader_(reader), clock_(clock) {}

void PollLoop::reset(const PollConfig& config) {
    config_ = config;
    start_ = clock_.tickMs();
    registers_ = 0;
    mask_ = 7;
    pass_ = 0;
    status_.linkResult.store(kLinkFailed);
    buffer_.fill(0);
}

void PollLoop::updateRate() {
    const uint32_t now = clock_.tickMs();
    const uint32_t elapsed = now - start_;
    if (elapsed < kRateWindowMs) {
        return;
    }
    float rate = 0.0f;
    if (registers_ > 0) {
        const uint32_t msPerRegister = elapsed / registers_;
        // More than one register per millisecond leaves the integer quotient at
        // 0; the exact rate is the only sensible figure then.
        rate = msPerRegister > 0
                   ? 1000.0f / static_cast<float>(msPerRegister)
                   : static_cast<float>(registers_) * 1000.0f / static_cast<float>(elapsed);
    }
    status_.pollRate.store(rate);
    start_ = now;
    registers_ = 0;
}

void PollLoop::readEntry(PollEntry& entry) {
    updateRate();
    const int result =
        reader_.read03(config_.deviceAddress, static_cast<uint32_t>(entry.reg),
                       static_cast<uint32_t>(entry.count), buffer_.data(), kReadBufferSize);
    if (result > 0) {
        entry.failures.store(0);
        entry.value.store(decodeRegisters(entry.count, buffer_.data()));
        registers_ += static_cast<uint32_t>(entry.count);
        status_.linkResult.store(kLinkOk);
        return;
    }
    const int32_t failures = entry.failures.load();
    if (failures < config_.retries) {
        entry.failures.store(failures + 1);
    } else {
        entry.value.store(0);
    }
    status_.linkResult.store(kLinkFailed);
    clock_.sleepMs(kFailurePauseMs);
}

bool PollLoop::runPass(const WorkerSlot* slot) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        PollEntry& entry = table_.entry(i);
        if ((entry.cls & mask_) == 0) {
            continue;
        }
        if (slot != nullptr && slot->stopRequested()) {
            return false;
        }
        readEntry(entry);
    }
    if (pass_ == 0) {
        mask_ |= kTwoOfThree;
        pass_ = 1;
    } else if (pass_ == 1) {
        mask_ |= kOneOfThree;
        pass_ = 2;
    } else {
        mask_ = kEveryPass;
        pass_ = 0;
    }
    return true;
}

void PollLoop::run(WorkerSlot& slot, const PollConfig& config) {
    reset(config);
    while (!slot.stopRequested()) {
        slot.setRunning(1);
        if (!runPass(&slot)) {
            break;
        }
    }
}

} // namespace kv840
