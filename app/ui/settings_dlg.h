// The program settings dialog.
#pragma once

#include "settings_dlg_rules.h"

#include <QDialog>
#include <array>
#include <functional>
#include <span>

class CAppSettings;
class CLanguage;
namespace kv840 {
class IpAddressEdit;
}
class CMyBrowse;
class CRectColor;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// What the dialog works with; every member left empty takes the program's own.
struct SettingsDlgEnv {
    CAppSettings* settings = nullptr;              ///< appSettings()
    const CLanguage* language = nullptr;           ///< lang()
    kv840::ISettingsDlgPrompts* prompts = nullptr; ///< kv840::qtSettingsDlgPrompts()
    std::function<QStringList()> scanSerialPorts;  ///< kv840::scanSerialPorts()
    QString defaultDatabasePath;                   ///< kv840::defaultDatabasePath()
};

/// The modal dialog in which the user edits the program's own settings: the link to the
/// device, the interface colours, database logging, start-up behaviour, the language and the
/// MQTT publisher of the device.
/// It edits a working copy; only Save settings copies it into the settings record and writes
/// "settings.ini" (which also brings the autostart entry in line). Enter and Escape do not
/// close it; Exit and the close box ask first when something is unsaved.
///
/// Controls carry the object names "ctl<id>", one number per control, so that tests and
/// style sheets can find them (for example "ctl1011" is the port list, "ctl1051" Save settings);
/// the group icons are "icon138", "icon142", "icon143" and "icon144".
class CSettingsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSettingsDlg(QWidget* parent = nullptr);
    explicit CSettingsDlg(const SettingsDlgEnv& env, QWidget* parent = nullptr);
    ~CSettingsDlg() override;

    const kv840::SettingsDlgModel& model() const { return m_model; }

    /// Exit and the close box: asks when modified; Cancel keeps the dialog open.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    QGroupBox* buildConnectionGroup();
    QGroupBox* buildInterfaceGroup();
    QGroupBox* buildDatabaseGroup();
    QGroupBox* buildSystemGroup();
    QGroupBox* buildMqttGroup();
    void connectSignals();
    void applyColours();

    /// Puts `values` into every control without counting it as a change.
    void loadControls(const kv840::SettingsDlgValues& values, const QStringList& ports);
    void setControlsEnabled(std::span<const int> ids, bool enabled);
    void applyLinkRule();
    void applyDatabaseRule();
    void applyMqttRule();
    void changed();

    void trackNumber(QLineEdit* edit, int32_t kv840::SettingsDlgValues::*field);
    void trackList(QComboBox* list, int32_t kv840::SettingsDlgValues::*field);
    void trackCheck(QCheckBox* box, int32_t kv840::SettingsDlgValues::*field);
    void trackText(QLineEdit* edit, QString kv840::SettingsDlgValues::*field);

    void portTextChanged(const QString& text);
    void periodChanged(const QString& text);
    void languageSelected(int index);
    void changeColour(kv840::ColourSlot slot);
    void resetToDefaults();
    void save();

    QLabel* label(int id, int row);
    QComboBox* list(int id, const QStringList& items);
    QLineEdit* numberEdit(int id);
    QLineEdit* textEdit(int id);
    QCheckBox* checkBox(int id, int row);
    QPushButton* button(int id, int row);
    QString text(int row) const;

    CAppSettings& m_settings;
    const CLanguage& m_language;
    kv840::ISettingsDlgPrompts& m_prompts;
    std::function<QStringList()> m_scanPorts;
    QString m_defaultDatabasePath;
    kv840::SettingsDlgModel m_model;
    /// Set while the dialog itself fills its controls, so that no change is tracked.
    bool m_loading = false;

    QComboBox* m_portList = nullptr;
    QComboBox* m_speed = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_dataBits = nullptr;
    kv840::IpAddressEdit* m_ipAddress = nullptr;
    QLineEdit* m_tcpPort = nullptr;
    QLineEdit* m_deviceAddress = nullptr;
    QComboBox* m_mode = nullptr;
    QLineEdit* m_timeout = nullptr;
    QComboBox* m_repeats = nullptr;
    QLineEdit* m_lostConnect = nullptr;
    std::array<CRectColor*, kv840::kColourSlots> m_swatches{};
    std::array<QPushButton*, kv840::kColourSlots> m_colourButtons{};
    QCheckBox* m_dbEnable = nullptr;
    QLineEdit* m_period = nullptr;
    CMyBrowse* m_dbPath = nullptr;
    QLabel* m_dbHint = nullptr;
    QCheckBox* m_autorun = nullptr;
    QCheckBox* m_autoconnect = nullptr;
    QCheckBox* m_multicopy = nullptr;
    QCheckBox* m_fullscreen = nullptr;
    QComboBox* m_languageList = nullptr;
    QCheckBox* m_mqttEnable = nullptr;
    QLineEdit* m_mqttHost = nullptr;
    QLineEdit* m_mqttPort = nullptr;
    QLineEdit* m_mqttClientId = nullptr;
    QLineEdit* m_mqttUser = nullptr;
    QLineEdit* m_mqttPasswordFile = nullptr;
    QCheckBox* m_mqttTls = nullptr;
    QLineEdit* m_mqttCaFile = nullptr;
    QLineEdit* m_mqttPrefix = nullptr;
    QComboBox* m_mqttQos = nullptr;
    QLineEdit* m_mqttDevice = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_exitButton = nullptr;
};
