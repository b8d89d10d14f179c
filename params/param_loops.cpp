#include "param_loops.h"

#include "io_error_text.h"
#include "lum_io.h"
#include "row_format.h"
#include "text_rows.h"

namespace kv840::params {
namespace {

QString failureText(int textRow, const ParamCell& cell, const TextSource& texts) {
    return fillRow(texts.text(textRow), {cell.address(), cell.name()});
}

// The question after a failed request: which cell, then why.
QString failureQuestion(int textRow, const ParamCell& cell, const TextSource& texts, int result,
                        uint32_t deviceError) {
    return failureText(textRow, cell, texts) + QStringLiteral("\r\n") +
           ioErrorText(texts, result, deviceError);
}

enum class Step { Done, Skipped, Stopped };

// Runs `request` (0 or a lum_io code) for one cell until it succeeds, the user
// passes the cell over (Continue) or the loop is to end (Cancel, a stop
// request). `failureRow` is the question's row of the text table.
template <typename Request>
Step requestCell(const ParamCell& cell, int failureRow, RegisterAccess& io, const TextSource& texts,
                 LoopHost& host, LoopResult& result, Request request) {
    for (;;) {
        if (host.stopRequested()) {
            break;
        }
        const int outcome = request();
        if (outcome == 0) {
            ++result.done;
            return Step::Done;
        }
        result.lastFailure = outcome;
        // Taken at once: the poller's next request may replace it.
        const uint32_t deviceError = outcome == LUM_ERR_EXCEPTION ? io.deviceError() : 0;
        const FailureAnswer answer =
            host.askFailure(failureQuestion(failureRow, cell, texts, outcome, deviceError),
                            texts.text(row::kWarningCaption));
        if (answer == FailureAnswer::Continue) {
            result.skippedAfterFailure.push_back(cell.address());
            return Step::Skipped;
        }
        if (answer == FailureAnswer::Cancel) {
            break;
        }
    }
    result.cancelled = true;
    result.stoppedAt = cell.address();
    return Step::Stopped;
}

} // namespace

LoopResult ReadAllParams(ParamCells& cells, RegisterAccess& io, const LinkSettings& link,
                         const TextSource& texts, LoopHost& host) {
    LoopResult result;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        ParamCell& cell = cells[i];
        int32_t value = 0;
        const Step step = requestCell(cell, row::kReadFailed, io, texts, host, result, [&] {
            return ReadParamRegister(io, link, cell.address(), value);
        });
        if (step == Step::Stopped) {
            return result;
        }
        // A value read is shown; a cell passed over keeps its value. Either way
        // the user has seen what the device holds, as far as it can be known.
        if (step == Step::Done) {
            cell.setRaw(value);
        }
        cell.setChanged(false);
        host.cellUpdated(i, cell);
    }
    return result;
}

LoopResult WriteAllParams(ParamCells& cells, bool onlyChanged, RegisterAccess& io,
                          const LinkSettings& link, const TextSource& texts, LoopHost& host) {
    LoopResult result;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        ParamCell& cell = cells[i];
        if (!cell.enabled() || (onlyChanged && !cell.IsChanged())) {
            continue;
        }
        int32_t raw = 0;
        if (!cell.raw(raw)) {
            continue;
        }
        // A file can bring values the device would refuse or, worse, take.
        if (!cell.valueInRange()) {
            result.outOfRange.push_back(i);
            continue;
        }
        const Step step = requestCell(cell, row::kWriteFailed, io, texts, host, result, [&] {
            return WriteParamRegister(io, link, cell.address(), raw);
        });
        if (step == Step::Stopped) {
            return result;
        }
        if (step == Step::Done) {
            cell.setChanged(false);
            host.cellUpdated(i, cell);
        }
    }
    return result;
}

QString outOfRangeText(const ParamCell& cell, const TextSource& texts) {
    return failureText(row::kWriteFailed, cell, texts) + QStringLiteral("\r\n") +
           cell.rangeMessage(texts);
}

} // namespace kv840::params
