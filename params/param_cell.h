// One device parameter as the parameters grid holds it (the grid cell without
// its painting): value, factory default, range, the changed mark, the rule
// that accepts or refuses an edit, and the texts the grid shows for it.
#pragma once

#include "param_map.h"
#include "text_source.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kv840::params {

// Shows the range message of a refused edit: modal, on top of all windows,
// titled with the program's name, no icon, OK only. Returns when it is closed.
class RangeMessageSink {
public:
    virtual ~RangeMessageSink() = default;
    virtual void showRangeMessage(const QString& text) = 0;
};

enum class CommitResult {
    Unchanged, // the text shown was committed again: accepted, nothing changes
    Stored,    // in range: stored and marked changed; the editor closes
    Rejected,  // out of range: the message was shown, the value kept; the editor stays open
    Dropped,   // out of range while this cell's message is up: editor closes, value kept
};

class ParamCell {
public:
    // A cell showing the factory default, unmarked; enabled when the map row is
    // editable. `firmware` is the working firmware version (the uEr row's range).
    ParamCell(const DeviceParamDef& def, int firmware, QString name, QString description);

    const DeviceParamDef& def() const { return *m_def; }
    int32_t address() const { return m_nAddress; }
    int32_t minimum() const { return m_nMin; }
    int32_t maximum() const { return m_nMax; }
    bool enabled() const { return m_enabled; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }

    const ParamValue& value() const { return m_value; }
    const ParamValue& factoryDefault() const { return m_default; }
    // Stores a value as the grid would; the changed mark is left alone.
    void setValue(const ParamValue& value) { m_value = value; }

    bool IsChanged() const { return m_bChanged != 0; }
    void setChanged(bool changed) { m_bChanged = changed ? 1 : 0; }
    // A range message of this cell is on screen.
    bool inMessage() const { return m_bInMessage != 0; }

    // The register value of the shown value (an integer as it is, a float
    // through ToRaw); false for a value of any other type.
    bool raw(int32_t& out) const { return rawOf(*m_def, m_value, out); }
    // Shows a register value: an integer row takes it as it is, a Hundredths row
    // as raw / 100.
    void setRaw(int32_t raw) { m_value = ToShown(*m_def, raw); }
    // The shown value lies in the cell's range (false for any other type).
    bool valueInRange() const;
    // The grid's own mark: the value differs from the factory default.
    bool differsFromDefault() const { return m_value != m_default; }
    // Takes back the factory default; the changed mark stays as it is.
    void resetToFactory() { m_value = m_default; }

    // The value column's text: "%d", "%.2f", or "***err***" for any other type.
    QString FormatValue() const;

    // An edit ends with `text`. The text shown accepts unchanged. Otherwise the
    // text is parsed like atol (integer rows) or atof (Hundredths rows, rounded
    // to single precision) and checked against the range; a refusal shows the
    // range message through `sink` and keeps the value. A second commit arriving
    // while that message is up is dropped without a second message.
    CommitResult commitEdit(const QString& text, const TextSource& texts, RangeMessageSink& sink);

    // The range message (row::kIntegerRange or kHundredthsRange) filled with the range.
    QString rangeMessage(const TextSource& texts) const;
    // The description area's second line: row::kIntegerRangeLine or
    // kHundredthsRangeLine filled with the range and the factory default;
    // empty for a value of any other type.
    QString rangeLine(const TextSource& texts) const;

private:
    const DeviceParamDef* m_def;
    QString m_name;
    QString m_description;
    ParamValue m_value;
    ParamValue m_default;
    bool m_enabled;
    int32_t m_nAddress;
    int32_t m_nMin;
    int32_t m_nMax;
    uint8_t m_bInMessage = 0;
    uint8_t m_bChanged = 0;
};

using ParamCells = std::vector<ParamCell>;

// The grid's contents for a working firmware version: one cell per map row, in
// grid order, named in the current language of `texts`.
ParamCells buildCells(int firmware, const TextSource& texts);
// Index of the cell of `reg`, or -1.
int cellIndex(const ParamCells& cells, int reg);
bool anyChanged(const ParamCells& cells);
// Every cell takes back its factory default; no mark changes.
void resetToFactory(ParamCells& cells);

// The C library's atof on a text, independent of the locale: leading blanks,
// a sign, digits with one '.', an exponent; no number gives 0.
double parseLikeAtof(QStringView text);

} // namespace kv840::params
