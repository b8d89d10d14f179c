/*
 * A fixed-size modal dialog that offers every firmware number from device::kFirmwareMin to
 * kFirmwareMax, with the highest preselected. OK stores the chosen number and accepts the dialog.
 * choose() runs the dialog on the stack and turns its result into an optional. Enter and Escape
 * are swallowed, so the dialog ends only through OK or the title bar's close button, which rejects
 * it.
 */
#include "firmware_dlg.h"

#include "device_map.h"
#include "dialog_style.h"
#include "dialog_units.h"
#include "row_format.h"
#include "text_rows.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace row = kv840::row;

CFirmwareDlg::CFirmwareDlg(const kv840::TextSource& texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("firmwareDialog"));
    setWindowTitle(texts.text(row::kFirmwareCaption));
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    setFixedSize(du.size(167, 75));

    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("ctl1089"));
    m_list->setGeometry(du.x(7), du.y(7), du.x(79), du.y(14));
    for (int fw = kv840::device::kFirmwareMin; fw <= kv840::device::kFirmwareMax; ++fw) {
        m_list->addItem(QString::asprintf("%d", fw));
    }
    // The last item is the highest number.
    m_list->setCurrentIndex(m_list->count() - 1);

    m_ok = new QPushButton(texts.text(row::kFirmwareOk), this);
    m_ok->setObjectName(QStringLiteral("ctl1088"));
    m_ok->setGeometry(du.x(111), du.y(6), du.x(50), du.y(14));
    // Keeps Enter from pressing OK through the default-button rule.
    m_ok->setAutoDefault(false);

    m_prompt = new QLabel(kv840::params::plainLineBreaks(texts.text(row::kFirmwarePrompt)), this);
    m_prompt->setObjectName(QStringLiteral("ctl1090"));
    m_prompt->setGeometry(du.x(7), du.y(33), du.x(154), du.y(39));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(m_ok, &QPushButton::clicked, this, &CFirmwareDlg::OnOk);
}

void CFirmwareDlg::OnOk() {
    // Only possible when the list is empty, that is when the minimum is above the maximum.
    if (m_list->currentIndex() < 0) {
        reject();
        return;
    }
    // The items are the decimal numbers themselves, so the text parses back to the version.
    m_firmware = m_list->currentText().toInt();
    accept();
}

void CFirmwareDlg::keyPressEvent(QKeyEvent* event) {
    // Without this, Escape would reject the dialog and Enter could accept it.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<int> CFirmwareDlg::choose(const kv840::TextSource& texts, QWidget* parent) {
    CFirmwareDlg dialog(texts, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.firmware();
}
