/*
 * Holds the settings dialog's decisions apart from its widgets. SettingsDlgValues copies the
 * CAppSettings record into the working copy (fromSettings) and back (applyTo), and resetValues
 * builds the same copy from the store's defaults. SettingsDlgModel owns that copy together with
 * the modified flag and the per-swatch colour flags. Its action methods change them and return the
 * Prompt records the dialog should show, built from text table rows under the dialog's caption.
 * The free functions parse and format what the controls hold: IPv4 octets, number boxes, file
 * filters and the port list.
 */
#include "settings_dlg_rules.h"

#include "app_settings.h"
#include "language.h"
#include "text_rows.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kv840 {

namespace {

QStringList numbers(int first, int last) {
    QStringList items;
    for (int n = first; n <= last; ++n) {
        items << QString::number(n);
    }
    return items;
}

} // namespace

QString cannotSaveSettingsText(const CLanguage& language, const QString& reason) {
    return language.text(row::kSettingsCannotSave).arg(reason);
}

SettingsDlgValues SettingsDlgValues::fromSettings(const CAppSettings& s) {
    SettingsDlgValues v;
    v.tcpOctets = parseIpv4(s.tcp_adr).value_or(std::array<int, 4>{-1, -1, -1, -1});
    v.tcp_port = s.tcp_port;
    v.com_name = s.com_name;
    v.com_speed = s.com_speed;
    v.com_parity = s.com_parity;
    v.com_stop = s.com_stop;
    v.com_bits = s.com_bits;
    v.modbus_adr = s.modbus_adr;
    v.modbus_mode = s.modbus_mode;
    v.modbus_timeout = s.modbus_timeout;
    v.modbus_responce = s.modbus_responce;
    v.modbus_lost_connect = s.modbus_lost_connect;
    // The list order must follow ColourSlot (Text, Background, ValueText, ValueBackground),
    // because colour() and applyTo index by slot.
    v.colours = {s.gdi_color_text, s.gdi_color_bk, s.gdi_color_text_value, s.gdi_color_bk_value};
    v.db_bEnable = s.db_bEnable;
    v.db_dwTime = s.db_dwTime;
    v.db_new_path = s.db_new_path;
    v.win_language = s.win_language;
    v.win_autorun = s.win_autorun;
    v.win_autoconn = s.win_autoconn;
    v.win_multicopy = s.win_multicopy;
    v.win_fullscreen = s.win_fullscreen;
    v.mqtt_bEnable = s.mqtt_bEnable;
    v.mqtt_host = s.mqtt_host;
    v.mqtt_port = s.mqtt_port;
    v.mqtt_client_id = s.mqtt_client_id;
    v.mqtt_user = s.mqtt_user;
    v.mqtt_password_file = s.mqtt_password_file;
    v.mqtt_bTls = s.mqtt_bTls;
    v.mqtt_ca_file = s.mqtt_ca_file;
    v.mqtt_prefix = s.mqtt_prefix;
    v.mqtt_qos = s.mqtt_qos;
    v.mqtt_device = s.mqtt_device;
    return v;
}

SettingsDlgValues SettingsDlgValues::resetValues(const QString& firstPort, int runningLanguage) {
    CAppSettings defaults;
    // A fresh record given the store's own defaults, so the reset values follow CAppSettings and
    // not this struct's initialisers.
    defaults.setDefaults();
    SettingsDlgValues v = fromSettings(defaults);
    v.com_name = firstPort;
    v.win_language = runningLanguage;
    return v;
}

void SettingsDlgValues::applyTo(CAppSettings& s) const {
    s.tcp_adr = formatIpv4(tcpOctets);
    s.tcp_port = tcp_port;
    s.com_name = com_name;
    s.com_speed = com_speed;
    s.com_parity = com_parity;
    s.com_stop = com_stop;
    s.com_bits = com_bits;
    s.modbus_adr = modbus_adr;
    s.modbus_mode = modbus_mode;
    s.modbus_timeout = modbus_timeout;
    s.modbus_responce = modbus_responce;
    s.modbus_lost_connect = modbus_lost_connect;
    s.gdi_color_text = colour(ColourSlot::Text);
    s.gdi_color_bk = colour(ColourSlot::Background);
    s.gdi_color_text_value = colour(ColourSlot::ValueText);
    s.gdi_color_bk_value = colour(ColourSlot::ValueBackground);
    s.db_bEnable = db_bEnable;
    s.db_dwTime = db_dwTime;
    s.db_new_path = db_new_path;
    s.win_language = win_language;
    s.win_autorun = win_autorun;
    s.win_autoconn = win_autoconn;
    s.win_multicopy = win_multicopy;
    s.win_fullscreen = win_fullscreen;
    s.mqtt_bEnable = mqtt_bEnable;
    s.mqtt_host = mqtt_host;
    s.mqtt_port = mqtt_port;
    s.mqtt_client_id = mqtt_client_id;
    s.mqtt_user = mqtt_user;
    s.mqtt_password_file = mqtt_password_file;
    s.mqtt_bTls = mqtt_bTls;
    s.mqtt_ca_file = mqtt_ca_file;
    s.mqtt_prefix = mqtt_prefix;
    s.mqtt_qos = mqtt_qos;
    s.mqtt_device = mqtt_device;
}

QStringList speedItems() {
    return {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600")};
}

QStringList stopBitsItems() {
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList qosItems() {
    return numbers(0, 2);
}

QStringList dataBitsItems() {
    return numbers(5, 8);
}

QStringList modeItems() {
    return {QStringLiteral("RTU"), QStringLiteral("ASCII")};
}

QStringList repeatItems() {
    return numbers(0, 10);
}

bool isNetworkLink(QStringView linkText) {
    return transportFor(linkText) != Transport::Serial;
}

int portIndexFor(const QStringList& items, const QString& comName) {
    for (int i = 0; i < items.size(); ++i) {
        // The first match without regard to case wins, so "/dev/TTYS0" selects "/dev/ttyS0".
        if (items[i].compare(comName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return 0;
}

QStringList withSavedPort(QStringList items, const QString& comName) {
    const bool listed = std::any_of(items.cbegin(), items.cend(), [&](const QString& item) {
        return item.compare(comName, Qt::CaseInsensitive) == 0;
    });
    // Only absolute device paths are put back; a saved name that is not a path, or one already
    // listed, leaves the list unchanged.
    if (listed || !comName.startsWith(u'/')) {
        return items;
    }
    qsizetype at = 0;
    // The path is inserted before the first network entry, or appended when there is none. With
    // ["/dev/ttyS0", "TCP/IP", "UDP/IP"] and "/dev/pts/3", the loop stops at index 1, giving
    // ["/dev/ttyS0", "/dev/pts/3", "TCP/IP", "UDP/IP"].
    while (at < items.size() && !isNetworkLink(items[at])) {
        ++at;
    }
    items.insert(at, comName);
    return items;
}

std::optional<std::array<int, 4>> parseIpv4(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> octets{};
    for (int i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        // Capping each part at three characters keeps the value at 999 or below before the 255
        // check; leading zeros are accepted, so "010" reads as 10.
        if (part.isEmpty() || part.size() > 3) {
            return std::nullopt;
        }
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255) {
            return std::nullopt;
        }
        octets[i] = value;
    }
    return octets;
}

QString formatIpv4(const std::array<int, 4>& octets) {
    // Negative octets are printed as 0, so a blank box never appears as "-1" in the saved address.
    auto octet = [](int value) { return value < 0 ? 0 : value; };
    return QStringLiteral("%1.%2.%3.%4")
        .arg(octet(octets[0]))
        .arg(octet(octets[1]))
        .arg(octet(octets[2]))
        .arg(octet(octets[3]));
}

int32_t numberFromDigits(QStringView text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative) {
        ++i;
    }
    int64_t value = 0;
    // Reading stops at the first non-digit: "12a3" gives 12, and "" or "-" gives 0.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The loop stops once the value passes INT32_MAX + 1, the magnitude of INT32_MIN, so the
        // int64_t cannot overflow however many digits follow.
        if (value > int64_t{INT32_MAX} + 1) {
            break;
        }
    }
    value = negative ? -value : value;
    // "-2147483648" keeps its value as INT32_MIN, while "99999999999" stops at 9999999999 and
    // clamps to INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

QString qtFileFilter(QStringView filter) {
    const QList<QStringView> parts = filter.split(u'|');
    QStringList filters;
    // Parts are read in description-pattern pairs; an unpaired last part is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed().toString();
        if (description.isEmpty()) {
            break; // the "||" that ends the list
        }
        QStringList patterns;
        for (const QStringView pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed().toString();
            // Each ';'-separated pattern is trimmed, empty ones are skipped, and "*.*" becomes
            // "*".
            patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        // Qt reads the patterns from the description's last parenthesised group, so the
        // table's "(*.*)" there would otherwise still hide files without a dot.
        if (description.endsWith(u')')) {
            const qsizetype open = description.lastIndexOf(u'(');
            if (open >= 0) {
                description = description.left(open).trimmed();
            }
        }
        // Tracing "Database (*.mdb)|*.mdb|All files (*.*)|*.*||": the first pair gives "Database
        // (*.mdb)", after the old group is cut and rebuilt; the second gives "All files (*)"; the
        // empty fifth part stops the loop. The result is "Database (*.mdb);;All files (*)".
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(u' '));
    }
    return filters.join(QLatin1String(";;"));
}

SettingsDlgModel::SettingsDlgModel(CAppSettings& settings, const CLanguage& language)
    : m_settings(settings), m_language(language),
      m_values(SettingsDlgValues::fromSettings(settings)) {}

bool SettingsDlgModel::anyColourChanged() const {
    for (const bool changed : m_colourChanged) {
        if (changed) {
            return true;
        }
    }
    return false;
}

void SettingsDlgModel::colourChosen(ColourSlot slot, int32_t colour) {
    // The value and its flag share one index, so colourChanged and applyTo see the same slot.
    m_values.colours[index(slot)] = colour;
    m_colourChanged[index(slot)] = true;
    m_modified = true;
}

std::optional<Prompt> SettingsDlgModel::languageChosen(int language) {
    m_values.win_language = language;
    // The value is stored in every case but compared with the saved setting, not with the running
    // language. Choosing the saved language again returns nullopt and leaves the modified flag as
    // it was.
    if (language == m_settings.win_language) {
        return std::nullopt;
    }
    m_modified = true;
    return prompt(row::kSettingsRestartNeeded, MessageIcon::Warning, PromptButtons::Ok,
                  PromptAnswer::Ok);
}

Prompt SettingsDlgModel::resetQuestion() const {
    return prompt(row::kSettingsConfirmReset, MessageIcon::Question, PromptButtons::YesNo,
                  PromptAnswer::No);
}

void SettingsDlgModel::reset(const QString& firstPort) {
    m_values = SettingsDlgValues::resetValues(firstPort, m_language.language());
    // After a reset every swatch counts as changed, so the next successful save adds the restart
    // warning.
    m_colourChanged.fill(true);
    m_modified = true;
}

std::vector<Prompt> SettingsDlgModel::save() {
    m_values.applyTo(m_settings);
    // The record's own modified flag is set before SaveSettings is called; applyTo does not touch
    // it.
    m_settings.m_bModified = 1;
    std::vector<Prompt> shown;
    // On a nonzero result only the error box is returned. It has the default OK button and no text
    // row, because the store's reason is inserted into the text, and m_modified stays set so
    // leaving still asks.
    if (m_settings.SaveSettings() != 0) {
        Prompt failed;
        failed.captionRow = row::kErrorCaption;
        failed.caption = m_language.text(row::kErrorCaption);
        failed.text = cannotSaveSettingsText(m_language, m_settings.lastError());
        failed.icon = MessageIcon::Error;
        shown.push_back(failed);
        return shown;
    }
    shown.push_back(
        prompt(row::kSettingsSaved, MessageIcon::Information, PromptButtons::Ok, PromptAnswer::Ok));
    // The colour flags are not cleared here, so each later successful save in the same dialog
    // repeats the restart warning.
    if (anyColourChanged()) {
        shown.push_back(prompt(row::kSettingsRestartNeeded, MessageIcon::Warning, PromptButtons::Ok,
                               PromptAnswer::Ok));
    }
    m_modified = false;
    return shown;
}

std::optional<Prompt> SettingsDlgModel::exitQuestion() const {
    if (!m_modified) {
        return std::nullopt;
    }
    // Cancel is preselected, so a box closed without a choice keeps the dialog open.
    return prompt(row::kSettingsConfirmExit, MessageIcon::Warning, PromptButtons::OkCancel,
                  PromptAnswer::Cancel);
}

Prompt SettingsDlgModel::prompt(int textRow, MessageIcon icon, PromptButtons buttons,
                                PromptAnswer defaultAnswer) const {
    return rowPrompt(m_language, textRow, row::kSettingsCaption, icon, buttons, defaultAnswer);
}

Prompt SettingsDlgModel::createFileQuestion(const QString& path) const {
    Prompt p;
    p.captionRow = row::kSettingsCaption;
    p.caption = m_language.text(row::kSettingsCaption);
    // textRow stays -1 because the path is inserted into the row's text.
    p.text = m_language.text(row::kSettingsCreateFile).arg(path);
    p.icon = MessageIcon::Question;
    p.buttons = PromptButtons::YesNo;
    p.defaultAnswer = PromptAnswer::Yes;
    return p;
}

FileRequest SettingsDlgModel::databaseFileRequest(const QString& currentPath,
                                                  const QString& defaultDatabasePath) const {
    FileRequest request;
    // The table text is a field label; it is trimmed and one trailing ':' is dropped to form the
    // chooser caption.
    QString caption = m_language.text(row::kSettingsDatabaseFile).trimmed();
    if (caption.endsWith(u':')) {
        caption.chop(1);
    }
    request.caption = caption;
    request.filter = qtFileFilter(m_language.text(row::kDatabaseFileFilter));
    request.defaultSuffix = QStringLiteral("mdb");
    // With no current path, the chooser starts at "KV840_db" in the default database file's
    // directory, and the chooser appends the "mdb" suffix when a name is typed without one.
    request.startPath =
        currentPath.isEmpty()
            ? QFileInfo(defaultDatabasePath).absoluteDir().filePath(QStringLiteral("KV840_db"))
            : currentPath;
    return request;
}

} // namespace kv840
