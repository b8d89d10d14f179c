/*
 * Builds the settings dialog from five groups of controls, each control named "ctl" plus its
 * numeric id, and edits a working copy of the settings held by m_model. The constructor builds,
 * colours and loads the controls, applies the enable rules, clears the modified mark and only then
 * connects the handlers. Each handler writes one control's value back into the working copy and
 * marks it modified unless m_loading is set. The rules enable or disable whole id lists by name.
 * Save checks a candidate copy of the settings first and then shows the prompts the model returns.
 */
#include "settings_dlg.h"

#include "app_settings.h"
#include "ip_address_edit.h"
#include "kv840_icons.h"
#include "language.h"
#include "my_browse.h"
#include "panel_publisher.h"
#include "rect_color.h"
#include "serial_ports.h"
#include "settings_paths.h"
#include "svg_pixmap.h"
#include "text_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <span>

using kv840::ColourSlot;
using kv840::SettingsDlgValues;
namespace row = kv840::row;

namespace {

// Controls switched by the link rule, labels included.
constexpr int kSerialControls[] = {1017, 1010, 1018, 1014, 1019, 1015, 1020, 1016};
constexpr int kNetworkControls[] = {1059, 1057, 1060, 1058};
// applyLinkRule always enables these, since the port list's text decides the link kind and must
// stay editable in both modes.
constexpr int kPortControls[] = {1012, 1011};
// Controls switched by the database check box.
constexpr int kDatabaseControls[] = {1043, 1064, 1044, 1045, 1046};
// Controls switched by the MQTT check box; the CA file's also need TLS.
constexpr int kMqttControls[] = {1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110,
                                 1111, 1112, 1115, 1116, 1117, 1118, 1119, 1120};
// The CA file's caption and edit: enabled only when both the MQTT and the TLS boxes are checked.
constexpr int kMqttCaControls[] = {1113, 1114};

// Swatch, "Change" button and label of each colour slot, with the label's row of the
// language table.
struct ColourRow {
    int swatch;
    int button;
    int label;
    int labelRow;
};
// Indexed by ColourSlot value: buildInterfaceGroup, loadControls and connectSignals use the array
// position as the slot, and buildInterfaceGroup also uses it as the grid row.
constexpr ColourRow kColourRows[kv840::kColourSlots] = {
    {1063, 1062, 1061, kv840::row::kSettingsTextColour},
    {1035, 1038, 1032, kv840::row::kSettingsBackgroundColour},
    {1036, 1039, 1033, kv840::row::kSettingsValueTextColour},
    {1037, 1040, 1034, kv840::row::kSettingsValueBackgroundColour},
};

constexpr int kGroupIconSize = 32;
// Nine digits plus a sign: any 32-bit value loaded from the file fits unchanged.
constexpr int kNumberEditLength = 11;

// Every control's object name; setControlsEnabled and the lookup of the repeat caption find
// controls by it. For example, id 1011 gives "ctl1011".
QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

// A stored index outside the list leaves the list with no selection (-1) instead of clamping it.
// For example, 7 in a four-item list shows blank.
void setCurrentIndexOrNone(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

// An empty environment: every dependency falls back to the program's own.
CSettingsDlg::CSettingsDlg(QWidget* parent) : CSettingsDlg(SettingsDlgEnv{}, parent) {}

// m_model is built from m_settings and m_language, so those must already be initialised, which
// holds only if they are declared before it.
CSettingsDlg::CSettingsDlg(const SettingsDlgEnv& env, QWidget* parent)
    : QDialog(parent), m_settings(env.settings ? *env.settings : appSettings()),
      m_language(env.language ? *env.language : lang()),
      m_prompts(env.prompts ? *env.prompts : kv840::qtSettingsDlgPrompts()),
      m_scanPorts(env.scanSerialPorts ? env.scanSerialPorts
                                      : [] { return kv840::scanSerialPorts(); }),
      m_defaultDatabasePath(env.defaultDatabasePath.isEmpty() ? kv840::defaultDatabasePath()
                                                              : env.defaultDatabasePath),
      m_model(m_settings, m_language) {
    kv840::initResources();
    setObjectName(QStringLiteral("CSettingsDlg"));
    setWindowTitle(text(kv840::row::kSettingsCaption));
    setWindowIcon(
        QIcon(kv840::loadPicture(QString::fromLatin1(kv840::icons::kSettings), {32, 32})));
    setModal(true);

    buildControls();
    applyColours();

    // No handler is connected yet, so this load writes nothing back. The flag is set to match the
    // same sequence in resetToDefaults, where handlers are live.
    m_loading = true;
    // Serial ports are scanned only here; loadControls adds the saved port name to the list even
    // when the scan did not find it.
    loadControls(m_model.values(), kv840::portListItems(m_scanPorts()));
    m_loading = false;
    // The working copy names the port the list actually shows.
    m_model.values().com_name = m_portList->currentText();

    // The rules read the loaded check boxes and port text, so they follow the load. Each calls
    // changed(), which is why clearModified comes after them: a freshly opened dialog counts as
    // unmodified.
    applyDatabaseRule();
    applyMqttRule();
    applyLinkRule();
    m_model.clearModified();
    // Connected last, so none of the setup above fires a tracking handler.
    connectSignals();
}

CSettingsDlg::~CSettingsDlg() = default;

// Table rows break lines with "\r\n"; Qt widgets want "\n". For example, "A\r\nB" becomes "A\nB".
QString CSettingsDlg::text(int row) const {
    return m_language.text(row).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QLabel* CSettingsDlg::label(int id, int row) {
    auto* widget = new QLabel(text(row), this);
    widget->setObjectName(controlName(id));
    return widget;
}

QComboBox* CSettingsDlg::list(int id, const QStringList& items) {
    auto* widget = new QComboBox(this);
    widget->setObjectName(controlName(id));
    widget->addItems(items);
    return widget;
}

QLineEdit* CSettingsDlg::numberEdit(int id) {
    auto* widget = new QLineEdit(this);
    widget->setObjectName(controlName(id));
    // Only digits, or nothing, can be typed, so no sign or letter reaches numberFromDigits from
    // the keyboard.
    widget->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), widget));
    widget->setMaxLength(kNumberEditLength);
    return widget;
}

QLineEdit* CSettingsDlg::textEdit(int id) {
    auto* widget = new QLineEdit(this);
    widget->setObjectName(controlName(id));
    // Caps typed text at the length the settings can store.
    widget->setMaxLength(static_cast<int>(kv840::kMaxTextSetting));
    return widget;
}

QCheckBox* CSettingsDlg::checkBox(int id, int row) {
    auto* widget = new QCheckBox(text(row), this);
    widget->setObjectName(controlName(id));
    return widget;
}

QPushButton* CSettingsDlg::button(int id, int row) {
    auto* widget = new QPushButton(text(row), this);
    widget->setObjectName(controlName(id));
    // Enter must never press a button of this dialog.
    widget->setAutoDefault(false);
    widget->setDefault(false);
    return widget;
}

namespace {

// A group box with its decorative icon to the left of its contents.
QGroupBox* groupWithIcon(QWidget* parent, int id, const QString& title, int iconId,
                         const char* iconPath, QLayout* contents) {
    // The icon is named "icon" plus its id, not "ctl", so setControlsEnabled never disables it.
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(controlName(id));
    auto* icon = new QLabel(group);
    icon->setObjectName(QStringLiteral("icon%1").arg(iconId));
    icon->setPixmap(
        kv840::loadPicture(QString::fromLatin1(iconPath), {kGroupIconSize, kGroupIconSize}));
    icon->setFixedSize(kGroupIconSize, kGroupIconSize);
    auto* layout = new QHBoxLayout(group);
    // The icon stays at the top, and stretch factor 1 gives any extra width to the form.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(contents, 1);
    return group;
}

} // namespace

QGroupBox* CSettingsDlg::buildConnectionGroup() {
    m_portList = list(1011, {});
    // Editable so that a port the scan missed can be typed; NoInsert keeps typed names out of the
    // item list, while currentTextChanged still reports them.
    m_portList->setEditable(true);
    m_portList->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would silently extend a typed path to a listed one.
    m_portList->setCompleter(nullptr);
    m_speed = list(1010, kv840::speedItems());
    QStringList parity;
    // Parity names come from the language table and are translated; the other lists use fixed
    // items.
    for (const int row : kv840::kParityRows) {
        parity << text(row);
    }
    m_parity = list(1014, parity);
    m_stopBits = list(1015, kv840::stopBitsItems());
    m_dataBits = list(1016, kv840::dataBitsItems());
    m_ipAddress = new kv840::IpAddressEdit(this);
    m_ipAddress->setObjectName(controlName(1057));
    m_tcpPort = numberEdit(1058);
    m_deviceAddress = numberEdit(1021);
    m_mode = list(1024, kv840::modeItems());
    m_timeout = numberEdit(1025);
    m_repeats = list(1028, kv840::repeatItems());
    m_lostConnect = numberEdit(1029);

    // The caption ids match those in kSerialControls and kNetworkControls, so a rule disables a
    // caption together with its control. For example, speed caption 1017 and speed list 1010 are
    // both serial controls.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {label(1012, row::kSettingsComPort), m_portList},
        {label(1017, row::kSettingsSpeed), m_speed},
        {label(1018, row::kSettingsParity), m_parity},
        {label(1019, row::kSettingsStopBits), m_stopBits},
        {label(1020, row::kSettingsDataBits), m_dataBits},
        {label(1059, row::kSettingsIpAddress), m_ipAddress},
        {label(1060, row::kSettingsTcpPort), m_tcpPort},
        {label(1022, row::kSettingsDeviceAddress), m_deviceAddress},
        {label(1023, row::kSettingsMode), m_mode},
        {label(1026, row::kSettingsTimeout), m_timeout},
        {label(1027, row::kSettingsRepeats), m_repeats},
        {label(1030, row::kSettingsLostConnect), m_lostConnect},
    };
    auto* form = new QGridLayout;
    int r = 0;
    for (const auto& [caption, control] : rows) {
        form->addWidget(caption, r, 0);
        form->addWidget(control, r, 1);
        ++r;
    }
    // Only the long repeat-count caption breaks into lines; the others stay on one.
    findChild<QLabel*>(controlName(1027))->setWordWrap(true);
    form->setColumnStretch(1, 1);
    // An empty stretching row under the last one keeps the rows packed at the top.
    form->setRowStretch(r, 1);
    return groupWithIcon(this, 1013, text(row::kSettingsConnectionGroup), 138,
                         kv840::icons::kConnect, form);
}

QGroupBox* CSettingsDlg::buildInterfaceGroup() {
    auto* form = new QGridLayout;
    for (int slot = 0; slot < kv840::kColourSlots; ++slot) {
        const ColourRow& row = kColourRows[slot];
        auto* swatch = new CRectColor(this);
        swatch->setObjectName(controlName(row.swatch));
        m_swatches[static_cast<size_t>(slot)] = swatch;
        // Both arrays are indexed by slot, so changeColour(slot) reaches the matching swatch.
        m_colourButtons[static_cast<size_t>(slot)] =
            button(row.button, kv840::row::kSettingsChangeColour);
        // A sunken frame keeps a swatch visible when it matches the dialog's background.
        auto* frame = new QFrame(this);
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(1);
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(1, 1, 1, 1);
        frameLayout->addWidget(swatch);
        form->addWidget(label(row.label, row.labelRow), slot, 0);
        form->addWidget(frame, slot, 1);
        form->addWidget(m_colourButtons[static_cast<size_t>(slot)], slot, 2);
    }
    // Column 0 holds the captions; it takes the spare width, so the swatches and buttons stay at
    // their natural size.
    form->setColumnStretch(0, 1);
    return groupWithIcon(this, 1031, text(row::kSettingsInterfaceGroup), 142,
                         kv840::icons::kInterface, form);
}

QGroupBox* CSettingsDlg::buildDatabaseGroup() {
    m_dbEnable = checkBox(1042, row::kSettingsDatabaseEnable);
    m_period = numberEdit(1064);
    m_period->setAlignment(Qt::AlignCenter);
    m_dbPath = new CMyBrowse(this);
    m_dbPath->setObjectName(controlName(1045));
    m_dbPath->setPrompts(&m_prompts);
    // The model decides the file request; the default database path is passed so it can be offered
    // when the field holds nothing usable.
    m_dbPath->setFileRequest([this](const QString& current) {
        return m_model.databaseFileRequest(current, m_defaultDatabasePath);
    });
    m_dbPath->setCreateQuestion(
        [this](const QString& path) { return m_model.createFileQuestion(path); });
    // The hint carries its own line breaks.
    m_dbHint = label(1046, row::kSettingsDatabaseHint);

    auto* form = new QGridLayout;
    // The check box, file caption, path and hint span both columns; only the period has a caption
    // beside it.
    form->addWidget(m_dbEnable, 0, 0, 1, 2);
    form->addWidget(label(1043, row::kSettingsDatabasePeriod), 1, 0);
    form->addWidget(m_period, 1, 1);
    form->addWidget(label(1044, row::kSettingsDatabaseFile), 2, 0, 1, 2);
    form->addWidget(m_dbPath, 3, 0, 1, 2);
    form->addWidget(m_dbHint, 4, 0, 1, 2);
    form->setColumnStretch(0, 1);
    return groupWithIcon(this, 1041, text(row::kSettingsDatabaseGroup), 143,
                         kv840::icons::kDatabase, form);
}

QGroupBox* CSettingsDlg::buildSystemGroup() {
    m_autorun = checkBox(1048, row::kSettingsAutorun);
    m_autoconnect = checkBox(1049, row::kSettingsAutoconnect);
    m_multicopy = checkBox(1053, row::kSettingsMultiCopy);
    m_fullscreen = checkBox(1054, row::kSettingsFullScreen);
    QStringList languages;
    // The list's order fixes the index that loadControls sets from win_language and that
    // languageSelected hands to the model.
    for (const int row : kv840::kLanguageChoiceRows) {
        languages << text(row);
    }
    m_languageList = list(1056, languages);

    auto* form = new QGridLayout;
    int r = 0;
    // The four boxes fill rows 0 to 3, and the language caption and list go on row 4.
    for (QCheckBox* box : {m_autorun, m_autoconnect, m_multicopy, m_fullscreen}) {
        form->addWidget(box, r++, 0, 1, 2);
    }
    form->addWidget(label(1055, row::kSettingsLanguage), r, 0);
    form->addWidget(m_languageList, r, 1);
    form->setColumnStretch(1, 1);
    return groupWithIcon(this, 1047, text(row::kSettingsSystemGroup), 144, kv840::icons::kSystem,
                         form);
}

QGroupBox* CSettingsDlg::buildMqttGroup() {
    m_mqttEnable = checkBox(1101, row::kSettingsMqttEnable);
    m_mqttHost = textEdit(1103);
    m_mqttPort = numberEdit(1105);
    m_mqttClientId = textEdit(1107);
    m_mqttUser = textEdit(1109);
    m_mqttPasswordFile = textEdit(1111);
    m_mqttTls = checkBox(1112, row::kSettingsMqttTls);
    m_mqttCaFile = textEdit(1114);
    m_mqttPrefix = textEdit(1116);
    m_mqttQos = list(1118, kv840::qosItems());
    m_mqttDevice = textEdit(1120);
    m_mqttClientId->setPlaceholderText(text(row::kSettingsMqttClientIdEmpty));
    m_mqttUser->setPlaceholderText(text(row::kSettingsMqttUserEmpty));
    m_mqttPasswordFile->setPlaceholderText(text(row::kSettingsMqttPasswordFileEmpty));
    m_mqttCaFile->setPlaceholderText(text(row::kSettingsMqttCaFileEmpty));

    // Two columns of caption and control: the broker and its login on the
    // left, the topics on the right.
    const std::pair<QWidget*, QWidget*> left[] = {
        {label(1102, row::kSettingsMqttHost), m_mqttHost},
        {label(1104, row::kSettingsMqttPort), m_mqttPort},
        {label(1106, row::kSettingsMqttClientId), m_mqttClientId},
        {label(1108, row::kSettingsMqttUser), m_mqttUser},
        {label(1110, row::kSettingsMqttPasswordFile), m_mqttPasswordFile},
    };
    // An entry with no control, the TLS box, spans both cells of its column.
    const std::pair<QWidget*, QWidget*> right[] = {
        {m_mqttTls, nullptr},
        {label(1113, row::kSettingsMqttCaFile), m_mqttCaFile},
        {label(1115, row::kSettingsMqttPrefix), m_mqttPrefix},
        {label(1117, row::kSettingsMqttQos), m_mqttQos},
        {label(1119, row::kSettingsMqttDevice), m_mqttDevice},
    };
    auto* form = new QGridLayout;
    form->addWidget(m_mqttEnable, 0, 0, 1, 4);
    // Column 0 fills grid columns 0 and 1, column 1 fills 2 and 3. Rows start at 1, under the
    // enable box, which spans all four.
    for (int column = 0; column < 2; ++column) {
        const auto& rows = column == 0 ? left : right;
        int r = 1;
        for (const auto& [caption, control] : rows) {
            if (control == nullptr) {
                form->addWidget(caption, r, column * 2, 1, 2);
            } else {
                form->addWidget(caption, r, column * 2);
                form->addWidget(control, r, column * 2 + 1);
            }
            ++r;
        }
    }
    // Only the control columns stretch; the captions keep their width.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    // Unlike the other groups, this one has no icon beside its form.
    auto* group = new QGroupBox(text(row::kSettingsMqttGroup), this);
    group->setObjectName(controlName(1100));
    group->setLayout(form);
    return group;
}

// The connection group sits on the left, the interface, database and system groups are stacked on
// the right, MQTT spans the width below, and the buttons go at the bottom with Reset apart on the
// left.
void CSettingsDlg::buildControls() {
    auto* right = new QVBoxLayout;
    right->addWidget(buildInterfaceGroup());
    right->addWidget(buildDatabaseGroup());
    right->addWidget(buildSystemGroup());
    right->addStretch(1);

    auto* groups = new QHBoxLayout;
    groups->addWidget(buildConnectionGroup(), 1);
    groups->addLayout(right, 1);

    m_resetButton = button(1050, row::kSettingsReset);
    m_saveButton = button(1051, row::kSettingsSave);
    m_exitButton = button(1052, row::kSettingsExit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_resetButton);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups, 1);
    layout->addWidget(buildMqttGroup());
    layout->addLayout(buttons);
}

void CSettingsDlg::applyColours() {
    // Background, static texts, edit boxes and lists take the interface colours; buttons keep
    // the platform's. Disabled texts keep the platform's grey so that disabled stays visible.
    const QColor background = kv840::colourFromRef(static_cast<uint32_t>(m_settings.gdi_color_bk));
    const QColor foreground =
        kv840::colourFromRef(static_cast<uint32_t>(m_settings.gdi_color_text));
    QPalette pal = palette();
    // The Disabled group gets the background but not the text colours, so disabled text keeps the
    // platform's grey.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::Base, background);
        if (group != QPalette::Disabled) {
            pal.setColor(group, QPalette::WindowText, foreground);
            pal.setColor(group, QPalette::Text, foreground);
        }
    }
    setPalette(pal);
    // Without this the Window colour would not be painted behind the dialog.
    setAutoFillBackground(true);
}

void CSettingsDlg::loadControls(const SettingsDlgValues& v, const QStringList& ports) {
    // Cleared first so that the reload in resetToDefaults does not add the ports twice.
    m_portList->clear();
    const QStringList items = kv840::withSavedPort(ports, v.com_name);
    m_portList->addItems(items);
    m_portList->setCurrentIndex(kv840::portIndexFor(items, v.com_name));
    setCurrentIndexOrNone(m_speed, v.com_speed);
    setCurrentIndexOrNone(m_parity, v.com_parity);
    setCurrentIndexOrNone(m_stopBits, v.com_stop);
    setCurrentIndexOrNone(m_dataBits, v.com_bits);
    m_ipAddress->setOctets(v.tcpOctets);
    m_tcpPort->setText(QString::number(v.tcp_port));
    m_deviceAddress->setText(QString::number(v.modbus_adr));
    setCurrentIndexOrNone(m_mode, v.modbus_mode);
    m_timeout->setText(QString::number(v.modbus_timeout));
    setCurrentIndexOrNone(m_repeats, v.modbus_responce);
    m_lostConnect->setText(QString::number(v.modbus_lost_connect));
    for (int slot = 0; slot < kv840::kColourSlots; ++slot) {
        // The second argument marks a swatch whose colour the model records as changed in this
        // session.
        m_swatches[static_cast<size_t>(slot)]->setColor(
            v.colours[static_cast<size_t>(slot)],
            m_model.colourChanged(static_cast<ColourSlot>(slot)));
    }
    // The stored flags are integers; any nonzero value shows as checked.
    m_dbEnable->setChecked(v.db_bEnable != 0);
    m_period->setText(QString::number(v.db_dwTime));
    m_dbPath->setText(v.db_new_path);
    m_autorun->setChecked(v.win_autorun != 0);
    m_autoconnect->setChecked(v.win_autoconn != 0);
    m_multicopy->setChecked(v.win_multicopy != 0);
    m_fullscreen->setChecked(v.win_fullscreen != 0);
    setCurrentIndexOrNone(m_languageList, v.win_language);
    m_mqttEnable->setChecked(v.mqtt_bEnable != 0);
    m_mqttHost->setText(v.mqtt_host);
    m_mqttPort->setText(QString::number(v.mqtt_port));
    m_mqttClientId->setText(v.mqtt_client_id);
    m_mqttUser->setText(v.mqtt_user);
    m_mqttPasswordFile->setText(v.mqtt_password_file);
    m_mqttTls->setChecked(v.mqtt_bTls != 0);
    m_mqttCaFile->setText(v.mqtt_ca_file);
    m_mqttPrefix->setText(v.mqtt_prefix);
    setCurrentIndexOrNone(m_mqttQos, v.mqtt_qos);
    m_mqttDevice->setText(v.mqtt_device);
}

void CSettingsDlg::connectSignals() {
    // Follows the text, not the index, so typed port names reach the model and the link rule.
    connect(m_portList, &QComboBox::currentTextChanged, this, &CSettingsDlg::portTextChanged);
    trackList(m_speed, &SettingsDlgValues::com_speed);
    trackList(m_parity, &SettingsDlgValues::com_parity);
    trackList(m_stopBits, &SettingsDlgValues::com_stop);
    trackList(m_dataBits, &SettingsDlgValues::com_bits);
    trackList(m_mode, &SettingsDlgValues::modbus_mode);
    trackList(m_repeats, &SettingsDlgValues::modbus_responce);
    trackNumber(m_tcpPort, &SettingsDlgValues::tcp_port);
    trackNumber(m_deviceAddress, &SettingsDlgValues::modbus_adr);
    trackNumber(m_timeout, &SettingsDlgValues::modbus_timeout);
    trackNumber(m_lostConnect, &SettingsDlgValues::modbus_lost_connect);
    trackCheck(m_autorun, &SettingsDlgValues::win_autorun);
    trackCheck(m_autoconnect, &SettingsDlgValues::win_autoconn);
    trackCheck(m_multicopy, &SettingsDlgValues::win_multicopy);
    trackCheck(m_fullscreen, &SettingsDlgValues::win_fullscreen);
    trackCheck(m_dbEnable, &SettingsDlgValues::db_bEnable);
    // Connected after trackCheck, so Qt stores the new value before the rule runs. The rule itself
    // reads the box, not the value.
    connect(m_dbEnable, &QCheckBox::toggled, this, [this] {
        if (!m_loading) {
            applyDatabaseRule();
        }
    });
    trackCheck(m_mqttEnable, &SettingsDlgValues::mqtt_bEnable);
    trackCheck(m_mqttTls, &SettingsDlgValues::mqtt_bTls);
    // Either box can change which MQTT controls are enabled, so both rerun the rule.
    for (QCheckBox* box : {m_mqttEnable, m_mqttTls}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_loading) {
                applyMqttRule();
            }
        });
    }
    trackText(m_mqttHost, &SettingsDlgValues::mqtt_host);
    trackNumber(m_mqttPort, &SettingsDlgValues::mqtt_port);
    trackText(m_mqttClientId, &SettingsDlgValues::mqtt_client_id);
    trackText(m_mqttUser, &SettingsDlgValues::mqtt_user);
    trackText(m_mqttPasswordFile, &SettingsDlgValues::mqtt_password_file);
    trackText(m_mqttCaFile, &SettingsDlgValues::mqtt_ca_file);
    trackText(m_mqttPrefix, &SettingsDlgValues::mqtt_prefix);
    trackList(m_mqttQos, &SettingsDlgValues::mqtt_qos);
    trackText(m_mqttDevice, &SettingsDlgValues::mqtt_device);
    connect(m_ipAddress, &kv840::IpAddressEdit::changed, this, [this] {
        if (!m_loading) {
            m_model.values().tcpOctets = m_ipAddress->octets();
            changed();
        }
    });
    // The period has its own handler because some texts are replaced rather than stored.
    connect(m_period, &QLineEdit::textChanged, this, &CSettingsDlg::periodChanged);
    connect(m_dbPath, &CMyBrowse::textChanged, this, [this](const QString& path) {
        if (!m_loading) {
            m_model.values().db_new_path = path;
            changed();
        }
    });
    // The language index is not tracked into the values here; languageSelected passes it to the
    // model.
    connect(m_languageList, &QComboBox::currentIndexChanged, this, &CSettingsDlg::languageSelected);
    for (int slot = 0; slot < kv840::kColourSlots; ++slot) {
        connect(m_colourButtons[static_cast<size_t>(slot)], &QPushButton::clicked, this,
                [this, slot] { changeColour(static_cast<ColourSlot>(slot)); });
    }
    connect(m_resetButton, &QPushButton::clicked, this, &CSettingsDlg::resetToDefaults);
    connect(m_saveButton, &QPushButton::clicked, this, &CSettingsDlg::save);
    // Exit goes through the overridden reject(), so any exit question is asked first.
    connect(m_exitButton, &QPushButton::clicked, this, &CSettingsDlg::reject);
}

// The single place that marks the working copy modified.
void CSettingsDlg::changed() {
    m_model.setModified();
}

void CSettingsDlg::trackNumber(QLineEdit* edit, int32_t SettingsDlgValues::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& value) {
        if (!m_loading) {
            // The member pointer picks the field, so one handler serves every numeric edit; the
            // text is converted by numberFromDigits.
            m_model.values().*field = kv840::numberFromDigits(value);
            changed();
        }
    });
}

void CSettingsDlg::trackList(QComboBox* list, int32_t SettingsDlgValues::*field) {
    connect(list, &QComboBox::currentIndexChanged, this, [this, field](int index) {
        if (!m_loading) {
            // Index -1, as after clear(), keeps the previous value, but the change is still
            // marked.
            if (index >= 0) {
                m_model.values().*field = index;
            }
            changed();
        }
    });
}

void CSettingsDlg::trackCheck(QCheckBox* box, int32_t SettingsDlgValues::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool checked) {
        if (!m_loading) {
            m_model.values().*field = checked ? 1 : 0;
            changed();
        }
    });
}

void CSettingsDlg::trackText(QLineEdit* edit, QString SettingsDlgValues::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& value) {
        if (!m_loading) {
            m_model.values().*field = value;
            changed();
        }
    });
}

void CSettingsDlg::portTextChanged(const QString& linkText) {
    if (m_loading) {
        return;
    }
    // applyLinkRule calls changed(), so no separate modified mark is needed.
    m_model.values().com_name = linkText;
    applyLinkRule();
}

void CSettingsDlg::periodChanged(const QString& periodText) {
    if (m_loading) {
        return;
    }
    // setText emits textChanged, so this handler runs again with "1"; returning here leaves any
    // storing to that call.
    if (kv840::SettingsDlgModel::periodMustBeRestored(periodText)) {
        // The next keystroke replaces the restored 1 instead of extending it.
        m_period->setText(QStringLiteral("1"));
        m_period->selectAll();
        return;
    }
    m_model.values().db_dwTime = kv840::numberFromDigits(periodText);
    changed();
}

void CSettingsDlg::languageSelected(int index) {
    if (m_loading || index < 0) {
        return;
    }
    // The model returns a warning only for some choices; its answer is not used.
    if (const auto warning = m_model.languageChosen(index)) {
        m_prompts.ask(this, *warning);
    }
}

void CSettingsDlg::changeColour(ColourSlot slot) {
    // chooseColour gives nothing on cancel, and then neither the model nor the swatch changes.
    const auto chosen = m_prompts.chooseColour(this, m_model.values().colour(slot));
    if (!chosen) {
        return;
    }
    m_model.colourChosen(slot, *chosen);
    m_swatches[static_cast<size_t>(slot)]->setColor(*chosen, true);
}

void CSettingsDlg::setControlsEnabled(std::span<const int> ids, bool enabled) {
    for (const int id : ids) {
        // Looked up by object name; an id with no control is skipped.
        if (QWidget* widget = findChild<QWidget*>(controlName(id))) {
            widget->setEnabled(enabled);
        }
    }
}

void CSettingsDlg::applyLinkRule() {
    // The port text alone decides the mode: a network link enables the IP and TCP controls and
    // disables the serial ones, and a serial one does the reverse.
    const bool serial = !kv840::isNetworkLink(m_portList->currentText());
    setControlsEnabled(kPortControls, true);
    setControlsEnabled(kSerialControls, serial);
    setControlsEnabled(kNetworkControls, !serial);
    // Marks modified even when called during setup, which the constructor undoes with
    // clearModified.
    changed();
}

void CSettingsDlg::applyDatabaseRule() {
    setControlsEnabled(kDatabaseControls, m_dbEnable->isChecked());
    changed();
}

void CSettingsDlg::applyMqttRule() {
    const bool on = m_mqttEnable->isChecked();
    setControlsEnabled(kMqttControls, on);
    setControlsEnabled(kMqttCaControls, on && m_mqttTls->isChecked());
    changed();
}

void CSettingsDlg::resetToDefaults() {
    if (m_prompts.ask(this, m_model.resetQuestion()) != kv840::PromptAnswer::Yes) {
        return;
    }
    // The list's first entry becomes the default port; an empty list gives an empty name.
    const QString firstPort = m_portList->count() > 0 ? m_portList->itemText(0) : QString();
    m_model.reset(firstPort);
    m_loading = true;
    QStringList ports;
    // The ports are read back from the list, not rescanned, so the saved name added at load stays
    // listed.
    for (int i = 0; i < m_portList->count(); ++i) {
        ports << m_portList->itemText(i);
    }
    // Loaded under m_loading so the handlers do not write partly loaded values back; the rules
    // then reapply and changed() marks the reset as unsaved.
    loadControls(m_model.values(), ports);
    m_loading = false;
    applyDatabaseRule();
    applyMqttRule();
    applyLinkRule();
    changed();
}

void CSettingsDlg::save() {
    // Topics that a broker would refuse or misroute are not stored: the
    // publisher would fail later, at a connect, far from the cause.
    CAppSettings candidate = m_settings;
    // The check runs on a copy, so a refused save leaves m_settings and the working copy's saved
    // state untouched.
    m_model.values().applyTo(candidate);
    if (!kv840::mqtt::panelSettingsUsable(candidate)) {
        m_prompts.ask(this, m_model.prompt(row::kSettingsMqttInvalid, kv840::MessageIcon::Warning,
                                           kv840::PromptButtons::Ok, kv840::PromptAnswer::Ok));
        return;
    }
    // Each prompt the save returns is shown in turn; their answers are not used.
    for (const kv840::Prompt& message : m_model.save()) {
        m_prompts.ask(this, message);
    }
}

void CSettingsDlg::reject() {
    // With no exit question the dialog closes at once; with one, only an Ok answer closes it.
    if (const auto question = m_model.exitQuestion()) {
        if (m_prompts.ask(this, *question) != kv840::PromptAnswer::Ok) {
            return;
        }
    }
    QDialog::reject();
}

void CSettingsDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // This dialog closes only through its own buttons or the close box.
        event->accept();
        return;
    // All other keys keep the dialog's normal handling.
    default:
        QDialog::keyPressEvent(event);
    }
}
