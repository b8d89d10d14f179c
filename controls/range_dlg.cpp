/*
 * Builds a dialog of minimum and maximum sliders for each channel of a RangeValues, in a
 * two-column grid of group boxes. m_values is the working copy: the constructor loads it into the
 * sliders, and takeSliderPositions copies every slider back and refreshes the number labels. It
 * runs on each slider move. Save and the close box accept; Cancel rejects. Enter and Esc are
 * swallowed, so neither ends the dialog.
 */
#include "range_dlg.h"

#include "language.h"
#include "text_rows.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Ticks and page steps every 10 units; the slider's range clamps any value set on it.
QSlider* makeSlider(QWidget* parent, int low, int high, const QString& name) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(low, high);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(10);
    s->setPageStep(10);
    s->setMinimumWidth(160);
    return s;
}

QLabel* makeValueLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // The width of "-000" fits a sign and three digits, so labels do not jump as values change.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-000")));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

CRangeDlg::CRangeDlg(const kv840::RangeValues& values, const kv840::DialogColours& colours,
                     QWidget* parent)
    : QDialog(parent), m_values(values) {
    setObjectName(QStringLiteral("rangeDialog"));
    buildLayout();
    setTexts();
    kv840::applyDialogColours(*this, colours);
    // Signals are connected only after this loop, because a connected setValue would make
    // takeSliderPositions copy sliders not yet set over the values still to come.
    for (int c = 0; c < kv840::RangeValues::kChannels; ++c) {
        m_maxSliders[c]->setValue(m_values.maximum[c]);
        m_minSliders[c]->setValue(m_values.minimum[c]);
    }
    // A value from outside the slider's limits now reads as the limit it was moved to.
    takeSliderPositions();
    connectSignals();
}

void CRangeDlg::buildLayout() {
    auto* grid = new QGridLayout;
    for (int c = 0; c < kv840::RangeValues::kChannels; ++c) {
        const QString n = QString::number(c + 1);
        auto* group = new QGroupBox(this);
        group->setObjectName(QStringLiteral("channelGroup") + n);
        m_groups[c] = group;
        m_maxTitles[c] = new QLabel(group);
        m_maxTitles[c]->setObjectName(QStringLiteral("maxTitle") + n);
        m_minTitles[c] = new QLabel(group);
        m_minTitles[c]->setObjectName(QStringLiteral("minTitle") + n);
        m_maxSliders[c] = makeSlider(group, kv840::RangeValues::kMaxLow,
                                     kv840::RangeValues::kMaxHigh, QStringLiteral("maxSlider") + n);
        m_minSliders[c] = makeSlider(group, kv840::RangeValues::kMinLow,
                                     kv840::RangeValues::kMinHigh, QStringLiteral("minSlider") + n);
        m_maxLabels[c] = makeValueLabel(group, QStringLiteral("maxValue") + n);
        m_minLabels[c] = makeValueLabel(group, QStringLiteral("minValue") + n);

        auto* rows = new QGridLayout(group);
        rows->addWidget(m_maxTitles[c], 0, 0);
        rows->addWidget(m_maxSliders[c], 0, 1);
        rows->addWidget(m_maxLabels[c], 0, 2);
        rows->addWidget(m_minTitles[c], 1, 0);
        rows->addWidget(m_minSliders[c], 1, 1);
        rows->addWidget(m_minLabels[c], 1, 2);
        // Channels fill two columns: channel index 2 goes to row 1, column 0.
        grid->addWidget(group, c / 2, c % 2);
    }

    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // With no default or auto-default button, Enter presses neither Save nor Cancel.
    for (QPushButton* b : {m_save, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
}

void CRangeDlg::setTexts() {
    const CLanguage& l = lang();
    setWindowTitle(l.text(kv840::row::kRangeCaption));
    m_save->setText(l.text(kv840::row::kRangeSave));
    m_cancel->setText(l.text(kv840::row::kRangeCancel));
    for (int c = 0; c < kv840::RangeValues::kChannels; ++c) {
        // Channel captions are consecutive text rows from kRangeChannel1.
        m_groups[c]->setTitle(l.text(kv840::row::kRangeChannel1 + c));
        m_maxTitles[c]->setText(l.text(kv840::row::kRangeMaximum));
        m_minTitles[c]->setText(l.text(kv840::row::kRangeMinimum));
    }
}

void CRangeDlg::connectSignals() {
    for (int c = 0; c < kv840::RangeValues::kChannels; ++c) {
        connect(m_maxSliders[c], &QSlider::valueChanged, this, &CRangeDlg::takeSliderPositions);
        connect(m_minSliders[c], &QSlider::valueChanged, this, &CRangeDlg::takeSliderPositions);
    }
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies all channels on any one move, so m_values always matches every slider.
void CRangeDlg::takeSliderPositions() {
    for (int c = 0; c < kv840::RangeValues::kChannels; ++c) {
        m_values.maximum[c] = m_maxSliders[c]->value();
        m_values.minimum[c] = m_minSliders[c]->value();
    }
    refreshLabels();
}

void CRangeDlg::refreshLabels() {
    for (int c = 0; c < kv840::RangeValues::kChannels; ++c) {
        m_maxLabels[c]->setText(QString::number(m_values.maximum[c]));
        m_minLabels[c]->setText(QString::number(m_values.minimum[c]));
    }
}

void CRangeDlg::closeEvent(QCloseEvent* event) {
    // The close box keeps what the sliders show, like Save.
    if (isVisible()) {
        accept();
    }
    event->accept();
}

void CRangeDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc are consumed here, so QDialog's default handling cannot accept or reject the
    // dialog.
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
