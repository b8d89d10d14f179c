/*
 * Implements the parameter grid's cell, which holds a value, a range and a changed mark, plus
 * helpers over a vector of cells. The value is a variant of int32_t or float. Integer rows compare
 * it with the raw bounds directly, while float rows go through hundredthsInRange, and their range
 * texts divide the raw bounds by 100. commitEdit sets the changed mark on a stored edit, while
 * resetToFactory and setValue leave the mark alone. parseLikeAtof supplies a locale-independent
 * atof for float edits.
 */
#include "param_cell.h"

#include "profile_file.h"
#include "row_format.h"
#include "text_rows.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace kv840::params {

// m_default is copied from m_value, so both start as Default's result for this firmware. The
// bounds also depend on the firmware.
ParamCell::ParamCell(const DeviceParamDef& def, int firmware, QString name, QString description)
    : m_def(&def), m_name(std::move(name)), m_description(std::move(description)),
      m_value(Default(def, firmware)), m_default(m_value), m_enabled(def.editable),
      m_nAddress(def.reg), m_nMin(minRaw(def, firmware)), m_nMax(maxRaw(def, firmware)) {}

bool ParamCell::valueInRange() const {
    if (const auto* i = std::get_if<int32_t>(&m_value)) {
        return *i >= m_nMin && *i <= m_nMax;
    }
    if (const auto* f = std::get_if<float>(&m_value)) {
        // m_nMin and m_nMax are raw register bounds, so a shown float is checked through
        // hundredthsInRange rather than compared directly.
        return hundredthsInRange(static_cast<double>(*f), m_nMin, m_nMax);
    }
    return false;
}

QString ParamCell::FormatValue() const {
    if (const auto* i = std::get_if<int32_t>(&m_value)) {
        return QString::asprintf("%d", *i);
    }
    if (const auto* f = std::get_if<float>(&m_value)) {
        return QString::asprintf("%.2f", static_cast<double>(*f));
    }
    return QStringLiteral("***err***");
}

CommitResult ParamCell::commitEdit(const QString& text, const TextSource& texts,
                                   RangeMessageSink& sink) {
    // Compared with the formatted text. A cell holding 1.5f shows "1.50", so committing "1.50"
    // returns Unchanged, while "1.5" is parsed, stored and marked changed even though the value is
    // equal.
    if (text == FormatValue()) {
        return CommitResult::Unchanged;
    }
    ParamValue parsed;
    bool inRange = false;
    if (m_def->kind == ParamKind::Hundredths) {
        // Narrowed to float before the range check, so the check sees exactly the value that will
        // be stored.
        const auto value = static_cast<float>(parseLikeAtof(text));
        parsed = value;
        inRange = hundredthsInRange(static_cast<double>(value), m_nMin, m_nMax);
    } else {
        const int32_t value = kv840::ProfileFile::parseInt(text);
        parsed = value;
        inRange = value >= m_nMin && value <= m_nMax;
    }
    if (!inRange) {
        // m_bInMessage is 1 only while the modal sink call runs. A commit reaching this cell from
        // within that message is dropped instead of stacking a second message.
        if (m_bInMessage != 0) {
            return CommitResult::Dropped;
        }
        m_bInMessage = 1;
        sink.showRangeMessage(rangeMessage(texts));
        m_bInMessage = 0;
        return CommitResult::Rejected;
    }
    // The mark and the value change only for an in-range value; a refusal leaves both as they
    // were.
    m_bChanged = 1;
    m_value = parsed;
    return CommitResult::Stored;
}

QString ParamCell::rangeMessage(const TextSource& texts) const {
    if (m_def->kind == ParamKind::Hundredths) {
        // Raw bounds of 150 and 2500 appear in the text as 1.5 and 25.
        return fillRow(texts.text(row::kHundredthsRange), {m_nMin / 100.0, m_nMax / 100.0});
    }
    return fillRow(texts.text(row::kIntegerRange), {m_nMin, m_nMax});
}

QString ParamCell::rangeLine(const TextSource& texts) const {
    // The row is chosen by the default's variant type, not by def kind.
    if (const auto* i = std::get_if<int32_t>(&m_default)) {
        return fillRow(texts.text(row::kIntegerRangeLine), {m_nMin, m_nMax, *i});
    }
    if (const auto* f = std::get_if<float>(&m_default)) {
        return fillRow(texts.text(row::kHundredthsRangeLine),
                       {m_nMin / 100.0, m_nMax / 100.0, static_cast<double>(*f)});
    }
    return {};
}

ParamCells buildCells(int firmware, const TextSource& texts) {
    ParamCells cells;
    cells.reserve(kParamCount);
    for (const DeviceParamDef& def : paramMap()) {
        cells.emplace_back(def, firmware, texts.text(def.nameRow), texts.text(def.descriptionRow));
    }
    return cells;
}

// Linear search by register; the first cell with that address wins.
int cellIndex(const ParamCells& cells, int reg) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].address() == reg) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool anyChanged(const ParamCells& cells) {
    for (const ParamCell& cell : cells) {
        if (cell.IsChanged()) {
            return true;
        }
    }
    return false;
}

void resetToFactory(ParamCells& cells) {
    for (ParamCell& cell : cells) {
        cell.resetToFactory();
    }
}

double parseLikeAtof(QStringView text) {
    // strtod in the "C" locale is atof without the process locale's decimal
    // comma (Qt programs take the user's locale at start).
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // toLatin1 turns characters outside Latin-1 into '?', where strtod_l stops parsing.
    const QByteArray bytes = text.toLatin1();
    return strtod_l(bytes.constData(), nullptr, cLocale);
}

} // namespace kv840::params
