/*
 * A top-level window for controlling the channel outputs by hand. Each channel row has on and off
 * buttons, a power box with a spin control and a set button, and each sends one load command
 * through LoadWriter. The program-logic part is built and labelled but stays disabled. Every power
 * box text goes through checkPower. A refused text is replaced and answered with a warning, which
 * is posted to the event loop once the window is shown and counted until then. The window
 * registers itself in the core's loadManagement worker slot for its lifetime.
 */
#include "load_manual_dlg.h"

#include "cool_button.h"
#include "dialog_style.h"
#include "dialog_units.h"
#include "kv840_icons.h"
#include "load_num_edit.h"
#include "message_box.h"
#include "settings_dialog_colours.h"
#include "svg_pixmap.h"
#include "xlabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace row = kv840::row;
using kv840::params::LoadCommand;

namespace {

// The window's template, in dialog units.
constexpr int kWidthDu = 283;
constexpr int kHeightDu = 271;
using kv840::DuRect;
// The program-logic group, upper part.
constexpr DuRect kManualRect{10, 6, 150, 10};     // 1079
constexpr DuRect kLogicRect{10, 19, 180, 10};     // 1080
constexpr DuRect kLogicPromptRect{10, 35, 88, 8}; // 1087
constexpr DuRect kProgramsRect{100, 33, 104, 13}; // 1083
constexpr DuRect kStartRect{212, 6, 64, 18};      // 1084
constexpr DuRect kStopRect{212, 28, 64, 18};      // 1085
constexpr DuRect kInfoRect{10, 50, 266, 52};      // 1082
constexpr DuRect kStateRect{10, 106, 266, 14};    // 1086
// The channels, lower part: "2P" on the left, "PID" on the right, the
// channel labels between them; channel 1 on top.
constexpr DuRect kTwoPositionRect{4, 126, 122, 114}; // 1061
constexpr DuRect kPidRect{170, 126, 109, 114};       // 1062
// Row y of channel c is 140 + 24 * (c - 1): 140 for channel 1, 212 for channel 4.
constexpr int kFirstLineDu = 140;
constexpr int kLineStepDu = 24;
constexpr DuRect kOnRect{9, 0, 55, 18};        // 1039..1042, y from the row
constexpr DuRect kOffRect{66, 0, 55, 18};      // 1043..1046
constexpr DuRect kLabelRect{126, 5, 44, 8};    // 1057..1060
constexpr DuRect kPowerRect{176, 3, 30, 12};   // 1047, 1049, 1051, 1053
constexpr DuRect kSpinRect{206, 3, 10, 12};    // 1048, 1050, 1052, 1054
constexpr DuRect kSetRect{221, 0, 52, 18};     // 1035..1038
constexpr DuRect kCloseRect{219, 248, 58, 16}; // 1056

constexpr int kOnId = 1039;
constexpr int kOffId = 1043;
constexpr int kLabelId = 1057;
// Box and spin ids alternate: channel 3's box is 1051 and its spin is 1052.
constexpr int kPowerId = 1047; // the spin control is the id after its box
constexpr int kSetId = 1035;

constexpr int kStateFontPoints = 10;
constexpr QColor kStateText{54, 18, 255};
constexpr QColor kStateBackground{255, 242, 209};

// controlName(1056) gives "ctl1056".
QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

template <typename T>
T* makeControl(QWidget* parent, int id, const QRect& geometry) {
    // Created with a parent, so Qt deletes the control with the window.
    auto* control = new T(parent);
    control->setObjectName(controlName(id));
    control->setGeometry(geometry);
    return control;
}

CCoolButton* makeCoolButton(QWidget* parent, int id, const QRect& geometry,
                            const kv840::icons::ButtonFaces& faces) {
    auto* button = makeControl<CCoolButton>(parent, id, geometry);
    // Enter does nothing in this window, not even on a focused button.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The faces are rendered at the button's own pixel size.
    const QSize face = geometry.size();
    button->SetIcons(kv840::loadPicture(QString::fromLatin1(faces.normal), face),
                     kv840::loadPicture(QString::fromLatin1(faces.pressed), face),
                     kv840::loadPicture(QString::fromLatin1(faces.hover), face));
    return button;
}

// The window's messages: modal to the window only, so that the main window
// stays live, and on top of all windows.
kv840::MessagePlacement loadPlacement() {
    kv840::MessagePlacement placement;
    placement.onTop = true;
    placement.ownerModal = true;
    placement.messageName = QStringLiteral("loadMessageBox");
    placement.questionName = placement.messageName;
    return placement;
}

} // namespace

// Passed-in prompts are used and must outlive the window. With none passed, the window makes its
// own OwnerMessages, and m_prompts refers to that.
CDialogManualControl::CDialogManualControl(kv840::PanelCore& core,
                                           kv840::params::RegisterAccess& registers,
                                           kv840::Prompts* prompts)
    // No parent: a message modal to a window also holds back the window's
    // parents, and the main window must stay live under this one's messages.
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_core(core),
      m_ownPrompts(prompts != nullptr
                       ? nullptr
                       : std::make_unique<kv840::OwnerMessages>(this, loadPlacement())),
      m_prompts(prompts != nullptr ? *prompts : *m_ownPrompts),
      m_writer(std::make_unique<kv840::params::LoadWriter>(registers, m_prompts, core.texts())) {
    setObjectName(QStringLiteral("dialogManualControl"));
    kv840::initResources();
    setWindowIcon(QIcon(QString::fromLatin1(kv840::icons::kLoadManagement)));
    buildControls();
    // The controls must exist before any texts, colours or connections are applied.
    setTexts();
    setColours();
    connectSignals();
    // Must follow connectSignals: setting the start texts fires textChanged, which is what fills
    // m_power. m_shown is still false at this point, so a refused start value only adds to
    // m_pendingRangeMessages.
    startValues();

    kv840::WorkerSlot& slot = m_core.workers().loadManagement;
    // The handle is this window's address as an integer.
    slot.setHandle(static_cast<int64_t>(reinterpret_cast<quintptr>(this)));
    slot.setRunning(1);
}

CDialogManualControl::~CDialogManualControl() {
    // The writer goes first, before the slot is marked ended.
    m_writer.reset();
    m_core.workers().loadManagement.markEnded();
}

void CDialogManualControl::buildControls() {
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    setFixedSize(du.size(kWidthDu, kHeightDu));

    // Group boxes first, so that the controls they frame lie above them.
    m_twoPositionGroup = makeControl<QGroupBox>(this, 1061, du.rect(kTwoPositionRect));
    m_pidGroup = makeControl<QGroupBox>(this, 1062, du.rect(kPidRect));

    m_manual = makeControl<QCheckBox>(this, 1079, du.rect(kManualRect));
    m_logic = makeControl<QCheckBox>(this, 1080, du.rect(kLogicRect));
    m_logicPrompt = makeControl<QLabel>(this, 1087, du.rect(kLogicPromptRect));
    m_programs = makeControl<QComboBox>(this, 1083, du.rect(kProgramsRect));
    m_info = makeControl<QTextEdit>(this, 1082, du.rect(kInfoRect));
    m_info->setReadOnly(true);
    m_start = makeCoolButton(this, 1084, du.rect(kStartRect), kv840::icons::kLoadOnFaces);
    m_stop = makeCoolButton(this, 1085, du.rect(kStopRect), kv840::icons::kLoadOffFaces);
    m_state = makeControl<CXLabel>(this, 1086, du.rect(kStateRect));
    m_state->SetFontSize(kStateFontPoints);
    m_state->setTextColour(kStateText);
    m_state->setBackgroundColour(kStateBackground);

    for (int c = 1; c <= kChannels; ++c) {
        const int y = kFirstLineDu + kLineStepDu * (c - 1);
        ChannelRow& r = row(c);
        r.on = makeCoolButton(this, kOnId + c - 1, du.rect(kOnRect, y), kv840::icons::kLoadOnFaces);
        r.off =
            makeCoolButton(this, kOffId + c - 1, du.rect(kOffRect, y), kv840::icons::kLoadOffFaces);
        r.label = makeControl<QLabel>(this, kLabelId + c - 1, du.rect(kLabelRect, y));
        r.label->setAlignment(Qt::AlignCenter);
        r.power = makeControl<CNumEdit>(this, kPowerId + 2 * (c - 1), du.rect(kPowerRect, y));
        r.spin = makeControl<kv840::params::PowerSpin>(this, kPowerId + 2 * (c - 1) + 1,
                                                       du.rect(kSpinRect, y));
        r.set =
            makeCoolButton(this, kSetId + c - 1, du.rect(kSetRect, y), kv840::icons::kLoadSetFaces);
    }

    m_close = makeControl<QPushButton>(this, 1056, du.rect(kCloseRect));
    m_close->setAutoDefault(false);
    m_close->setDefault(false);
}

void CDialogManualControl::setTexts() {
    const kv840::TextSource& texts = m_core.texts();
    setWindowTitle(texts.text(row::kLoadManagementTitle));
    m_twoPositionGroup->setTitle(texts.text(row::kLoadTwoPosition));
    m_pidGroup->setTitle(texts.text(row::kLoadPid));
    for (int c = 1; c <= kChannels; ++c) {
        ChannelRow& r = row(c);
        r.on->setText(texts.text(row::kLoadOn));
        r.off->setText(texts.text(row::kLoadOff));
        // The channel label rows are consecutive from kLoadChannel1.
        r.label->setText(texts.text(row::kLoadChannel1 + c - 1));
        r.set->setText(texts.text(row::kLoadSet));
    }
    m_manual->setText(texts.text(row::kLoadManualControl));
    m_logic->setText(texts.text(row::kLoadLogicControl));
    m_logicPrompt->setText(texts.text(row::kLoadLogicPrompt));
    m_programs->addItem(texts.text(row::kLoadProgram1));
    m_programs->addItem(texts.text(row::kLoadProgram2));
    m_start->setText(texts.text(row::kLoadStart));
    m_stop->setText(texts.text(row::kLoadStop));
    m_state->setText(texts.text(row::kLoadLogicDisabled));
    m_close->setText(texts.text(row::kLoadClose));
}

void CDialogManualControl::setColours() {
    const kv840::DialogColours colours = kv840::dialogColoursOf(m_core.settings());
    kv840::applyDialogColours(*this, colours);
    // Power boxes take colours through their palette; cool buttons take an explicit background.
    for (ChannelRow& r : m_rows) {
        QPalette pal = r.power->palette();
        pal.setColor(QPalette::Base, colours.background);
        pal.setColor(QPalette::Text, colours.text);
        r.power->setPalette(pal);
        for (CCoolButton* button : {r.on, r.off, r.set}) {
            button->setBackgroundColour(colours.background);
        }
    }
    m_start->setBackgroundColour(colours.background);
    m_stop->setBackgroundColour(colours.background);
}

void CDialogManualControl::connectSignals() {
    for (int c = 1; c <= kChannels; ++c) {
        ChannelRow& r = row(c);
        // Each lambda captures its channel number by value, so every row acts only on its own
        // channel.
        connect(r.on, &QPushButton::clicked, this, [this, c] { OnSwitchOn(c); });
        connect(r.off, &QPushButton::clicked, this, [this, c] { OnSwitchOff(c); });
        connect(r.set, &QPushButton::clicked, this, [this, c] { OnSetPower(c); });
        connect(r.power, &QLineEdit::textChanged, this, [this, c] { powerTextChanged(c); });
        connect(r.spin, &kv840::params::PowerSpin::stepped, this,
                [this, c](int delta) { step(c, delta); });
    }
    // Manual control is the only mode there is: the box cannot be cleared.
    connect(m_manual, &QCheckBox::clicked, this, [this] { m_manual->setChecked(true); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

void CDialogManualControl::startValues() {
    for (int c = 1; c <= kChannels; ++c) {
        // The device's current outputs, through the power check like any
        // other text of the box.
        row(c).power->setText(kv840::params::startPowerText(m_core.live().pollTable, c));
    }

    const kv840::params::ProgramLogicStart logic =
        kv840::params::resetProgramLogic(m_core.settings());
    m_programs->setCurrentIndex(logic.selected);
    // A negative row means there is no info text.
    if (logic.infoRow >= 0) {
        m_info->setPlainText(m_core.texts().text(logic.infoRow));
    }
    m_manual->setChecked(true);
    m_logic->setChecked(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_logic, m_info, m_programs, m_start, m_stop}) {
        w->setEnabled(false);
    }
}

void CDialogManualControl::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Queued warnings are shown on the first show only.
    if (m_shown) {
        return;
    }
    m_shown = true;
    if (m_pendingRangeMessages > 0) {
        QTimer::singleShot(0, this, [this] {
            // Checked before each message, because the window can be destroyed while a message is
            // up.
            const QPointer<CDialogManualControl> self(this);
            while (!self.isNull() && m_pendingRangeMessages > 0) {
                --m_pendingRangeMessages;
                showRangeMessage();
            }
        });
    }
}

void CDialogManualControl::powerTextChanged(int channel) {
    ChannelRow& r = row(channel);
    int32_t& power = m_power[static_cast<std::size_t>(channel - 1)];
    const kv840::params::PowerCheck check = kv840::params::checkPower(power, r.power->text());
    // Stored even when the text is accepted; m_power, not the box text, is what Set sends.
    power = check.value;
    if (!check.refused) {
        return;
    }
    // setText fires textChanged again, so this runs once more with the value checkPower gave back.
    r.power->setText(QString::number(check.value));
    if (m_shown) {
        // From the event loop, not from inside the box's change: the main
        // window stays live under the message, and a disconnect there
        // destroys this window while the message is up.
        QTimer::singleShot(0, this, &CDialogManualControl::showRangeMessage);
    } else {
        // Shown by showEvent once the window first appears.
        ++m_pendingRangeMessages;
    }
}

void CDialogManualControl::showRangeMessage() {
    m_prompts.ask(this, kv840::messagePrompt(m_core.texts().text(row::kPowerRange),
                                             m_core.texts().text(row::kWarningCaption),
                                             kv840::MessageIcon::Warning));
}

void CDialogManualControl::step(int channel, int delta) {
    // Kept in 0..kLoadPowerMax: from 0, a step of -1 stays at 0. setText then updates m_power
    // through powerTextChanged.
    const int32_t next =
        std::clamp(powerValue(channel) + delta, int32_t{0}, kv840::device::kLoadPowerMax);
    row(channel).power->setText(QString::number(next));
}

void CDialogManualControl::OnSwitchOn(int channel) {
    write(channel, kv840::params::kLoadSwitchOn);
}

void CDialogManualControl::OnSwitchOff(int channel) {
    write(channel, kv840::params::kLoadSwitchOff);
}

void CDialogManualControl::OnSetPower(int channel) {
    write(channel, powerValue(channel));
}

void CDialogManualControl::write(int channel, int32_t value) {
    // Address and retries are read from the settings at each command, so a changed setting applies
    // to the next one.
    const CAppSettings& settings = m_core.settings();
    m_writer->submit(LoadCommand{channel, value},
                     {static_cast<uint32_t>(settings.modbus_adr), settings.modbus_responce});
}

int32_t CDialogManualControl::powerValue(int channel) const {
    // The last value checkPower returned, which may differ from what the box shows while it is
    // being edited.
    return m_power[static_cast<std::size_t>(channel - 1)];
}

bool CDialogManualControl::isWriting() const {
    return m_writer->busy();
}

void CDialogManualControl::keyPressEvent(QKeyEvent* event) {
    if (kv840::isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget* makeLoadManagementWindow(kv840::PanelCore& core) {
    // A parentless window on the shared lum_io registers with its own message boxes; the caller
    // owns it.
    return new CDialogManualControl(core, kv840::params::LumIoRegisters::instance(), nullptr);
}
