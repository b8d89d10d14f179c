// The series choice group of the database viewer: per series a switch
// ("1:" .. "5:"), a column chooser and a colour button, in series order. The
// wheel never changes a chooser: it is eaten before the chooser sees it.
#pragma once

#include "dialog_units.h"
#include "measurement_db.h"
#include "text_source.h"
#include "viewer_commands.h"

#include <QGroupBox>
#include <array>
#include <cstdint>
#include <vector>

namespace kv840 {
class ColourPickerButton;
}
class QCheckBox;
class QComboBox;
class QLabel;

namespace kv840 {

class SeriesChoiceBox final : public QGroupBox {
    Q_OBJECT

public:
    // Placed by the window; the children are laid out in dialog units `du`.
    SeriesChoiceBox(const DialogUnits& du, const TextSource& texts, QWidget* parent = nullptr);

    // Item 0 "no column" (item data 0), then every column with a caption,
    // its index as item data; item 0 chosen. Emits nothing.
    void setColumns(const std::vector<DBColumnDef>& columns);
    // Every chooser back to item 0 without a change being reported.
    void resetChoices();
    // Series `series` to item `choice` without a change being reported; false, and the
    // chooser left alone, for 0 or an item the chooser does not have.
    bool presetChoice(int series, int choice);
    // The chosen item of series `series`: 0 none, k >= 1 the k-th column with a caption.
    int choice(int series) const;
    bool seriesOn(int series) const;
    void setColour(int series, int32_t colour);

    QComboBox* chooser(int series) const { return m_choosers[static_cast<size_t>(series)]; }
    QCheckBox* seriesSwitch(int series) const { return m_switches[static_cast<size_t>(series)]; }
    kv840::ColourPickerButton* colourButton(int series) const {
        return m_colours[static_cast<size_t>(series)];
    }

signals:
    void choiceChanged(int series, int choice);
    void switchToggled(int series, bool on);
    void colourChosen(int series, int32_t colour);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QCheckBox*, kViewerSeriesCount> m_switches{};
    std::array<QComboBox*, kViewerSeriesCount> m_choosers{};
    std::array<kv840::ColourPickerButton*, kViewerSeriesCount> m_colours{};
    QLabel* m_onHeading = nullptr;     // 1132
    QLabel* m_colourHeading = nullptr; // 1119
    QString m_noColumn;
};

} // namespace kv840
