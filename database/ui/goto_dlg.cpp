/*
 * Shows a small fixed-size dialog: an example label, a field filled with the initial time as
 * formatGotoTime writes it, a prompt, and a default Go button. OnGo parses the field with
 * parseGotoTime. A valid time is stored and the dialog accepts. An invalid one brings a warning
 * through the prompts object, and the dialog stays open for another try.
 */
#include "goto_dlg.h"

#include "dialog_units.h"
#include "viewer_commands.h"
#include "viewer_data.h"
#include "viewer_prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kWidthDu = 151;
constexpr int kHeightDu = 88;

} // namespace

CGotoDlg::CGotoDlg(const kv840::TextSource& texts, const QDateTime& initial,
                   kv840::ViewerPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_texts(texts),
      m_prompts(prompts) {
    setObjectName(QStringLiteral("gotoDlg"));
    setWindowTitle(texts.text(kv840::row::kGotoCaption));
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    setFixedSize(du.size(kWidthDu, kHeightDu));

    m_example = new QLabel(texts.text(kv840::row::kGotoExample), this);
    m_example->setObjectName(QStringLiteral("ctl1105"));
    m_example->setGeometry(du.rect({7, 7, 137, 8}));
    m_edit = new QLineEdit(kv840::formatGotoTime(initial), this);
    m_edit->setObjectName(QStringLiteral("ctl1106"));
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setGeometry(du.rect({19, 18, 106, 12}));
    m_prompt = new QLabel(texts.text(kv840::row::kGotoPrompt), this);
    m_prompt->setObjectName(QStringLiteral("ctl1107"));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_prompt->setGeometry(du.rect({7, 37, 137, 27}));
    m_go = new QPushButton(texts.text(kv840::row::kGotoButton), this);
    m_go->setObjectName(QStringLiteral("ctl1108"));
    // As the default button, Go is pressed by Enter.
    m_go->setDefault(true);
    m_go->setGeometry(du.rect({39, 67, 65, 14}));
    connect(m_go, &QPushButton::clicked, this, &CGotoDlg::OnGo);
}

void CGotoDlg::OnGo() {
    const QString text = m_edit->text();
    // An empty field does nothing at all: no message is shown, and the dialog stays open.
    if (text.isEmpty()) {
        return;
    }
    const std::optional<QDateTime> parsed = kv840::parseGotoTime(text);
    if (!parsed) {
        m_prompts.showMessage(this, m_texts.text(kv840::row::kDbGotoInvalid),
                              m_texts.text(kv840::row::kErrorCaption), kv840::MessageIcon::Warning);
        return;
    }
    // Stored before accept(), so chosenTime is valid as soon as exec() returns Accepted.
    m_chosen = *parsed;
    accept();
}
