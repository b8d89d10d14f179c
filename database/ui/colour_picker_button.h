// A drop-down colour picker button.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class CRectColor;
class QFrame;

namespace kv840 {

/// Shows its colour as a swatch; a click drops down a grid of standard colours (seven
/// columns unless set otherwise) and an "other colour" button that asks the full colour
/// chooser. Choosing a colour takes it and emits colourChosen(); setColour() does not.
/// Colours are values with red in bits 0-7, green 8-15 and blue 16-23.
///
/// The drop-down's cells carry the object names "colour<i>" (i into standardColours()) and
/// its extra button "other".
class ColourPickerButton : public QPushButton {
    Q_OBJECT

public:
    /// The full colour chooser: starts at the given colour, nullopt when cancelled.
    using OtherChooser = std::function<std::optional<int32_t>(int32_t initial)>;

    explicit ColourPickerButton(QWidget* parent = nullptr);

    int32_t colour() const { return m_colour; }
    void setColour(int32_t colour);
    void setColumns(int columns) { m_columns = columns > 0 ? columns : 1; }
    int columns() const { return m_columns; }
    void setOtherText(const QString& text) { m_otherText = text; }
    const QString& otherText() const { return m_otherText; }
    void setOtherChooser(OtherChooser chooser) { m_otherChooser = std::move(chooser); }

    /// The open drop-down; null while it is closed.
    QFrame* dropDown() const { return m_dropDown; }
    /// Opens the drop-down under the button (what a click does).
    void openDropDown();

    static std::span<const int32_t> standardColours();

    QSize sizeHint() const override { return {72, 22}; }

signals:
    void colourChosen(int32_t colour);

private:
    void choose(int32_t colour);
    void chooseOther();

    int32_t m_colour = 0;
    int m_columns = 7;
    QString m_otherText;
    OtherChooser m_otherChooser;
    CRectColor* m_swatch = nullptr;
    QPointer<QFrame> m_dropDown;
};

} // namespace kv840
