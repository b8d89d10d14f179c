/*
 * Holds the checks the soak run and its tests share. The first group covers the values a simulator
 * with distinct registers holds, how a read's bytes and a poll-table snapshot compare with them,
 * and which channel events those values imply. The second covers a sample of this process's memory
 * and descriptors, plus a bound on how far they may grow. RowLedger keeps one Run of running sums
 * per logger run and turns run starts, stored rows and run ends into counts of expected, late and
 * lost rows. figures() can be read at any time and counts a run that is still open up to the time
 * it is given.
 */
#include "soak_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace kv840::soak {

// Register 4, for example, gives 1004, and the tests build their expected bytes and snapshots on
// that.
uint16_t distinctRegister(uint32_t reg) {
    switch (reg) {
    case 0:
        return 2;
    case 1:
        return 55;
    default:
        return static_cast<uint16_t>(1000 + reg);
    }
}

// The byte count must match exactly, so a read of 2 registers needs 4 bytes, and a short or long
// answer fails before any word is compared. Words are high byte first: the bytes 0x03 0xEC make
// 1004.
bool answerMatches(uint32_t first, uint32_t count, const uint8_t* data, int size) {
    if (size != static_cast<int>(2 * count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const auto word = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
        if (word != distinctRegister(first + i)) {
            return false;
        }
    }
    return true;
}

namespace {

// The int16_t cast follows the signed display; a value of 1000 + reg only turns negative once it
// passes 32767.
int32_t shownValueOf(const PollEntry& entry) {
    // Single registers are shown signed; the distinct values are all positive.
    return static_cast<int16_t>(distinctRegister(static_cast<uint32_t>(entry.reg)));
}

} // namespace

// Zero is accepted as an entry without a value. Any other value must be the one its own register
// holds, so two swapped entries count as two wrong ones.
int wrongShownValues(const PollTable& layout, const PollValues& values) {
    int wrong = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (values[i] != 0 && values[i] != shownValueOf(layout.entry(i))) {
            ++wrong;
        }
    }
    return wrong;
}

// Unlike wrongShownValues, an entry showing 0 fails here.
bool allValuesShown(const PollTable& layout, const PollValues& values) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (values[i] != shownValueOf(layout.entry(i))) {
            return false;
        }
    }
    return true;
}

// Channel n maps to mask bit 3n-2 for short circuit and 3n-1 for breakage, so channel 2 maps to
// bits 4 and 5. A channel whose use register shows less than 1 raises nothing.
uint32_t expectedChannelEvents(const PollTable& layout) {
    const int32_t faults = shownValueOf(layout.entry(poll::kFaults));
    uint32_t mask = 0;
    for (int n = 1; n <= 4; ++n) {
        if (shownValueOf(layout.entry(poll::channelUse(n))) < 1) {
            continue;
        }
        // Short circuit is tested first, so a channel with both fault bits set raises only short
        // circuit.
        if ((faults >> (n + 1) & 1) != 0) {
            mask |= 1u << (3 * n - 2);
        } else if ((faults >> (n + 5) & 1) != 0) {
            mask |= 1u << (3 * n - 1);
        }
    }
    return mask;
}

ResourceSample sampleResources() {
    ResourceSample sample;
    // Either field stays at -1 when its file or directory cannot be read, and withinBounds then
    // fails.
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            long kb = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
                sample.rssKb = kb;
                break;
            }
        }
        std::fclose(status);
    }
    if (DIR* dir = opendir("/proc/self/fd")) {
        int count = 0;
        while (const dirent* entry = readdir(dir)) {
            // Skipping names that start with '.' drops the . and .. entries.
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        closedir(dir);
        sample.fds = count - 1; // not the descriptor of the listing itself
    }
    return sample;
}

// Example: a base of 10000 kB with 1024 kB and 10 % slack allows up to 10000 + 1024 + 1000 = 12024
// kB. A base of 10 descriptors with a slack of 2 allows 12.
bool withinBounds(const ResourceSample& base, const ResourceSample& end, long rssSlackKb,
                  int rssSlackPercent, int fdSlack) {
    // A sample that could not be read fails the bound instead of passing it.
    if (base.rssKb < 0 || end.rssKb < 0 || base.fds < 0 || end.fds < 0) {
        return false;
    }
    const long rssLimit = base.rssKb + rssSlackKb + base.rssKb * rssSlackPercent / 100;
    return end.rssKb <= rssLimit && end.fds <= base.fds + fdSlack;
}

void RowLedger::runStarted(SteadyTime when) {
    Run run;
    run.start = when;
    run.lastStart = when;
    m_runs.push_back(run);
}

// Rounds the span to the nearest whole number of periods, with halves rounding up. With a 1000 ms
// period, 2400 ms gives (4800 + 1000) / 2000 = 2 and 2500 ms gives 3.
int64_t RowLedger::periodsIn(Duration span) const {
    return (2 * span + m_period) / (2 * m_period);
}

void RowLedger::rowStored(SteadyTime start, SteadyTime stored, Duration oversleep, bool ok) {
    // A row arriving with no open run opens one starting at that row, so rows seen before the
    // Active notice, or after Off, are still counted.
    if (m_runs.empty() || m_runs.back().ended) {
        runStarted(start);
    }
    Run& run = m_runs.back();
    // A failed row still marks its period: it is counted lost once, as failed.
    if (run.written + run.failed > 0) {
        const Duration gap = start - run.lastStart;
        run.gapSum += gap;
        run.longestGap = std::max(run.longestGap, gap);
        // A gap of up to 1.5 periods counts as on time.
        if (2 * gap > 3 * m_period) {
            // Due a period after the previous start, or when storing it ended;
            // later only by what the machine kept the logger waiting.
            const Duration due = std::max<Duration>(m_period, run.lastStoring) + oversleep;
            // Example with a 1000 ms period: the previous row was stored 1800 ms after its start
            // and the next starts 2900 ms after it. Due is 1800, the excess of 1100 is over 500,
            // so periodsIn(1100) = 1 row is lost. Had the next row started at 1805 instead, the
            // excess of 5 only makes it late.
            if (gap - due > m_period / 2) {
                run.missed += std::max<int64_t>(1, periodsIn(gap - due));
            } else {
                ++run.late;
            }
        }
    }
    ++(ok ? run.written : run.failed);
    run.lastStart = start;
    // Kept both for the next gap's due time and for the silent-end check in figures().
    run.lastStoring = stored - start;
}

void RowLedger::runEnded(SteadyTime when) {
    // A repeated Off, or Off with no run open, is ignored.
    if (m_runs.empty() || m_runs.back().ended) {
        return;
    }
    m_runs.back().ended = true;
    m_runs.back().end = when;
}

RowLedger::Figures RowLedger::figures(SteadyTime now) const {
    Figures f;
    Duration gapSum{0};
    int64_t gaps = 0;
    for (const Run& run : m_runs) {
        const SteadyTime end = run.ended ? run.end : now;
        ++f.runs;
        f.written += run.written;
        f.failed += run.failed;
        f.late += run.late;
        // Whole periods from the run's start, plus its first row: a run of 9600 ms at 1000 ms
        // expects 9 + 1 = 10 rows.
        f.expected += (end - run.start) / m_period + 1;
        f.lost += run.missed + run.failed;
        // A run with no row at all, or whose rows stopped well before it did.
        const Duration tail = end - run.lastStart - run.lastStoring;
        if (run.written + run.failed == 0) {
            // Example: an empty run from 10000 to 12500 ms loses 1 + 2 = 3 rows.
            f.lost += 1 + (end - run.start) / m_period;
        } else if (tail > 2 * m_period) {
            // The tail starts when the last row was stored. Example: last row at 6000 ms stored 3
            // ms later, run ended at 8700: the tail of 2697 ms rounds to 3 periods, so 2 rows are
            // lost.
            f.lost += periodsIn(tail) - 1;
        }
        gapSum += run.gapSum;
        // A run with r rows has r - 1 gaps; a run without rows adds none.
        gaps += std::max<int64_t>(0, run.written + run.failed - 1);
        f.longestGap = std::max(
            f.longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(run.longestGap));
    }
    // With no gap at all, meanGapMs stays 0.
    if (gaps > 0) {
        f.meanGapMs =
            std::chrono::duration<double, std::milli>(gapSum).count() / static_cast<double>(gaps);
    }
    return f;
}

} // namespace kv840::soak
