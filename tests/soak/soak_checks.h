// What a long run against the simulator checks, kept apart from the run so the
// checks themselves can be shown to catch what they look for.
//
// The simulator runs with distinct registers: every register from 2 on holds
// 1000 + its number, so a value that arrives for the wrong request differs
// from the one expected.
#pragma once

#include "poll_table.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kv840::soak {

using SteadyTime = std::chrono::steady_clock::time_point;

// The value register `reg` holds in a simulator with distinct registers:
// registers 0 and 1 keep the identification (2, 55), the rest 1000 + reg.
uint16_t distinctRegister(uint32_t reg);

// Whether `size` data bytes of a read of `count` registers from `first` are
// exactly those registers' distinct values (big-endian words).
bool answerMatches(uint32_t first, uint32_t count, const uint8_t* data, int size);

// Entries of a poll table snapshot that show neither their register's own
// value nor 0 (unread, failed too often or zeroed by a link loss).
int wrongShownValues(const PollTable& layout, const PollValues& values);
// Whether every entry shows its register's own value.
bool allValuesShown(const PollTable& layout, const PollValues& values);

// The channel events the display must have raised while every value is
// shown: per channel in use (use register >= 1), a set fault bit of the
// faults word raises short circuit (bit n+1) before breakage (bit n+5).
uint32_t expectedChannelEvents(const PollTable& layout);

struct ResourceSample {
    long rssKb = -1; // VmRSS of /proc/self/status
    int fds = -1;    // entries of /proc/self/fd
};
ResourceSample sampleResources();

// Whether `end` stays within the allowance over `base`: memory grows by at
// most `rssSlackKb` plus `rssSlackPercent` of the base, descriptors by at
// most `fdSlack`.
bool withinBounds(const ResourceSample& base, const ResourceSample& end, long rssSlackKb,
                  int rssSlackPercent, int fdSlack);

// Rows of the database logger, checked against the rule it follows: a row at
// the start of each run, then the next as soon as the period has passed since
// the start of the previous one, or as soon as that one is stored when
// storing took longer. A row may start later than that only by as much as the
// logger's thread was kept from running (its oversleep); beyond that, and
// beyond half a period, every whole period missed counts as a lost row, as
// does a failed row and a run that ends two periods after its last row.
class RowLedger {
public:
    using Duration = std::chrono::steady_clock::duration;

    explicit RowLedger(std::chrono::milliseconds period) : m_period(period) {}

    void runStarted(SteadyTime when);
    // A row that began at `start` (its values taken) and was stored, or failed,
    // at `stored`; `oversleep` is how much longer than asked the logger's
    // waits took since the previous row.
    void rowStored(SteadyTime start, SteadyTime stored, Duration oversleep, bool ok);
    void runEnded(SteadyTime when);

    struct Figures {
        int runs = 0;
        int64_t written = 0;
        int64_t failed = 0;     // rows not stored
        int64_t expected = 0;   // whole periods of every run, plus its first row
        int64_t late = 0;       // rows over half a period late, for slow storage or a busy machine
        int64_t lost = 0;       // missed periods, failed rows included
        double meanGapMs = 0.0; // between the starts of rows of the same run
        std::chrono::milliseconds longestGap{0};
    };
    // With `now`, a run still going counts up to `now`.
    Figures figures(SteadyTime now) const;

private:
    // Running sums only: the ledger must not grow with the run it watches.
    struct Run {
        SteadyTime start;
        SteadyTime end;
        bool ended = false;
        int64_t written = 0;
        int64_t failed = 0;
        int64_t late = 0;
        int64_t missed = 0; // periods missed between rows
        SteadyTime lastStart;
        Duration lastStoring{0};
        Duration gapSum{0};
        Duration longestGap{0};
    };
    int64_t periodsIn(Duration span) const; // rounded

    std::chrono::milliseconds m_period;
    std::vector<Run> m_runs;
};

} // namespace kv840::soak
