// The program's settings record and its file "settings.ini".
#pragma once

#include "autorun.h"
#include "colour_ref.h"

#include <QString>
#include <array>
#include <cstdint>
#include <span>

/// The one settings record of the program (see appSettings()). Each field bears the name of
/// its key in the section "SETTINGS" of "settings.ini". Loaded once before any worker thread
/// starts; afterwards only the user-interface thread changes fields, and workers read only
/// fields that do not change while they run, so no lock is taken.
///
/// A window that changes fields sets m_bModified and calls SaveSettings(), or leaves the flag
/// set for the save at exit.
class CAppSettings {
public:
    CAppSettings();

    /// Set when the record differs from the file and must be written back.
    int32_t m_bModified = 0;

    QString tcp_adr;
    int32_t tcp_port;
    QString com_name;
    int32_t com_speed;
    int32_t com_parity;
    int32_t com_stop;
    int32_t com_bits;
    int32_t modbus_adr;
    int32_t modbus_mode;
    int32_t modbus_timeout;      ///< ms
    int32_t modbus_responce;     ///< repeats of a failed request
    int32_t modbus_lost_connect; ///< s
    int32_t win_fullscreen;
    int32_t win_multicopy;
    int32_t win_autorun;
    int32_t win_autoconn;
    int32_t win_language;
    int32_t gdi_color_text_value;
    int32_t gdi_color_bk_value;
    int32_t gdi_color_text;
    int32_t gdi_color_bk;
    int32_t db_bEnable;
    int32_t db_dwTime;   ///< s, never 0 after LoadSettings()
    QString db_new_path; ///< empty: kv840::defaultDatabasePath()
    int32_t db_grp_color_bk;
    int32_t db_grp_color_text;
    int32_t db_grp_color_line;
    int32_t db_grp_color_cursor;
    int32_t db_grp_color_1;
    int32_t db_grp_color_2;
    int32_t db_grp_color_3;
    int32_t db_grp_color_4;
    int32_t db_grp_color_5;
    int32_t db_grp_height; ///< never 0 after LoadSettings()
    int32_t db_grp_enablex;
    int32_t db_grp_enabley;
    int32_t db_grp_enablep;
    // Column chooser item each viewer series starts with when a file is opened: 0 none
    // (the usual start), k the k-th column with a caption. Keys "db_grp_series_1".."_5",
    // optional and never written: set by hand (the demo does), kept as they stand by a
    // save, and a file without them is complete.
    std::array<int32_t, 5> db_grp_series{};
    int32_t manctrl_bEnableProg;
    int32_t manctrl_bStartProg;
    int32_t manctrl_iProg;
    int32_t range_max_1;
    int32_t range_min_1;
    int32_t range_max_2;
    int32_t range_min_2;
    int32_t range_max_3;
    int32_t range_min_3;
    int32_t range_max_4;
    int32_t range_min_4;
    // The panel's own MQTT publisher of its device (keys of kv840::optionalSettingKeys()).
    int32_t mqtt_bEnable;
    QString mqtt_host;
    int32_t mqtt_port;
    QString mqtt_client_id;     ///< empty: "kv840-" and the host name
    QString mqtt_user;          ///< empty: no login
    QString mqtt_password_file; ///< the password on its first line; never the password here
    int32_t mqtt_bTls;
    QString mqtt_ca_file; ///< with TLS; empty: the system's certificates
    QString mqtt_prefix;
    int32_t mqtt_qos;    ///< 0..2
    QString mqtt_device; ///< the device's topic level

    /// Fills every field with its default; leaves m_bModified alone.
    void setDefaults();

    /// Fills the record from the file. A missing file gives the defaults and marks the
    /// record; a missing or empty value of a number, flag or colour gives that key's default
    /// and marks the record; a missing text key gives its default, a text key present but
    /// empty gives the empty text. Brings the autostart entry in line with "win_autorun".
    /// Returns 0; an unreadable file reads as missing.
    int LoadSettings();

    /// When m_bModified is set, writes every key in table order, keeping the file's other
    /// sections and keys, brings the autostart entry in line with "win_autorun" and clears
    /// the flag. Returns 0 (also when nothing was to be written), or -1 when the file could
    /// not be written: the old file is then left whole and the flag stays set.
    int SaveSettings();

    /// Creates (enabled != 0) or removes the autostart entry; warns through the notifier
    /// with language row 47 when the autostart directory cannot be used and row 46 when the entry
    /// cannot be written (caption row 36).
    void ApplyAutorun(int32_t enabled);

    /// The settings file; defaults to kv840::defaultSettingsPath().
    void setFilePath(const QString& path) { m_filePath = path; }
    const QString& filePath() const { return m_filePath; }

    /// The autostart directory; defaults to kv840::defaultAutostartDirectory().
    void setAutostartDirectory(const QString& dir) { m_autostartDirectory = dir; }
    const QString& autostartDirectory() const { return m_autostartDirectory; }

    /// The program started at log-on; defaults to kv840::programFilePath().
    void setProgramPath(const QString& path) { m_programPath = path; }
    const QString& programPath() const { return m_programPath; }

    /// Receiver of the warnings; may be null (warnings are then dropped). Not owned.
    void setNotifier(kv840::SettingsNotifier* notifier) { m_notifier = notifier; }

    /// Why the last SaveSettings() failed, or why the last LoadSettings() could not read the
    /// file (no regular file, too large, unreadable); empty after a load that read it.
    const QString& lastError() const { return m_lastError; }

private:
    QString m_filePath;
    QString m_autostartDirectory;
    QString m_programPath;
    kv840::SettingsNotifier* m_notifier = nullptr;
    QString m_lastError;
};

/// The program's one settings record.
CAppSettings& appSettings();

namespace kv840 {

/// How a key's value is written and read.
enum class SettingKind { Text, Integer, Boolean, Colour };

/// One key of "settings.ini" with its field and default. A Text key uses `textField` and
/// `textDefault`; the other kinds use `intField` and `intDefault`.
struct SettingKey {
    const char* name;
    SettingKind kind;
    int32_t CAppSettings::*intField;
    QString CAppSettings::*textField;
    int32_t intDefault;
    const char* textDefault;
};

/// Every key of "settings.ini" in the order it is read and written.
std::span<const SettingKey> settingKeys();

/// Keys that came after the file's first set, read and written after settingKeys(). A file
/// without them is complete: a missing one takes its default without marking the record, and
/// a save writes one only when the file has it already or its value is not the default, so
/// that the file of a panel that never used them stays line for line as it was.
std::span<const SettingKey> optionalSettingKeys();

/// Text of a value as written to the file.
QString encodeSetting(SettingKind kind, int32_t value);

/// Reads a non-empty `text` (already stripped of surrounding blanks) as `kind`: an integer
/// like ProfileFile::parseInt(); a flag "True"/"False" in any letter case, else `fallback`;
/// a colour "r,g,b" as r + g * 256 + b * 65536 without masking, numbers that cannot be read
/// counting as 0. A Text kind gives `fallback`.
int32_t decodeSetting(SettingKind kind, const QString& text, int32_t fallback);

/// The two "com_name" values that name a network link; any other value is a serial port.
inline constexpr char kLinkTcp[] = "TCP/IP";
inline constexpr char kLinkUdp[] = "UDP/IP";

enum class Transport { Serial, Tcp, Udp };

/// The link a "com_name" value selects: kLinkTcp and kLinkUdp spelled exactly so, any other
/// name a serial port.
Transport transportFor(QStringView comName);

/// Longest text value taken from the file, in UTF-16 units.
inline constexpr qsizetype kMaxTextSetting = 255;

} // namespace kv840
