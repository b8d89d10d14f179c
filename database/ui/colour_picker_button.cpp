/*
 * Builds a push button that shows its colour as a swatch beside a down arrow and, when clicked,
 * pops up a grid of the standard colours plus an "other" button. openDropDown() replaces any
 * earlier popup and lays the colours out row by row in m_columns columns. It checks the cell whose
 * value equals the current colour. A cell click, or a colour the other chooser returns, goes
 * through choose(), which closes the popup, stores the colour and emits colourChosen(). The popup
 * deletes itself on close, and the guarded pointer m_dropDown then reads null.
 */
#include "colour_picker_button.h"

#include "app_settings.h"
#include "rect_color.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

using kv840::rgbColour;

// Five rows of seven: greys, then full, dark, light and pale hues.
constexpr int32_t kStandardColours[] = {
    rgbColour(0, 0, 0),       rgbColour(64, 64, 64),    rgbColour(128, 128, 128),
    rgbColour(160, 160, 160), rgbColour(192, 192, 192), rgbColour(224, 224, 224),
    rgbColour(255, 255, 255), rgbColour(255, 0, 0),     rgbColour(255, 128, 0),
    rgbColour(255, 255, 0),   rgbColour(0, 255, 0),     rgbColour(0, 255, 255),
    rgbColour(0, 0, 255),     rgbColour(255, 0, 255),   rgbColour(128, 0, 0),
    rgbColour(128, 64, 0),    rgbColour(128, 128, 0),   rgbColour(0, 128, 0),
    rgbColour(0, 128, 128),   rgbColour(0, 0, 128),     rgbColour(128, 0, 128),
    rgbColour(255, 128, 128), rgbColour(255, 192, 128), rgbColour(255, 255, 128),
    rgbColour(128, 255, 128), rgbColour(128, 255, 255), rgbColour(128, 128, 255),
    rgbColour(255, 128, 255), rgbColour(0, 32, 0),      rgbColour(0, 192, 192),
    rgbColour(81, 108, 238),  rgbColour(221, 230, 68),  rgbColour(241, 35, 77),
    rgbColour(0, 204, 204),   rgbColour(245, 28, 251),
};

// Side of each grid cell in pixels; swatchIcon() draws 4 pixels less, so each icon is 14 by 14.
constexpr int kCell = 18;

// Fills the pixmap with the colour's channels, then draws a grey outline on a rect shrunk by one
// at the right and bottom so the border stays inside the pixmap.
QIcon swatchIcon(int32_t colour) {
    QPixmap pixmap(kCell - 4, kCell - 4);
    pixmap.fill(
        QColor(kv840::colourRed(colour), kv840::colourGreen(colour), kv840::colourBlue(colour)));
    QPainter p(&pixmap);
    p.setPen(Qt::gray);
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

namespace kv840 {

ColourPickerButton::ColourPickerButton(QWidget* parent) : QPushButton(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 4, 4, 4);
    layout->setSpacing(3);
    m_swatch = new CRectColor(this);
    // Clicks pass through the swatch and the arrow to the button, so a click anywhere on it opens
    // the drop-down.
    m_swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrow = new QLabel(QStringLiteral("\u25BE"), this);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_swatch, 1);
    layout->addWidget(arrow);
    connect(this, &QPushButton::clicked, this, &ColourPickerButton::openDropDown);
}

std::span<const int32_t> ColourPickerButton::standardColours() {
    return kStandardColours;
}

void ColourPickerButton::setColour(int32_t colour) {
    m_colour = colour;
    m_swatch->setColor(colour);
}

void ColourPickerButton::openDropDown() {
    // Keeps at most one popup; deleting a null guarded pointer does nothing.
    delete m_dropDown;
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setObjectName(QStringLiteral("dropDown"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    const std::span<const int32_t> colours = standardColours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto* cell = new QToolButton(frame);
        cell->setObjectName(QStringLiteral("colour%1").arg(i));
        cell->setAutoRaise(true);
        cell->setFixedSize(kCell, kCell);
        cell->setIcon(swatchIcon(colours[i]));
        cell->setCheckable(true);
        // Only an exact match is checked; a colour that is not in the table checks no cell.
        cell->setChecked(colours[i] == m_colour);
        const int32_t colour = colours[i];
        // The colour is captured by value, so each cell chooses its own entry.
        connect(cell, &QToolButton::clicked, this, [this, colour] { choose(colour); });
        const int index = static_cast<int>(i);
        // Row-major placement: with 7 columns, index 10 lands at row 1, column 3.
        grid->addWidget(cell, index / m_columns, index % m_columns);
    }
    auto* other = new QPushButton(m_otherText, frame);
    other->setObjectName(QStringLiteral("other"));
    connect(other, &QPushButton::clicked, this, &ColourPickerButton::chooseOther);
    // Ceiling division: 35 colours in 7 columns use rows 0 to 4, so "other" goes on row 5 and
    // spans every column; with 8 columns, (35 + 7) / 8 also gives 5.
    const int rows = (static_cast<int>(colours.size()) + m_columns - 1) / m_columns;
    grid->addWidget(other, rows, 0, 1, m_columns);
    m_dropDown = frame;
    frame->adjustSize();
    // The popup opens below the button's bottom-left corner, in screen coordinates.
    frame->move(mapToGlobal(QPoint(0, height())));
    frame->show();
}

void ColourPickerButton::choose(int32_t colour) {
    // The popup may already be gone, for example after a click outside it, so the guarded pointer
    // is checked.
    if (m_dropDown) {
        m_dropDown->close();
    }
    setColour(colour);
    emit colourChosen(colour);
}

void ColourPickerButton::chooseOther() {
    if (m_dropDown) {
        m_dropDown->close();
    }
    // Without a chooser, the "other" button only closes the popup.
    if (!m_otherChooser) {
        return;
    }
    // A cancelled chooser (nullopt) leaves the colour unchanged and emits nothing.
    if (const std::optional<int32_t> chosen = m_otherChooser(m_colour)) {
        choose(*chosen);
    }
}

} // namespace kv840
