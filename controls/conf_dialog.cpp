/*
 * Confirmation dialog of fixed size, laid out in dialog units from its own font: a prompt, an edit
 * field whose text is copied into m_text on every change, and OK and Cancel buttons. OK accepts
 * only when m_text equals the current language's confirmation word; otherwise an error box is
 * shown over it and the dialog stays open. Cancel and the close box reject. confirm() runs it
 * modally and compares the word again after exec() returns.
 */
#include "conf_dialog.h"

#include "dialog_style.h"
#include "dialog_units.h"
#include "message_box.h"
#include "text_rows.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace row = kv840::row;

CConfDialog::CConfDialog(const kv840::TextSource& texts, QWidget* parent, kv840::Prompts* prompts)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_texts(texts),
      m_prompts(prompts != nullptr ? *prompts : kv840::qtPrompts()) {
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(texts.text(row::kConfirmCaption));
    // Sizes below follow DialogUnits rounding; with a 7-pixel character width and 16-pixel height,
    // 190 x 90 units become 333 x 180 pixels.
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    setFixedSize(du.size(190, 90));

    m_prompt = new QLabel(kv840::messageBoxText(texts.text(row::kConfirmPrompt)), this);
    m_prompt->setObjectName(QStringLiteral("ctl1076"));
    m_prompt->setGeometry(du.x(4), du.y(2), du.x(182), du.y(38));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("ctl1075"));
    m_edit->setGeometry(du.x(15), du.y(44), du.x(156), du.y(12));
    m_edit->setAlignment(Qt::AlignCenter);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.x(7), du.y(63), du.x(176), 2);

    m_ok = new QPushButton(texts.text(row::kConfirmOk), this);
    m_ok->setObjectName(QStringLiteral("ctl1077"));
    m_ok->setGeometry(du.x(29), du.y(69), du.x(50), du.y(14));
    m_cancel = new QPushButton(texts.text(row::kConfirmCancel), this);
    m_cancel->setObjectName(QStringLiteral("ctl1078"));
    m_cancel->setGeometry(du.x(106), du.y(69), du.x(50), du.y(14));
    // Cancel is the default button, but Enter does nothing in this dialog.
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setAutoDefault(false);
    }

    // OnOk and typedText() read this copy, so both see exactly what the field shows.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_text = text; });
    connect(m_ok, &QPushButton::clicked, this, &CConfDialog::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CConfDialog::confirmationWord() const {
    return m_texts.text(row::kConfirmWord);
}

void CConfDialog::OnOk() {
    // The match is exact: case, inner spaces and any leading or trailing blanks must agree with
    // the table text.
    if (m_text == confirmationWord()) {
        accept();
        return;
    }
    kv840::Prompt wrongWord =
        kv840::messagePrompt(m_texts.text(row::kConfirmInputError),
                             m_texts.text(row::kConfirmCaption), kv840::MessageIcon::Error);
    wrongWord.onTop = true;
    wrongWord.ownerModal = true;
    wrongWord.objectName = QStringLiteral("confirmMessageBox");
    // No reject follows the message, so the dialog stays open with the typed text kept for
    // correction.
    m_prompts.ask(this, wrongWord);
}

void CConfDialog::keyPressEvent(QKeyEvent* event) {
    // Swallowing both keys stops QDialog's own handling, under which Escape would reject the
    // dialog.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CConfDialog::showEvent(QShowEvent* event) {
    // Centres on the owner's top-level window frame before the base class shows it; without a
    // parent the platform's placement is kept.
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
    QDialog::showEvent(event);
}

bool CConfDialog::confirm(const kv840::TextSource& texts, QWidget* parent,
                          kv840::Prompts* prompts) {
    CConfDialog dialog(texts, parent, prompts);
    return dialog.exec() == QDialog::Accepted && dialog.typedText() == dialog.confirmationWord();
}
