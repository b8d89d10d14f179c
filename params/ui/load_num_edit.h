// The power box of the load management window and the spin control beside
// it. The box takes digits and '.': other typed characters are dropped, and
// pasted or dropped text with anything else is refused whole. The number is
// the integer the text starts with, so "2.5" is 2. Digits typed on both sides
// of a dropped character are never joined into one number: after a drop,
// typing at that place is dropped too until the text or the cursor changes.
// Whether the number is in range is the window's check, which tells the user;
// the box itself stays silent.
#pragma once

#include <QLineEdit>
#include <QWidget>

class QToolButton;

class CNumEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CNumEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Where the last dropped key would have gone: the text and cursor then.
    // -1 when nothing was dropped since the last change.
    int m_droppedAt = -1;
    QString m_droppedText;
};

namespace kv840::params {

// Up and down arrows that step their box's number by one, repeating while
// held. They only report the step: the owner clamps it to its range and
// writes the box.
class PowerSpin : public QWidget {
    Q_OBJECT

public:
    explicit PowerSpin(QWidget* parent = nullptr);

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void stepped(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

} // namespace kv840::params
