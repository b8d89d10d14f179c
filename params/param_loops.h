// Read all, write all: the parameters window's device loops over the grid's
// cells, as plain functions so that they run on the window's worker thread and
// in kv840ctl alike. A request that fails on every attempt is put to the user
// as a three-way question through the host.
#pragma once

#include "param_cell.h"
#include "register_access.h"
#include "text_source.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace kv840::params {

enum class FailureAnswer { Cancel, TryAgain, Continue };

// What the loops ask of whoever runs them. Every call comes from the loop's
// thread.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    // Cancel, Try Again or Continue after a request failed on every attempt;
    // blocks until answered. `text` is row::kReadFailed or kWriteFailed filled
    // with the register and the cell's name, then the reason of the last
    // attempt (ioErrorText); `caption` is the warning caption.
    virtual FailureAnswer askFailure(const QString& text, const QString& caption) = 0;
    // Cell `index` took a new value or mark.
    virtual void cellUpdated(std::size_t index, const ParamCell& cell) {
        static_cast<void>(index);
        static_cast<void>(cell);
    }
    // True when the loop must end before the next cell (its window is closing).
    virtual bool stopRequested() { return false; }
};

struct LoopResult {
    bool cancelled = false; // ended by Cancel or a stop request
    int stoppedAt = -1;     // register of the cell the loop ended at, when cancelled
    int done = 0;           // registers read or written
    int lastFailure = 0;    // lum_io code of the latest request that failed every attempt; 0: none
    std::vector<int> skippedAfterFailure; // registers the user passed over with Continue
    std::vector<std::size_t> outOfRange;  // write: cells not sent, their value is outside the range
};

// Reads every cell's register in grid order, disabled cells included. A value
// read is shown and unmarks the cell; after a failure Try Again reads the same
// register again, Continue unmarks the cell and keeps its value, Cancel ends.
LoopResult ReadAllParams(ParamCells& cells, RegisterAccess& io, const LinkSettings& link,
                         const TextSource& texts, LoopHost& host);

// Writes the enabled cells in grid order; with `onlyChanged` only the marked
// ones. A value outside the cell's range is never sent: the cell is listed in
// outOfRange and stays marked. A write that succeeds unmarks its cell; after a
// failure Try Again writes again, Continue goes on (the cell stays marked),
// Cancel ends.
LoopResult WriteAllParams(ParamCells& cells, bool onlyChanged, RegisterAccess& io,
                          const LinkSettings& link, const TextSource& texts, LoopHost& host);

// The text naming a cell the write loop did not send: row::kWriteFailed with the
// register and the name, then the range message.
QString outOfRangeText(const ParamCell& cell, const TextSource& texts);

} // namespace kv840::params
