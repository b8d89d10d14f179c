/*
 * Builds a group box with kViewerSeriesCount rows, each holding a switch, a column chooser and a
 * colour button, and passes every child's signal on with its series index. Turning a switch off
 * disables that row's chooser and colour button. setColumns, resetChoices and presetChoice change
 * choosers under a QSignalBlocker, so only the user's own picks emit choiceChanged. An event
 * filter on every chooser swallows wheel events.
 */
#include "series_choice.h"

#include "colour_picker_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>

namespace kv840 {
namespace {

// The group's origin in the window, in dialog units: the children's places
// below are the window's, taken relative to it.
constexpr int kGroupX = 231;
constexpr int kGroupY = 225;
// Switch and chooser rows match except the last, where the switch sits one unit lower.
constexpr std::array<int, kViewerSeriesCount> kSwitchY{245, 260, 275, 290, 306};
constexpr std::array<int, kViewerSeriesCount> kChooserY{245, 260, 275, 290, 305};
// Control ids of each series, kept as object names.
constexpr std::array<int, kViewerSeriesCount> kSwitchIds{1130, 1127, 1124, 1121, 1114};
// Each array is in series order, index 0 being series 1.
constexpr std::array<int, kViewerSeriesCount> kChooserIds{1129, 1126, 1123, 1120, 1113};
constexpr std::array<int, kViewerSeriesCount> kColourIds{1131, 1128, 1125, 1122, 1115};

// Subtracts the group's origin before converting, so a window x of 238 becomes 7 units from the
// group's left edge.
QRect place(const DialogUnits& du, int x, int y, int width, int height) {
    return {du.x(x - kGroupX), du.y(y - kGroupY), du.x(width), du.y(height)};
}

QString idName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

} // namespace

SeriesChoiceBox::SeriesChoiceBox(const DialogUnits& du, const TextSource& texts, QWidget* parent)
    : QGroupBox(texts.text(row::kViewerSeriesChoice), parent), m_noColumn(texts.text(row::kNo)) {
    setObjectName(QStringLiteral("ctl1118"));
    m_onHeading = new QLabel(texts.text(row::kViewerOn), this);
    m_onHeading->setObjectName(idName(1132));
    m_onHeading->setAlignment(Qt::AlignCenter);
    m_onHeading->setGeometry(place(du, 235, 234, 28, 8));
    m_colourHeading = new QLabel(texts.text(row::kViewerColour), this);
    m_colourHeading->setObjectName(idName(1119));
    m_colourHeading->setAlignment(Qt::AlignCenter);
    m_colourHeading->setGeometry(place(du, 537, 234, 40, 8));

    for (int n = 0; n < kViewerSeriesCount; ++n) {
        const auto i = static_cast<size_t>(n);
        auto* onOff = new QCheckBox(QStringLiteral("%1:").arg(n + 1), this);
        onOff->setObjectName(idName(kSwitchIds[i]));
        // Every series starts on; the toggled handler is connected only later, so this emits
        // nothing.
        onOff->setChecked(true);
        onOff->setGeometry(place(du, 238, kSwitchY[i], 18, 10));
        m_switches[i] = onOff;

        auto* chooser = new QComboBox(this);
        chooser->setObjectName(idName(kChooserIds[i]));
        chooser->setGeometry(place(du, 260, kChooserY[i], 274, 12));
        chooser->setFocusPolicy(Qt::StrongFocus);
        // The filter lets eventFilter see this chooser's wheel events before the chooser does.
        chooser->installEventFilter(this);
        m_choosers[i] = chooser;

        auto* colour = new kv840::ColourPickerButton(this);
        colour->setObjectName(idName(kColourIds[i]));
        colour->setOtherText(texts.text(row::kViewerOtherColour));
        colour->setColumns(7);
        colour->setAutoDefault(false);
        colour->setGeometry(place(du, 539, kChooserY[i], 38, 14));
        m_colours[i] = colour;

        // this->chooser is needed because the local variable named chooser hides the member
        // function.
        connect(onOff, &QCheckBox::toggled, this, [this, n](bool on) {
            this->chooser(n)->setEnabled(on);
            colourButton(n)->setEnabled(on);
            emit switchToggled(n, on);
        });
        connect(chooser, &QComboBox::currentIndexChanged, this,
                [this, n](int index) { emit choiceChanged(n, index); });
        connect(colour, &kv840::ColourPickerButton::colourChosen, this,
                [this, n](int32_t value) { emit colourChosen(n, value); });
    }
}

void SeriesChoiceBox::setColumns(const std::vector<DBColumnDef>& columns) {
    for (QComboBox* chooser : m_choosers) {
        // The blocker keeps clear, addItem and setCurrentIndex from emitting currentIndexChanged.
        const QSignalBlocker quiet(chooser);
        chooser->clear();
        chooser->addItem(m_noColumn, 0);
        for (size_t i = 0; i < columns.size(); ++i) {
            // Columns without a caption are skipped, so an item's index can differ from its data:
            // with captions "A", "" and "C", the items are none (0), A (0) and C (2).
            if (!columns[i].caption.isEmpty()) {
                chooser->addItem(columns[i].caption, static_cast<int>(i));
            }
        }
        chooser->setCurrentIndex(0);
    }
}

void SeriesChoiceBox::resetChoices() {
    for (QComboBox* chooser : m_choosers) {
        const QSignalBlocker quiet(chooser);
        chooser->setCurrentIndex(0);
    }
}

bool SeriesChoiceBox::presetChoice(int series, int choice) {
    QComboBox* box = chooser(series);
    // With three items, only choices 1 and 2 are taken.
    if (choice <= 0 || choice >= box->count()) {
        return false;
    }
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(choice);
    return true;
}

int SeriesChoiceBox::choice(int series) const {
    // An empty chooser reports -1, which is turned into 0 here.
    return std::max(0, chooser(series)->currentIndex());
}

bool SeriesChoiceBox::seriesOn(int series) const {
    return seriesSwitch(series)->isChecked();
}

void SeriesChoiceBox::setColour(int series, int32_t colour) {
    colourButton(series)->setColour(colour);
}

bool SeriesChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // A turn of the wheel over a chooser would silently load another column.
    if (event->type() == QEvent::Wheel &&
        std::find(m_choosers.begin(), m_choosers.end(), watched) != m_choosers.end()) {
        // Returning true stops delivery, so the chooser never sees the wheel event.
        event->accept();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace kv840
