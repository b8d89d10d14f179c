// Any bytes as a parameter file ("*.kv840") loaded into the grid's cells, then
// the write loop against a device that takes everything: nothing may crash,
// and no value outside its cell's range may ever be sent. A file the reader
// refuses must say why.
//
// Input: the working firmware version (two bytes, little endian), a flag byte
// (bit 0: write only the changed cells), then the file.
#include "fuzz_support.h"
#include "language.h"
#include "language_texts.h"
#include "param_cell.h"
#include "param_file.h"
#include "param_loops.h"
#include "param_map.h"
#include "register_access.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

using kv840::fuzz::require;
using kv840::fuzz::scratchFile;
using namespace kv840::params;

class AcceptingDevice final : public RegisterAccess {
public:
    int read03(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) override { return -1; }
    int write06(uint32_t, uint32_t reg, int value) override {
        writes.emplace_back(static_cast<int>(reg), value);
        return 1;
    }
    std::vector<std::pair<int, int>> writes;
};

class NoQuestions final : public LoopHost {
public:
    FailureAnswer askFailure(const QString&, const QString&) override {
        // Every write succeeds, so there is never a failure to ask about.
        require(false);
        return FailureAnswer::Cancel;
    }
};

const kv840::TextSource& texts() {
    static CLanguage table;
    static const kv840::LanguageTexts source(table);
    return source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int firmware = static_cast<int16_t>(data[0] | (data[1] << 8));
    const bool onlyChanged = (data[2] & 1) != 0;
    const QString workPath = scratchFile(QStringLiteral("fuzz.kv840"));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 3),
                           static_cast<qsizetype>(size - 3));
    {
        QFile out(workPath);
        require(out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                out.write(bytes) == bytes.size());
    }

    ParamFileContents contents;
    if (!contents.read(workPath)) {
        // A refused file is never applied; it only has to say why.
        require(!contents.faults().isEmpty());
        return 0;
    }
    require(contents.keyCount() > 0);
    ParamCells cells = buildCells(firmware, texts());
    require(applyParamFile(contents, cells) == contents.keyCount());

    for (const ParamCell& cell : cells) {
        const std::optional<int32_t> raw = contents.raw(cell.address());
        int32_t shown = 0;
        if (raw && cell.def().kind == ParamKind::Integer) {
            require(cell.raw(shown) && shown == *raw);
        }
    }

    std::vector<bool> markedBefore;
    for (const ParamCell& cell : cells) {
        markedBefore.push_back(cell.IsChanged());
    }
    AcceptingDevice device;
    NoQuestions host;
    const LoopResult result =
        WriteAllParams(cells, onlyChanged, device, LinkSettings{}, texts(), host);
    require(!result.cancelled);

    std::set<int> written;
    for (const auto& [reg, value] : device.writes) {
        const int index = cellIndex(cells, reg);
        require(index >= 0 && written.insert(reg).second);
        const ParamCell& cell = cells[static_cast<std::size_t>(index)];
        require(cell.enabled());
        require(value >= minRaw(cell.def(), firmware) && value <= maxRaw(cell.def(), firmware));
        require(InRange(cell.def(), value, firmware));
        require(!cell.IsChanged());
    }
    const std::set<std::size_t> refused(result.outOfRange.begin(), result.outOfRange.end());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const ParamCell& cell = cells[i];
        const bool due = cell.enabled() && (!onlyChanged || markedBefore[i]);
        const bool sent = written.count(cell.address()) != 0;
        if (refused.count(i) != 0) {
            // Not sent, and its mark left as it was.
            require(due && !cell.valueInRange() && !sent && cell.IsChanged() == markedBefore[i]);
        } else {
            require(sent == due);
        }
    }
    return 0;
}
