// Everything the program settings dialog decides, kept free of widgets: the working copy of
// the settings it edits, its modified flag and colour-changed flags, the enabling rules and
// the messages each action shows.
#pragma once

#include "settings_dlg_prompts.h"
#include "text_rows.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CAppSettings;
class CLanguage;

namespace kv840 {

// "The settings file cannot be saved" with the store's reason: every settings dialog's failed save.
QString cannotSaveSettingsText(const CLanguage& language, const QString& reason);

/// The four colours of the interface group, in the order of their rows on the dialog.
enum class ColourSlot { Text = 0, Background = 1, ValueText = 2, ValueBackground = 3 };
inline constexpr int kColourSlots = 4;

/// The working copy: every setting the dialog edits, as its controls hold it.
struct SettingsDlgValues {
    std::array<int, 4> tcpOctets{127, 0, 0, 1}; ///< -1 for an octet left blank
    int32_t tcp_port = 23;
    QString com_name;
    int32_t com_speed = 0;
    int32_t com_parity = 0;
    int32_t com_stop = 2;
    int32_t com_bits = 3;
    int32_t modbus_adr = 1;
    int32_t modbus_mode = 0;
    int32_t modbus_timeout = 500;
    int32_t modbus_responce = 3;
    int32_t modbus_lost_connect = 5;
    std::array<int32_t, kColourSlots> colours{};
    int32_t db_bEnable = 0;
    int32_t db_dwTime = 1;
    QString db_new_path;
    int32_t win_language = 0;
    int32_t win_autorun = 0;
    int32_t win_autoconn = 0;
    int32_t win_multicopy = 0;
    int32_t win_fullscreen = 1;
    int32_t mqtt_bEnable = 0;
    QString mqtt_host;
    int32_t mqtt_port = 1883;
    QString mqtt_client_id;
    QString mqtt_user;
    QString mqtt_password_file;
    int32_t mqtt_bTls = 0;
    QString mqtt_ca_file;
    QString mqtt_prefix;
    int32_t mqtt_qos = 1;
    QString mqtt_device;

    /// The record's values. An address the dotted form cannot express leaves all octets blank.
    static SettingsDlgValues fromSettings(const CAppSettings& settings);

    /// What Reset to default settings puts into the controls: the settings store's defaults,
    /// the first port of the list and the language now running.
    static SettingsDlgValues resetValues(const QString& firstPort, int runningLanguage);

    /// Copies the working copy into the record; the address as "%d.%d.%d.%d", a blank octet
    /// as 0. Leaves the record's other fields and its modified flag alone.
    void applyTo(CAppSettings& settings) const;

    int32_t colour(ColourSlot slot) const { return colours[static_cast<int>(slot)]; }
};

/// Items of the fixed drop-down lists (the port list is scanned, the language and parity
/// lists come from the text table).
QStringList speedItems();    ///< "2400", "4800", "9600"
QStringList stopBitsItems(); ///< "1", "1.5", "2"
QStringList dataBitsItems(); ///< "5" .. "8"
QStringList modeItems();     ///< "RTU", "ASCII"
QStringList repeatItems();   ///< "0" .. "10"
QStringList qosItems();      ///< "0" .. "2"
inline constexpr int kParityRows[] = {row::kNo, row::kParityOdd, row::kParityEven};
inline constexpr int kLanguageChoiceRows[] = {row::kSettingsRussian, row::kSettingsEnglish};

/// True for "TCP/IP" and "UDP/IP", spelled exactly so.
bool isNetworkLink(QStringView linkText);

/// Index of the item equal to `comName` without regard to case; 0 when none is.
int portIndexFor(const QStringList& items, const QString& comName);

/// The scanned list with a saved device path that the scan did not find (a
/// pseudo-terminal, a by-id link typed in earlier) put back before the network
/// entries. Without it, reopening the dialog would select the first port, and
/// the next Save would silently move the link to that port.
QStringList withSavedPort(QStringList items, const QString& comName);

/// Four dotted decimal octets 0..255, nothing else; nullopt otherwise.
std::optional<std::array<int, 4>> parseIpv4(QStringView text);

/// "%d.%d.%d.%d", a blank (-1) octet as 0.
QString formatIpv4(const std::array<int, 4>& octets);

/// The value of a number edit: its digits as a number, an empty box as 0. A leading '-' is
/// read too: a negative value loaded from the file stays what it was. Saturates to 32 bits.
int32_t numberFromDigits(QStringView text);

/// Converts a filter of the form "desc|pattern|desc|pattern||" into Qt's
/// "desc (pattern);;desc (pattern)": patterns separated by ';' become space-separated, "*.*"
/// (which would hide files without a dot here) becomes "*", and a pattern list already closing the
/// description in parentheses is replaced rather than repeated.
QString qtFileFilter(QStringView filter);

/// The dialog's state besides its controls and the decisions taken on it.
class SettingsDlgModel {
public:
    /// `settings` is read now and written by save(); `language` gives texts and the language
    /// now running. Both outlive the model.
    SettingsDlgModel(CAppSettings& settings, const CLanguage& language);

    SettingsDlgValues& values() { return m_values; }
    const SettingsDlgValues& values() const { return m_values; }

    bool modified() const { return m_modified; }
    void setModified() { m_modified = true; }
    /// Only the end of opening clears the flag; every change sets it.
    void clearModified() { m_modified = false; }

    bool colourChanged(ColourSlot slot) const { return m_colourChanged[index(slot)]; }
    bool anyColourChanged() const;

    /// A colour chosen in the chooser: takes it, marks the swatch changed and the dialog
    /// modified.
    void colourChosen(ColourSlot slot, int32_t colour);

    /// The language list's selection. Returns the restart warning to show when the choice
    /// differs from the saved language (and marks the dialog modified), nullopt otherwise.
    std::optional<Prompt> languageChosen(int language);

    /// A period box holding `text` must show "1" instead: the logger never runs with 0.
    static bool periodMustBeRestored(QStringView text) { return numberFromDigits(text) == 0; }

    /// The question before Reset to default settings.
    Prompt resetQuestion() const;

    /// Reset to default settings, confirmed: the working copy takes resetValues(), all four
    /// swatches count as changed and the dialog is modified.
    void reset(const QString& firstPort);

    /// Save settings: copies the working copy into the record, marks it modified and writes
    /// it. Returns the messages to show in order: the saved message (or an error when the file
    /// could not be written, the dialog then staying modified), then the restart warning when
    /// any swatch changed. Clears the modified flag after a successful write.
    std::vector<Prompt> save();

    /// The question before leaving with unsaved changes; nullopt when nothing is unsaved.
    std::optional<Prompt> exitQuestion() const;

    /// A message box with `textRow` and the dialog's caption.
    Prompt prompt(int textRow, MessageIcon icon, PromptButtons buttons,
                  PromptAnswer defaultAnswer) const;

    /// The question asked before a chosen database file that does not exist is created.
    Prompt createFileQuestion(const QString& path) const;

    /// The file chooser of the database path, starting at `currentPath` (or at the default
    /// file when empty).
    FileRequest databaseFileRequest(const QString& currentPath,
                                    const QString& defaultDatabasePath) const;

    const CLanguage& language() const { return m_language; }

private:
    static int index(ColourSlot slot) { return static_cast<int>(slot); }

    CAppSettings& m_settings;
    const CLanguage& m_language;
    SettingsDlgValues m_values;
    bool m_modified = false;
    std::array<bool, kColourSlots> m_colourChanged{};
};

} // namespace kv840
