// The IPv4 address control of the settings dialog: four octet boxes.
#pragma once

#include <QPalette>
#include <QWidget>
#include <array>

class QLineEdit;

namespace kv840 {

/// Four boxes of up to three digits, each 0..255. A dot or a third digit moves on to the next
/// box; a dot typed right after that automatic move is taken as part of it, so an address
/// typed with all its dots lands in the boxes as typed. A keystroke that would make a box
/// hold anything but a number up to 255 is refused: the box keeps its text, turns red (its
/// "refused" property is true) and a tool tip shows the allowed range until the next
/// accepted edit or until focus leaves it. A blank box reads as -1.
class IpAddressEdit : public QWidget {
    Q_OBJECT

public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    std::array<int, 4> octets() const;
    /// -1 leaves a box blank.
    void setOctets(const std::array<int, 4>& octets);

    QLineEdit* octetEdit(int index) const { return m_octets[static_cast<size_t>(index)]; }

signals:
    /// Any box changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int indexOf(const QObject* box) const;
    void octetEdited(int index);
    void moveTo(int index);
    void showRefused(int index);
    void clearRefused(int index);

    std::array<QLineEdit*, 4> m_octets{};
    /// Each box's palette from before it was marked refused.
    std::array<QPalette, 4> m_paletteBeforeRefusal{};
    /// The box that the last third digit moved into, while nothing else has happened there
    /// since; -1 otherwise. A dot typed in it belongs to the move and is swallowed.
    int m_autoMovedTo = -1;
};

} // namespace kv840
