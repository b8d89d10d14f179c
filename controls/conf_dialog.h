// Guards a destructive operation: OK is taken only when the confirmation word
// of the current language ("Confirm" / "Подтверждаю") is typed exactly.
#pragma once

#include "text_source.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv840 {
class Prompts;
}

class CConfDialog : public QDialog {
    Q_OBJECT

public:
    // Messages go through `prompts` (the program's message boxes when null).
    explicit CConfDialog(const kv840::TextSource& texts, QWidget* parent = nullptr,
                         kv840::Prompts* prompts = nullptr);

    const QString& typedText() const { return m_text; }
    QString confirmationWord() const;

    // Runs the dialog; true only when it ended with OK and the word typed is
    // the confirmation word (checked again here, as every caller must).
    static bool confirm(const kv840::TextSource& texts, QWidget* parent = nullptr,
                        kv840::Prompts* prompts = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnOk();

    const kv840::TextSource& m_texts;
    kv840::Prompts& m_prompts;
    QString m_text;
    QLabel* m_prompt = nullptr;      // 1076
    QLineEdit* m_edit = nullptr;     // 1075
    QPushButton* m_ok = nullptr;     // 1077
    QPushButton* m_cancel = nullptr; // 1078
};
