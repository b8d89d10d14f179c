// Parameter files ("*.kv840"): one profile-file section "KV840config" with one
// key per parameter, the register number, holding the raw register value.
#pragma once

#include "clock.h"
#include "param_cell.h"

#include <QString>
#include <array>
#include <optional>

namespace kv840::params {

inline constexpr char kParamFileSection[] = "KV840config";
inline constexpr char kParamFileSuffix[] = "kv840";

// The name a new file is offered under: "%.4d%.2d%.2d" of the date.
QString proposedFileName(const LocalDateTime& today);

// The parameter keys of one file, read by the profile rules: names without
// regard to case, blanks ignored, a key with an empty value counts as absent.
class ParamFileContents {
public:
    // False, with error(), when the file is missing or cannot be read; the
    // contents are then empty.
    bool read(const QString& path);
    const QString& error() const { return m_error; }

    // The value text of a register's key; nullopt when the key is absent.
    std::optional<QString> text(int reg) const;
    // The value read like atol ("12abc" is 12, no digits 0); nullopt when absent.
    std::optional<int32_t> raw(int reg) const;
    // Whether the text is a plain decimal number (blanks, an optional sign,
    // digits and nothing else) that fits 32 bits.
    static bool isPlainNumber(const QString& text);
    int keyCount() const;

private:
    std::array<std::optional<QString>, kParamCount> m_texts{};
    QString m_error;
};

// Loads the file's keys into the cells, disabled cells included. A key whose
// value differs from the cell's marks the cell changed; a key equal to it
// unmarks it; a cell without a key keeps its value and its mark. Returns the
// number of keys taken.
int applyParamFile(const ParamFileContents& file, ParamCells& cells);

// Writes every cell's raw value (cells of any other value type are skipped)
// into the section of `path`, keeping the file's other sections and keys. The
// file is written whole, through a temporary file, so a failure leaves the old
// file as it was. On success the cells written are unmarked; on failure
// nothing changes and `error` says why.
bool SaveParamFile(const QString& path, ParamCells& cells, QString* error = nullptr);

} // namespace kv840::params
