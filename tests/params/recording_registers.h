// Register access for the params tests: passes requests on to lum_io and
// records them, and can be told to fail some of them.
#pragma once

#include "register_access.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kv840::test {

// Passes requests on to lum_io and records them. failReads/failWrites make the
// next n requests of a register fail without reaching the device.
class RecordingRegisters final : public params::RegisterAccess {
public:
    int read03(uint32_t address, uint32_t reg, uint32_t count, uint8_t* buffer,
               uint32_t size) override;
    int write06(uint32_t address, uint32_t reg, int value) override;
    uint32_t deviceError() override;

    std::vector<int> readRegisters() const;
    std::vector<std::pair<int, int>> writes() const; // register, value
    int readsOf(int reg) const;
    int writeAttemptsOf(int reg) const;
    void failReads(int reg, int times);
    void failWrites(int reg, int times);
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_reads;
    std::vector<std::pair<int, int>> m_writes;
    std::map<int, int> m_writeAttempts;
    std::map<int, int> m_failReads;
    std::map<int, int> m_failWrites;
};

} // namespace kv840::test
