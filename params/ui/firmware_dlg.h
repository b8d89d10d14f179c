// Asks which firmware version the parameter grid is built for when the
// parameters window opens without a connected device.
#pragma once

#include "text_source.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

class CFirmwareDlg : public QDialog {
    Q_OBJECT

public:
    explicit CFirmwareDlg(const kv840::TextSource& texts, QWidget* parent = nullptr);

    // The chosen number; valid after exec() returned Accepted.
    int firmware() const { return m_firmware; }

    // Runs the dialog: the chosen number, or nullopt when it ended any other way.
    static std::optional<int> choose(const kv840::TextSource& texts, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnOk();

    QComboBox* m_list = nullptr; // 1089
    QPushButton* m_ok = nullptr; // 1088
    QLabel* m_prompt = nullptr;  // 1090
    int m_firmware = 0;
};
