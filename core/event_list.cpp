/*
 * Keeps the event log: each bit of a 32-bit mask is one event, RaiseEvents adds a row for each bit
 * newly set and ClearEvents marks its row as past, so a bit is active at most once. Rows are held
 * oldest first, capped at kCapacity, reordered by SortRows and shown reversed through displayRow;
 * the row-count listener hears of each refresh.
 */
#include "event_list.h"

#include "ole_date.h"

#include <utility>

namespace kv840 {
namespace {

constexpr uint32_t kSensorColour = rgb(255, 147, 149);
constexpr uint32_t kSetpointColour = rgb(255, 237, 147);
constexpr uint32_t kUnknownColour = rgb(147, 147, 255);
constexpr int kDefinitionCount = 14;

// Definition 0 is the unknown event; 3, 6, 9 and 12 take the setpoint colour and the rest the
// sensor colour.
uint32_t definitionColour(int index) {
    if (index == 0) {
        return kUnknownColour;
    }
    return index % 3 == 0 ? kSetpointColour : kSensorColour;
}

} // namespace

CListErrors::CListErrors(const TextSource& texts, Clock& clock) : m_clock(clock) {
    m_definitions.reserve(kDefinitionCount);
    // Definition i has code 1 << i and the i-th text from row::kFirstEvent, so indexes 0..13 give
    // codes 1..8192.
    for (int i = 0; i < kDefinitionCount; ++i) {
        m_definitions.push_back(
            CBaseListErrors{1 << i, texts.text(row::kFirstEvent + i), definitionColour(i)});
    }
    m_rows.reserve(kCapacity);
}

const CBaseListErrors* CListErrors::findDefinition(int code) const {
    for (const auto& definition : m_definitions) {
        if (definition.code == code) {
            return &definition;
        }
    }
    return nullptr;
}

int CListErrors::RaiseEvents(uint32_t mask, bool refresh, std::optional<double> time) {
    const uint32_t fresh = mask & ~m_activeMask;
    if (fresh == 0 || m_definitions.empty()) {
        return 0;
    }
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t code = 1u << bit;
        if ((fresh & code) == 0) {
            continue;
        }
        m_activeMask |= code;
        CListDataItem item;
        const CBaseListErrors* definition = findDefinition(static_cast<int>(code));
        // A bit without a definition of its own, and bit 0 as well, takes the first definition's
        // text with its code appended (bit 20 gives "… (ID:0x100000)"), along with that
        // definition's colour and code.
        if (definition != nullptr && definition != &m_definitions.front()) {
            item.text = definition->text;
        } else {
            definition = &m_definitions.front();
            item.text =
                QString::asprintf("%s (ID:0x%x)", definition->text.toUtf8().constData(), code);
        }
        if (time) {
            item.time = *time;
            item.timeText = formatOleDate(*time);
        } else {
            const LocalDateTime now = m_clock.localNow();
            item.time = toOleDate(now);
            item.timeText = formatDateTime(now);
        }
        item.colour = definition->colour;
        item.code = definition->code;
        item.active = 1;
        item.image = 0;
        // When full the front row goes, which after a sort is the oldest past row, or the first
        // raised active row when none is past.
        if (m_rows.size() >= kCapacity) {
            m_rows.erase(m_rows.begin());
        }
        m_rows.push_back(std::move(item));
    }
    if (refresh) {
        SortRows();
        notifyRowCount();
    }
    return 1;
}

int CListErrors::ClearEvents(uint32_t mask, bool refresh) {
    const uint32_t bits = mask & m_activeMask;
    if (bits == 0 || m_definitions.empty()) {
        return 0;
    }
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t code = 1u << bit;
        if ((bits & code) == 0) {
            continue;
        }
        m_activeMask &= ~code;
        for (auto& item : m_rows) {
            // Only the first active row with that code is ended.
            if (item.code == static_cast<int>(code) && item.active == 1) {
                item.active = 0;
                break;
            }
        }
    }
    if (refresh) {
        SortRows();
        notifyRowCount();
    }
    return 1;
}

void CListErrors::SortRows() {
    // Adjacent exchanges only on a strict inversion keep equal rows in order.
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        // Past rows move ahead of active ones and into ascending time among themselves, while
        // active rows keep the order they were raised in; displayRow reads from the end, so the
        // view shows active rows newest first, then past rows latest first.
        for (std::size_t i = m_rows.size(); i-- > 1;) {
            const CListDataItem& later = m_rows[i];
            const CListDataItem& earlier = m_rows[i - 1];
            const bool pastBelowActive = later.active == 0 && earlier.active != 0;
            const bool pastOutOfOrder =
                later.active == 0 && earlier.active == 0 && earlier.time > later.time;
            if (pastBelowActive || pastOutOfOrder) {
                std::swap(m_rows[i], m_rows[i - 1]);
                exchanged = true;
            }
        }
    }
}

void CListErrors::ClearAll() {
    m_activeMask = 0;
    m_rows.clear();
    notifyRowCount();
}

const CListDataItem& CListErrors::displayRow(int viewRow) const {
    // View row 0 is the last stored row; viewRow must lie in 0..size-1.
    return m_rows[m_rows.size() - 1 - static_cast<std::size_t>(viewRow)];
}

void CListErrors::setRowCountListener(std::function<void(int)> listener) {
    m_rowCountListener = std::move(listener);
}

void CListErrors::notifyRowCount() {
    if (m_rowCountListener) {
        m_rowCountListener(rowCount());
    }
}

} // namespace kv840
