/*
 * Reads and writes parameter files as one profile-file section keyed by register number, and moves
 * their values into and out of cells. read loads the file and walks the section's entries through
 * paramOfKey. It keeps the first text per register and notes repeats that disagree, then checks
 * each kept text with parseNumber, filling m_texts and m_raw and gathering every fault in
 * m_faults. text and raw answer per register from those arrays, and applyParamFile feeds them to
 * cells through setRaw and setChanged. SaveParamFile writes each cell's raw value into the same
 * section and clears the marks only after the whole file is saved.
 */
#include "param_file.h"

#include "profile_file.h"

#include <limits>

namespace kv840::params {
namespace {

QString section() {
    return QString::fromLatin1(kParamFileSection);
}

QString keyOf(int reg) {
    return QString::asprintf("%d", reg);
}

} // namespace

QString proposedFileName(const LocalDateTime& today) {
    // The precision pads with leading zeros, so month 3 and day 9 become "03" and "09".
    return QString::asprintf("%.4d%.2d%.2d", today.year, today.month, today.day);
}

namespace {

// The register a key names: exactly its "%d", as the file is written.
int paramOfKey(QStringView key) {
    // Rejects empty keys, keys longer than two characters and any leading zero, so "07" never
    // names register 7. Only the exact "%d" spelling passes.
    if (key.isEmpty() || key.size() > 2 || key.front() == u'0') {
        return -1;
    }
    int reg = 0;
    for (const QChar c : key) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
        reg = reg * 10 + (c.unicode() - u'0');
    }
    // Digits alone are not enough: the number must be a register that findParam knows.
    return findParam(reg) != nullptr ? reg : -1;
}

// A value as a message shows it: control and other unprintable characters
// spelled out, and a long value cut.
QString shown(QStringView text) {
    constexpr qsizetype kLongest = 40;
    QString out;
    for (qsizetype i = 0; i < text.size() && i < kLongest; ++i) {
        const QChar c = text[i];
        // A backslash is escaped as well, so an escape in the message can be told apart from a
        // literal backslash; a tab appears as "\x09".
        if (c.isPrint() && c != u'\\') {
            out += c;
        } else if (c.unicode() < 0x100) {
            out += QString::asprintf("\\x%02x", c.unicode());
        } else {
            out += QString::asprintf("\\u%04x", c.unicode());
        }
    }
    // At most 40 characters are shown, and a longer value gets "..." after them.
    if (text.size() > kLongest) {
        out += QStringLiteral("...");
    }
    return out;
}

std::size_t slotOf(int reg) {
    // Callers pass only registers that paramOfKey, findParam or the map itself has accepted, so
    // the slot lies within the arrays.
    return static_cast<std::size_t>(reg - kFirstParamRegister);
}

} // namespace

bool ParamFileContents::read(const QString& path) {
    // All three are cleared first, so a failed read leaves no keys of an earlier file behind.
    m_texts.fill(std::nullopt);
    m_raw.fill(0);
    m_faults.clear();
    kv840::ProfileFile file(path);
    if (!file.load()) {
        m_faults << file.lastError();
        return false;
    }
    if (!file.existed()) {
        m_faults << QStringLiteral("no such file");
        return false;
    }

    // Every occurrence counts, not only the first: a key given twice with
    // different values leaves no way to tell which one was meant.
    std::array<std::optional<QString>, kParamCount> first{};
    std::array<bool, kParamCount> reported{};
    file.forEachEntry(section(), [&](QStringView key, QStringView value) {
        const int reg = paramOfKey(key);
        if (reg < 0) {
            return;
        }
        std::optional<QString>& seen = first[slotOf(reg)];
        if (!seen) {
            seen = value.toString();
            return;
        }
        const auto a = parseNumber(*seen);
        const auto b = parseNumber(value);
        // Repeats compare as numbers when both parse, so "7" and "+07" agree. Otherwise they
        // compare as exact texts.
        const bool same = (a && b) ? *a == *b : *seen == value;
        // Each register is reported once, however many disagreeing repeats follow. Such a register
        // is then skipped below.
        if (!same && !reported[slotOf(reg)]) {
            reported[slotOf(reg)] = true;
            m_faults << QStringLiteral("key %1: given twice, '%2' and '%3'")
                            .arg(reg)
                            .arg(shown(*seen), shown(value));
        }
    });

    int named = 0;
    for (const DeviceParamDef& def : paramMap()) {
        const std::optional<QString>& value = first[slotOf(def.reg)];
        // An empty value counts as absent. A key with disagreeing repeats is neither counted as
        // named nor stored.
        if (!value || value->isEmpty() || reported[slotOf(def.reg)]) {
            continue;
        }
        ++named;
        const std::optional<int32_t> number = parseNumber(*value);
        if (!number) {
            m_faults << QStringLiteral("key %1: '%2' is not a whole number of 32 bits")
                            .arg(def.reg)
                            .arg(shown(*value));
            continue;
        }
        m_texts[slotOf(def.reg)] = *value;
        m_raw[slotOf(def.reg)] = *number;
    }
    // Added only when no other fault exists, so a file whose keys were all refused reports those
    // refusals instead.
    if (named == 0 && m_faults.isEmpty()) {
        m_faults << QStringLiteral("no parameter in the file: no key %1..%2 in the section [%3]")
                        .arg(kFirstParamRegister)
                        .arg(kFirstParamRegister + kParamCount - 1)
                        .arg(section());
    }
    return m_faults.isEmpty();
}

QString ParamFileContents::error(int maxLines) const {
    // With 5 faults and maxLines 3, the result is three fault lines followed by "(2 more)".
    if (m_faults.size() <= maxLines) {
        return m_faults.join(u'\n');
    }
    QStringList lines = m_faults.mid(0, maxLines);
    lines << QStringLiteral("(%1 more)").arg(m_faults.size() - maxLines);
    return lines.join(u'\n');
}

std::optional<QString> ParamFileContents::text(int reg) const {
    if (findParam(reg) == nullptr) {
        return std::nullopt;
    }
    return m_texts[slotOf(reg)];
}

std::optional<int32_t> ParamFileContents::raw(int reg) const {
    // Absence is decided by the text, because m_raw holds 0 for absent slots as well.
    if (!text(reg)) {
        return std::nullopt;
    }
    return m_raw[slotOf(reg)];
}

std::optional<int32_t> ParamFileContents::parseNumber(QStringView text) {
    // Surrounding blanks go before the sign is read; a lone "+" or "-" returns nullopt.
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - u'0');
        // Past the 32-bit range already: more digits can only grow it.
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

int ParamFileContents::keyCount() const {
    int count = 0;
    for (const auto& text : m_texts) {
        count += text ? 1 : 0;
    }
    return count;
}

int applyParamFile(const ParamFileContents& file, ParamCells& cells) {
    int taken = 0;
    for (ParamCell& cell : cells) {
        const std::optional<int32_t> newRaw = file.raw(cell.address());
        if (!newRaw) {
            // An absent key says nothing about the cell: an edit stays marked, so
            // loading a foreign file cannot make unsaved edits look saved.
            continue;
        }
        int32_t oldRaw = 0;
        // A cell whose value is of neither type compares as 0, so a key of 0 leaves it unmarked.
        if (!cell.raw(oldRaw)) {
            oldRaw = 0;
        }
        cell.setRaw(*newRaw);
        // A cell holding raw 150 is unmarked by a key of 150 and marked by a key of 200.
        cell.setChanged(*newRaw != oldRaw);
        ++taken;
    }
    return taken;
}

bool SaveParamFile(const QString& path, ParamCells& cells, QString* error) {
    kv840::ProfileFile file(path);
    // A failed load leaves ok false, which skips every cell and reports lastError. After a failed
    // setValue, the remaining cells are skipped too.
    bool ok = file.load();
    std::vector<ParamCell*> written;
    for (ParamCell& cell : cells) {
        int32_t raw = 0;
        if (!ok || !cell.raw(raw)) {
            continue;
        }
        ok = file.setValue(section(), keyOf(cell.address()), QString::asprintf("%d", raw));
        written.push_back(&cell);
    }
    // The save runs only if the load and every setValue succeeded.
    ok = ok && file.save();
    if (!ok) {
        if (error != nullptr) {
            *error = file.lastError();
        }
        return false;
    }
    // Only cells actually written are unmarked, and only after the save succeeded.
    for (ParamCell* cell : written) {
        cell->setChanged(false);
    }
    return true;
}

} // namespace kv840::params
