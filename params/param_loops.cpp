#include "param_loops.h"

#include "param_rows.h"
#include "row_format.h"

namespace kv840::params {
namespace {

QString failureText(int textRow, const ParamCell& cell, const TextSource& texts) {
    return fillRow(texts.text(textRow), {cell.address(), cell.name()});
}

} // namespace

LoopResult ReadAllParams(ParamCells& cells, RegisterAccess& io, const LinkSettings& link,
                         const TextSource& texts, LoopHost& host) {
    LoopResult result;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        ParamCell& cell = cells[i];
        for (;;) {
            if (host.stopRequested()) {
                result.cancelled = true;
                result.stoppedAt = cell.address();
                return result;
            }
            int32_t value = 0;
            if (ReadParamRegister(io, link, cell.address(), value) == 0) {
                cell.setRaw(value);
                cell.setChanged(false);
                ++result.done;
                host.cellUpdated(i, cell);
                break;
            }
            const FailureAnswer answer = host.askFailure(failureText(row::kReadFailed, cell, texts),
                                                         texts.text(row::kWarningCaption));
            if (answer == FailureAnswer::TryAgain) {
                continue;
            }
            if (answer == FailureAnswer::Cancel) {
                result.cancelled = true;
                result.stoppedAt = cell.address();
                return result;
            }
            cell.setChanged(false);
            result.skippedAfterFailure.push_back(cell.address());
            host.cellUpdated(i, cell);
            break;
        }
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
        for (;;) {
            if (host.stopRequested()) {
                result.cancelled = true;
                result.stoppedAt = cell.address();
                return result;
            }
            if (WriteParamRegister(io, link, cell.address(), raw) == 0) {
                cell.setChanged(false);
                ++result.done;
                host.cellUpdated(i, cell);
                break;
            }
            const FailureAnswer answer = host.askFailure(
                failureText(row::kWriteFailed, cell, texts), texts.text(row::kWarningCaption));
            if (answer == FailureAnswer::TryAgain) {
                continue;
            }
            if (answer == FailureAnswer::Cancel) {
                result.cancelled = true;
                result.stoppedAt = cell.address();
                return result;
            }
            result.skippedAfterFailure.push_back(cell.address());
            break;
        }
    }
    return result;
}

QString outOfRangeText(const ParamCell& cell, const TextSource& texts) {
    return failureText(row::kWriteFailed, cell, texts) + QStringLiteral("\r\n") +
           cell.rangeMessage(texts);
}

} // namespace kv840::params
