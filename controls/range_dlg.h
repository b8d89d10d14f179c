#pragma once

#include "dialog_style.h"

#include <QDialog>
#include <array>

class QLabel;
class QSlider;
class QGroupBox;
class QPushButton;

namespace kv840 {

// Scale ends of the four channels' temperature bars ("range_max_n" / "range_min_n").
struct RangeValues {
    static constexpr int kChannels = 4;
    // Slider limits: the maximum is chosen in 0 .. 200, the minimum in -40 .. 0.
    static constexpr int kMaxLow = 0;
    static constexpr int kMaxHigh = 200;
    static constexpr int kMinLow = -40;
    static constexpr int kMinHigh = 0;

    std::array<int, kChannels> maximum{200, 200, 200, 200};
    std::array<int, kChannels> minimum{-40, -40, -40, -40};

    friend bool operator==(const RangeValues&, const RangeValues&) = default;
};

} // namespace kv840

// Edits the four channels' bar ranges with sliders. The opener passes the values in and, when
// exec() returns QDialog::Accepted, reads them back with values() and stores them itself.
// Save and the close box accept; Cancel discards. Values outside the slider limits are moved to
// the nearest limit on opening.
class CRangeDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRangeDlg(const kv840::RangeValues& values, const kv840::DialogColours& colours = {},
                       QWidget* parent = nullptr);

    // The values as the sliders show them.
    kv840::RangeValues values() const { return m_values; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void setTexts();
    void connectSignals();
    void takeSliderPositions();
    void refreshLabels();

    kv840::RangeValues m_values;
    std::array<QSlider*, kv840::RangeValues::kChannels> m_maxSliders{};
    std::array<QSlider*, kv840::RangeValues::kChannels> m_minSliders{};
    std::array<QLabel*, kv840::RangeValues::kChannels> m_maxLabels{};
    std::array<QLabel*, kv840::RangeValues::kChannels> m_minLabels{};
    std::array<QGroupBox*, kv840::RangeValues::kChannels> m_groups{};
    std::array<QLabel*, kv840::RangeValues::kChannels> m_maxTitles{};
    std::array<QLabel*, kv840::RangeValues::kChannels> m_minTitles{};
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
