// The event list model: one time-stamped row per raising of an event bit,
// coloured while the event is active and kept as a past event after it is
// cleared, until newer rows push it out (capacity 100).
//
// The main window's refresh brings it to the events the poller detected
// (channel and communication bits); the database viewer replays logged masks
// into a second instance with their logged times. Not thread-safe: the owner
// changes and draws it on one thread (the user-interface thread).
#pragma once

#include "clock.h"
#include "colour_ref.h"
#include "text_source.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv840 {

// Event bits of the event mask. For channel n: short circuit bit 3n-2,
// breakage bit 3n-1, setpoint exceeded bit 3n; no communication bit 13.
namespace event {
constexpr uint32_t shortCircuit(int channel) {
    return 1u << (3 * channel - 2);
}
constexpr uint32_t breakage(int channel) {
    return 1u << (3 * channel - 1);
}
constexpr uint32_t setpointExceeded(int channel) {
    return 1u << (3 * channel);
}
inline constexpr uint32_t kNoCommunication = 1u << 13;
inline constexpr uint32_t kUnknown = 1u; // names bits without a definition
} // namespace event

// Row colours in the program's colour encoding (colour_ref.h).
constexpr uint32_t rgb(int red, int green, int blue) {
    return static_cast<uint32_t>(rgbColour(red, green, blue));
}

// One event definition.
struct CBaseListErrors {
    int code = 0;        // the event's bit
    QString text;        // in the language chosen at start
    uint32_t colour = 0; // row background while active
};

// One row.
struct CListDataItem {
    QString text;
    QString timeText; // "%d.%d.%d / %.2d:%.2d:%.2d", -1 for parts not computable
    uint32_t colour = rgb(255, 255, 255);
    int active = 0;
    int image = -1;    // icon index, 0 for every raised row
    int code = 0;      // the definition's code
    double time = 0.0; // time of raising, OLE date
};

class CListErrors {
public:
    static constexpr std::size_t kCapacity = 100;

    CListErrors(const TextSource& texts, Clock& clock);

    // Adds a row for every bit of `mask` not yet active, from bit 0 upwards,
    // stamped with `time` or, without one, the clock's local time now. A bit
    // without a definition gets the "unknown" definition, with the text
    // "<unknown text> (ID:0x<bit>)" and that definition's code. When full, the
    // first row of the array is dropped for each new one. Returns 1 if
    // anything was raised, else 0. With `refresh`, sorts and reports the count.
    int RaiseEvents(uint32_t mask, bool refresh, std::optional<double> time = std::nullopt);
    // Removes the bits of `mask` from the active mask and marks, per bit, the
    // first still-active row with that code as past. Returns 1 if anything was
    // cleared, else 0. With `refresh`, sorts and reports the count.
    int ClearEvents(uint32_t mask, bool refresh);
    // Stable: past rows by time of raising, oldest first, then active rows in
    // the order they were raised.
    void SortRows();
    void ClearAll();

    uint32_t activeMask() const { return m_activeMask; }
    const std::vector<CBaseListErrors>& definitions() const { return m_definitions; }
    const std::vector<CListDataItem>& rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The row shown at view position `viewRow`: newest active event on top,
    // past events below, most recent first.
    const CListDataItem& displayRow(int viewRow) const;

    // Told the new row count whenever the list view must learn it (a refreshing
    // raise or clear, ClearAll, or the owner after a batch).
    void setRowCountListener(std::function<void(int)> listener);
    void notifyRowCount();

private:
    const CBaseListErrors* findDefinition(int code) const;

    Clock& m_clock;
    std::vector<CBaseListErrors> m_definitions;
    std::vector<CListDataItem> m_rows;
    uint32_t m_activeMask = 0;
    std::function<void(int)> m_rowCountListener;
};

} // namespace kv840
