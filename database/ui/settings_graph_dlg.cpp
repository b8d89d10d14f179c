/*
 * Builds the modal graph settings dialog on top of a GraphSettingsDlgModel. The constructor picks
 * the settings, language and prompts, taking the program's own for any left null. It lays out the
 * controls, colours them, copies the model's values into them, and only then connects their
 * signals. Each user edit writes straight into the model's values and marks it modified. Default
 * resets the model and reloads the controls; Save shows the prompt that the model's save returns;
 * Exit asks the model's question, if any, before rejecting. Enter and Escape are swallowed.
 */
#include "settings_graph_dlg.h"

#include "app_settings.h"
#include "colour_picker_button.h"
#include "dialog_style.h"
#include "language.h"
#include "settings_dialog_colours.h"
#include "text_rows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using kv840::GraphColour;

namespace {

// Colour button, its label and the label's row of the language table, in dialog order.
struct ColourRow {
    int button;
    int label;
    int labelRow;
};
// Entry i is the button whose choice connectSignals writes to GraphColour(i), and which
// loadControls fills from the model's colour i, so this order must follow that enum. The five
// series rows use consecutive language rows from kGraphSeries1Colour.
constexpr ColourRow kColourRows[kv840::kGraphColourCount] = {
    {1080, 1079, kv840::row::kGraphBackgroundColour},
    {1086, 1081, kv840::row::kGraphTextColour},
    {1087, 1082, kv840::row::kGraphLinesColour},
    {1103, 1102, kv840::row::kGraphCursorColour},
    {1090, 1089, kv840::row::kGraphSeries1Colour},
    {1092, 1091, kv840::row::kGraphSeries1Colour + 1},
    {1094, 1093, kv840::row::kGraphSeries1Colour + 2},
    {1096, 1095, kv840::row::kGraphSeries1Colour + 3},
    {1098, 1097, kv840::row::kGraphSeries1Colour + 4},
};
// Each id becomes an object name through controlName: 1088 gives "ctl1088".
constexpr int kWidthEdit = 1088;
constexpr int kWidthLabel = 1083;
constexpr int kGridXBox = 1084;
constexpr int kGridYBox = 1085;
constexpr int kPointsBox = 1104;
constexpr int kDefaultButton = 1099;
constexpr int kSaveButton = 1100;
constexpr int kExitButton = 1101;
// Three digits are more than any line the graph could sensibly draw.
constexpr int kWidthDigits = 3;

// Turns a control id into the object name the dialog's widgets carry, for example 1100 gives
// "ctl1100".
QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

} // namespace

CSettingsGraphDlg::CSettingsGraphDlg(QWidget* parent)
    : CSettingsGraphDlg(SettingsGraphDlgEnv{}, parent) {}

// m_model is built from the settings and language chosen here, so it relies on being declared
// after m_settings and m_language, which the class keeps.
CSettingsGraphDlg::CSettingsGraphDlg(const SettingsGraphDlgEnv& env, QWidget* parent)
    : QDialog(parent), m_settings(env.settings ? *env.settings : appSettings()),
      m_language(env.language ? *env.language : lang()),
      m_prompts(env.prompts ? *env.prompts : kv840::qtSettingsDlgPrompts()),
      m_model(m_settings, m_language) {
    setObjectName(QStringLiteral("CSettingsGraphDlg"));
    setWindowTitle(text(kv840::row::kGraphSettingsCaption));
    setModal(true);
    // The order matters: m_width must exist before applyColours sets its palette, and loadControls
    // runs before connectSignals, so filling the controls at start reaches no handler.
    buildControls();
    applyColours();
    loadControls();
    connectSignals();
}

CSettingsGraphDlg::~CSettingsGraphDlg() = default;

QString CSettingsGraphDlg::text(int row) const {
    // Language rows may hold Windows line breaks; each "\r\n" becomes a single "\n" before it is
    // used as a caption.
    return m_language.text(row).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QLabel* CSettingsGraphDlg::label(int id, int row) {
    // Parented to the dialog, so Qt deletes it with the dialog; the caller only places it in a
    // layout.
    auto* widget = new QLabel(text(row), this);
    widget->setObjectName(controlName(id));
    return widget;
}

void CSettingsGraphDlg::buildControls() {
    // Only column 0 stretches, so the labels take any spare width while the pickers in column 1
    // keep their size.
    auto* form = new QGridLayout;
    form->setColumnStretch(0, 1);
    int line = 0;
    // One grid line per colour: the label in column 0, the picker in column 1. The width box then
    // takes the line after the last colour.
    for (int i = 0; i < kv840::kGraphColourCount; ++i) {
        const ColourRow& row = kColourRows[i];
        auto* button = new kv840::ColourPickerButton(this);
        button->setObjectName(controlName(row.button));
        button->setColumns(7);
        button->setOtherText(text(kv840::row::kGraphOtherColour));
        // The picker's "other" entry opens the prompts' colour chooser with the picker's colour as
        // its start value; the button is a child of this dialog, so the captured this outlives it.
        button->setOtherChooser(
            [this](int32_t initial) { return m_prompts.chooseColour(this, initial); });
        m_colours[static_cast<std::size_t>(i)] = button;
        form->addWidget(label(row.label, row.labelRow), line, 0);
        form->addWidget(button, line, 1);
        ++line;
    }
    m_width = new QLineEdit(this);
    m_width->setObjectName(controlName(kWidthEdit));
    m_width->setAlignment(Qt::AlignCenter);
    // The length cap and the validator together allow only digits, from "" to "999". The empty
    // text is accepted so the user can clear the box while typing, and it is passed on to the
    // model like any other edit.
    m_width->setMaxLength(kWidthDigits);
    m_width->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kWidthDigits)), m_width));
    m_width->setFixedWidth(72);
    form->addWidget(label(kWidthLabel, kv840::row::kGraphLineWidth), line, 0);
    form->addWidget(m_width, line, 1);

    const auto checkBox = [this](int id, int row) {
        auto* box = new QCheckBox(text(row), this);
        box->setObjectName(controlName(id));
        return box;
    };
    m_gridX = checkBox(kGridXBox, kv840::row::kGraphGridX);
    m_gridY = checkBox(kGridYBox, kv840::row::kGraphGridY);
    m_points = checkBox(kPointsBox, kv840::row::kGraphPoints);

    // Not auto-default, so a focused push button does not become the default button that Enter
    // would click.
    const auto button = [this](int id, int row) {
        auto* widget = new QPushButton(text(row), this);
        widget->setObjectName(controlName(id));
        widget->setAutoDefault(false);
        return widget;
    };
    m_defaultButton = button(kDefaultButton, kv840::row::kGraphDefault);
    m_saveButton = button(kSaveButton, kv840::row::kGraphSave);
    m_exitButton = button(kExitButton, kv840::row::kGraphExit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_defaultButton);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);

    // The check boxes sit under the grid, then a 6-pixel gap, then the button row with Default on
    // the left and Save and Exit pushed right by the stretch.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_gridX);
    layout->addWidget(m_gridY);
    layout->addWidget(m_points);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

void CSettingsGraphDlg::applyColours() {
    // The program settings dialog's rule: background, static texts and edit boxes in the
    // interface colours, every other control in the platform's.
    const auto colours = kv840::dialogColoursOf(m_settings);
    kv840::applyDialogColours(*this, colours);
    // Only the Active and Inactive groups get the interface colours, so a disabled width box keeps
    // the platform's look.
    QPalette pal = m_width->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, colours.background);
        pal.setColor(group, QPalette::Text, colours.text);
    }
    m_width->setPalette(pal);
}

void CSettingsGraphDlg::loadControls() {
    const kv840::GraphSettingsValues& v = m_model.values();
    for (int i = 0; i < kv840::kGraphColourCount; ++i) {
        m_colours[static_cast<std::size_t>(i)]->setColour(v.colours[static_cast<std::size_t>(i)]);
    }
    // setText and setChecked emit neither textEdited nor clicked, the signals connectSignals
    // listens to. Reloading these controls therefore leaves the model's modified flag as it is.
    // Any nonzero stored value shows as checked.
    m_width->setText(QString::number(v.width));
    m_gridX->setChecked(v.gridX != 0);
    m_gridY->setChecked(v.gridY != 0);
    m_points->setChecked(v.points != 0);
}

void CSettingsGraphDlg::connectSignals() {
    for (int i = 0; i < kv840::kGraphColourCount; ++i) {
        // i is captured by value, so button i always writes GraphColour(i) in the model's values.
        connect(m_colours[static_cast<std::size_t>(i)], &kv840::ColourPickerButton::colourChosen,
                this, [this, i](int32_t colour) {
                    m_model.values().colour(static_cast<GraphColour>(i)) = colour;
                    m_model.setModified();
                });
    }
    // Only the user's edits count: loading the controls uses setText, which this ignores.
    connect(m_width, &QLineEdit::textEdited, this, &CSettingsGraphDlg::widthEdited);
    // field points to an int32_t member of the values, so one lambda serves all three boxes.
    // clicked carries the new state, which is stored as 1 or 0.
    const auto trackCheck = [this](QCheckBox* box, int32_t kv840::GraphSettingsValues::*field) {
        connect(box, &QCheckBox::clicked, this, [this, field](bool checked) {
            m_model.values().*field = checked ? 1 : 0;
            m_model.setModified();
        });
    };
    trackCheck(m_gridX, &kv840::GraphSettingsValues::gridX);
    trackCheck(m_gridY, &kv840::GraphSettingsValues::gridY);
    trackCheck(m_points, &kv840::GraphSettingsValues::points);
    connect(m_defaultButton, &QPushButton::clicked, this, &CSettingsGraphDlg::resetToDefaults);
    connect(m_saveButton, &QPushButton::clicked, this, &CSettingsGraphDlg::save);
    connect(m_exitButton, &QPushButton::clicked, this, &CSettingsGraphDlg::exit);
}

void CSettingsGraphDlg::widthEdited(const QString& widthText) {
    // The model parses the typed text. Only when it returns a text to show does the box change;
    // that setText emits no textEdited, so this slot is not entered again.
    if (const auto shown = m_model.widthEdited(widthText)) {
        m_width->setText(*shown);
        // The next keystroke replaces the restored 1 instead of extending it.
        m_width->selectAll();
    }
}

void CSettingsGraphDlg::resetToDefaults() {
    // The model is reset first, then the widgets are refilled from it, so they show the defaults
    // without the reload itself counting as edits.
    m_model.reset();
    loadControls();
}

void CSettingsGraphDlg::save() {
    // The model writes the values and returns the prompt to show; the user's answer is not used.
    m_prompts.ask(this, m_model.save());
}

void CSettingsGraphDlg::exit() {
    // With no question due, Exit closes at once. Any answer but Yes, including closing the
    // question box, keeps the dialog open.
    if (const auto question = m_model.exitQuestion()) {
        if (m_prompts.ask(this, *question) != kv840::PromptAnswer::Yes) {
            return;
        }
    }
    reject();
}

void CSettingsGraphDlg::keyPressEvent(QKeyEvent* event) {
    // Accepting the event keeps it from QDialog::keyPressEvent, which would otherwise press the
    // default button on Enter or reject the dialog on Escape.
    if (kv840::isEnterOrEscape(*event)) {
        // This dialog closes only through its own buttons or the close box.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
