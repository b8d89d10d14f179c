/*
 * Combines a line edit with a browse button into a path control, whose text and textChanged come
 * straight from the edit. browse() asks the injected prompts for a save-style file, with the
 * request built by the injected callback from the current text. It loops until the user cancels or
 * a file is confirmed.
 */
#include "my_browse.h"

#include "kv840_icons.h"
#include "svg_pixmap.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

CMyBrowse::CMyBrowse(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)) {
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setText(QStringLiteral("..."));
    m_button->setIcon(
        QIcon(kv840::loadPicture(QString::fromLatin1(kv840::icons::kBrowse), {16, 16})));
    m_button->setIconSize(QSize(16, 16));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Strong focus lets Tab reach the button as well as a click.
    m_button->setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);

    connect(m_edit, &QLineEdit::textChanged, this, &CMyBrowse::textChanged);
    connect(m_button, &QToolButton::clicked, this, &CMyBrowse::browse);
}

QString CMyBrowse::text() const {
    return m_edit->text();
}

void CMyBrowse::setText(const QString& text) {
    m_edit->setText(text);
}

void CMyBrowse::browse() {
    // Without the prompts or the request builder, the button does nothing.
    if (!m_prompts || !m_fileRequest) {
        return;
    }
    kv840::FileRequest request = m_fileRequest(m_edit->text());
    for (;;) {
        const QString path = m_prompts->chooseSaveFile(this, request);
        if (path.isEmpty()) {
            return;
        }
        // An existing file, or no question set, takes the path at once; only an explicit Yes
        // confirms a new file.
        const bool confirmed =
            QFileInfo::exists(path) || !m_createQuestion ||
            m_prompts->ask(this, m_createQuestion(path)) == kv840::PromptAnswer::Yes;
        if (confirmed) {
            m_edit->setText(path);
            // setText clears the modified flag, so it is raised again to mark the path as the
            // user's choice.
            m_edit->setModified(true);
            return;
        }
        // After No, the chooser reopens at the path just refused.
        request.startPath = path;
    }
}
