// Parameter files ("*.kv840"): one profile-file section "KV840config" with one
// key per parameter, the register number, holding the raw register value.
#pragma once

#include "clock.h"
#include "param_cell.h"

#include <QString>
#include <QStringList>
#include <array>
#include <limits>
#include <optional>

namespace kv840::params {

inline constexpr char kParamFileSection[] = "KV840config";
inline constexpr char kParamFileSuffix[] = "kv840";

// The name a new file is offered under: "%.4d%.2d%.2d" of the date.
QString proposedFileName(const LocalDateTime& today);

// The parameter keys of one file, read by the profile rules (names without
// regard to case, blanks ignored, a key with an empty value counts as absent)
// and held to what a file may carry into the device: every parameter key's
// value is a whole number, a key given twice says the same both times, and
// the file names at least one parameter.
class ParamFileContents {
public:
    // False, with faults(), when the file is missing, cannot be read, is no
    // regular file or too large, or its keys are refused as above. A refused
    // file is never to be applied; the keys that passed stay readable only so
    // that a caller can report every fault of the file at once. Reading is
    // linear in the file's size.
    bool read(const QString& path);
    // One line per fault, "key 32: ..." where a key is at fault.
    const QStringList& faults() const { return m_faults; }
    // The faults, one a line, at most `maxLines` of them and a line saying
    // how many more there are.
    QString error(int maxLines = std::numeric_limits<int>::max()) const;

    // The value text of a register's key; nullopt when the key is absent.
    std::optional<QString> text(int reg) const;
    // The number the key holds; nullopt when the key is absent.
    std::optional<int32_t> raw(int reg) const;
    int keyCount() const;

    // The number a value text holds: blanks around it, an optional sign and
    // decimal digits (any number of leading zeros) and nothing else, inside
    // 32 bits; nullopt for anything else. The whole text is read, so what is
    // checked and what is written are the same number.
    static std::optional<int32_t> parseNumber(QStringView text);

private:
    std::array<std::optional<QString>, kParamCount> m_texts{};
    std::array<int32_t, kParamCount> m_raw{};
    QStringList m_faults;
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
