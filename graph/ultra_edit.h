// The graph's small box for a manual maximum of the value axis.
#pragma once

#include <QLineEdit>

/// A one-line box that takes only the digits 0-9 of the main keyboard and Backspace; Enter
/// emits enterPressed() instead of reaching the box. No context menu, no pasting, no
/// dropping: a typed whole number is all it ever holds. Dark blue bold text on amber.
class CUltraEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CUltraEdit(QWidget* parent = nullptr);

    static constexpr QColor kTextColour{0, 0, 165};
    static constexpr QColor kBackgroundColour{242, 203, 80};
    /// Nine digits always fit a 32-bit number.
    static constexpr int kMaxDigits = 9;

    /// The number the box holds: its leading digits (after an optional '-'), an empty box 0,
    /// limited to 32 bits. The key filter admits digits only, but the host may set any text.
    int value() const { return numberOf(text()); }
    static int numberOf(QStringView text);

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static bool passes(const QKeyEvent& event);
};
