// The IPv4 address control of the settings dialog: four octet boxes.
#pragma once

#include <QWidget>
#include <array>

class QLineEdit;

/// Four boxes of up to three digits, each 0..255 (a larger number typed becomes 255). A dot
/// or a third digit moves on to the next box. A blank box reads as -1.
class CIpAddressEdit : public QWidget {
    Q_OBJECT

public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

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
    void octetEdited(int index);

    std::array<QLineEdit*, 4> m_octets{};
};
