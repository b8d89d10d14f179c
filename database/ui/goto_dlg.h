// The go-to dialog: the user types a moment as "day.month.year h:m:s"; the
// Go button takes it only when every part is in its range, else says so and
// stays open. Enter presses Go; Escape and the close box leave without a time.
#pragma once

#include "text_source.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv840 {
class ViewerPrompts;
}

class CGotoDlg : public QDialog {
    Q_OBJECT

public:
    // The field starts with `initial` (local time); messages go through `prompts`.
    CGotoDlg(const kv840::TextSource& texts, const QDateTime& initial,
             kv840::ViewerPrompts& prompts, QWidget* parent = nullptr);

    // Valid once the dialog ended with OK.
    const QDateTime& chosenTime() const { return m_chosen; }
    QLineEdit* field() const { return m_edit; }
    QPushButton* goButton() const { return m_go; }

private:
    void OnGo();

    const kv840::TextSource& m_texts;
    kv840::ViewerPrompts& m_prompts;
    QDateTime m_chosen;
    QLabel* m_example = nullptr; // 1105
    QLineEdit* m_edit = nullptr; // 1106
    QLabel* m_prompt = nullptr;  // 1107
    QPushButton* m_go = nullptr; // 1108
};
