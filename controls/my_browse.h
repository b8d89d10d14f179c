// The database path edit of the settings dialog: a line edit with a browse button.
#pragma once

#include "settings_dlg_prompts.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

/// A path edit whose browse button opens the save-style file chooser. A chosen file that
/// does not exist is confirmed first (answering No returns to the chooser); the chosen path
/// becomes the text and the edit counts as modified.
class CMyBrowse : public QWidget {
    Q_OBJECT

public:
    explicit CMyBrowse(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    /// The chooser and questions used by browse(); must be set before the first browse.
    void setPrompts(kv840::ISettingsDlgPrompts* prompts) { m_prompts = prompts; }
    /// Builds the chooser's request from the edit's current text.
    void setFileRequest(std::function<kv840::FileRequest(const QString&)> request) {
        m_fileRequest = std::move(request);
    }
    /// The question asked before a file that does not exist is taken.
    void setCreateQuestion(std::function<kv840::Prompt(const QString&)> question) {
        m_createQuestion = std::move(question);
    }

    QLineEdit* edit() const { return m_edit; }
    QToolButton* browseButton() const { return m_button; }

public slots:
    void browse();

signals:
    /// Every change of the text, typed or chosen.
    void textChanged(const QString& text);

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
    kv840::ISettingsDlgPrompts* m_prompts = nullptr;
    std::function<kv840::FileRequest(const QString&)> m_fileRequest;
    std::function<kv840::Prompt(const QString&)> m_createQuestion;
};
