#include "app_settings.h"

#include "language.h"
#include "profile_file.h"
#include "settings_paths.h"
#include "text_rows.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr char kAutorunKey[] = "win_autorun";

QString keyName(const kv840::SettingKey& key) {
    return QString::fromLatin1(key.name);
}

bool isAutorunKey(const kv840::SettingKey& key) {
    return qstrcmp(key.name, kAutorunKey) == 0;
}

/// The file's text value cut to the length the record has always kept, without splitting
/// a surrogate pair.
QString limitText(const QString& text) {
    if (text.size() <= kv840::kMaxTextSetting) {
        return text;
    }
    qsizetype length = kv840::kMaxTextSetting;
    if (text.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return text.left(length);
}

} // namespace

CAppSettings::CAppSettings()
    : m_filePath(kv840::defaultSettingsPath()),
      m_autostartDirectory(kv840::defaultAutostartDirectory()),
      m_programPath(kv840::programFilePath()) {
    setDefaults();
}

void CAppSettings::setDefaults() {
    for (const auto keys : {kv840::settingKeys(), kv840::optionalSettingKeys()}) {
        for (const kv840::SettingKey& key : keys) {
            if (key.kind == kv840::SettingKind::Text) {
                this->*key.textField = QString::fromUtf8(key.textDefault);
            } else {
                this->*key.intField = key.intDefault;
            }
        }
    }
    db_grp_series.fill(0);
}

int CAppSettings::LoadSettings() {
    kv840::ProfileFile file(m_filePath);
    m_lastError.clear();
    // An unreadable file counts as missing: the defaults apply, and the file is left alone
    // (a later save refuses and says why). Said on the error stream as well, since the
    // program cannot say it in its own language before its settings are known.
    if (!file.load()) {
        m_lastError = QStringLiteral("%1: %2").arg(m_filePath, file.lastError());
        qWarning("settings not read, defaults used: %s", qUtf8Printable(m_lastError));
    }
    if (!file.existed() || !m_lastError.isEmpty()) {
        m_bModified = 1;
    }
    const QString section = QString::fromLatin1(kv840::kSettingsSection);

    // Takes `key` from the file into its field; false when an integer key is missing and its
    // default was taken. A text key present with an empty value deliberately clears the text.
    const auto read = [&](const kv840::SettingKey& key) {
        if (key.kind == kv840::SettingKind::Text) {
            this->*key.textField =
                limitText(file.value(section, keyName(key), QString::fromUtf8(key.textDefault)));
            return true;
        }
        const QString text = file.value(section, keyName(key));
        this->*key.intField =
            text.isEmpty() ? key.intDefault : kv840::decodeSetting(key.kind, text, key.intDefault);
        return !text.isEmpty();
    };
    for (const kv840::SettingKey& key : kv840::settingKeys()) {
        if (!read(key)) {
            m_bModified = 1;
        }
        if (isAutorunKey(key)) {
            ApplyAutorun(win_autorun);
        }
    }
    // Keys a file that never used them goes without: missing, they change nothing in it.
    for (const kv840::SettingKey& key : kv840::optionalSettingKeys()) {
        read(key);
    }

    for (size_t n = 0; n < db_grp_series.size(); ++n) {
        const QString text = file.value(section, QStringLiteral("db_grp_series_%1").arg(n + 1));
        db_grp_series[n] =
            text.isEmpty() ? 0 : kv840::decodeSetting(kv840::SettingKind::Integer, text, 0);
    }

    // Zero would stall the logger and draw invisible graph lines.
    if (db_dwTime == 0) {
        db_dwTime = 1;
        m_bModified = 1;
    }
    if (db_grp_height == 0) {
        db_grp_height = 1;
        m_bModified = 1;
    }
    return 0;
}

int CAppSettings::SaveSettings() {
    if (m_bModified == 0) {
        return 0;
    }
    m_lastError.clear();
    kv840::ProfileFile file(m_filePath);
    if (!file.load()) {
        m_lastError = file.lastError();
        return -1;
    }
    const QString section = QString::fromLatin1(kv840::kSettingsSection);
    const auto write = [&](const kv840::SettingKey& key) {
        const QString value = key.kind == kv840::SettingKind::Text
                                  ? this->*key.textField
                                  : kv840::encodeSetting(key.kind, this->*key.intField);
        if (!file.setValue(section, keyName(key), value)) {
            m_lastError = QStringLiteral("%1: %2").arg(keyName(key), file.lastError());
            return false;
        }
        return true;
    };
    for (const kv840::SettingKey& key : kv840::settingKeys()) {
        if (!write(key)) {
            return -1;
        }
    }
    for (const kv840::SettingKey& key : kv840::optionalSettingKeys()) {
        const bool isDefault = key.kind == kv840::SettingKind::Text
                                   ? this->*key.textField == QString::fromUtf8(key.textDefault)
                                   : this->*key.intField == key.intDefault;
        if (isDefault && !file.contains(section, keyName(key))) {
            continue;
        }
        if (!write(key)) {
            return -1;
        }
    }
    const QString dir = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(dir)) {
        m_lastError = QStringLiteral("cannot create %1").arg(dir);
        return -1;
    }
    if (!file.save()) {
        m_lastError = file.lastError();
        return -1;
    }
    // The entry follows the file, so it is touched only once the file holds the new value.
    ApplyAutorun(win_autorun);
    m_bModified = 0;
    return 0;
}

void CAppSettings::ApplyAutorun(int32_t enabled) {
    const kv840::AutostartEntry entry(m_autostartDirectory, lang().text(kv840::row::kProductName),
                                      m_programPath);
    int row = 0;
    switch (entry.apply(enabled != 0)) {
    case kv840::AutorunResult::Ok:
        return;
    case kv840::AutorunResult::NoAccess:
        row = kv840::row::kAutorunNoAccess;
        break;
    case kv840::AutorunResult::CannotSave:
        row = kv840::row::kAutorunCannotSave;
        break;
    }
    if (m_notifier) {
        m_notifier->warn(row, kv840::row::kErrorCaption);
    }
}

CAppSettings& appSettings() {
    static CAppSettings instance;
    return instance;
}

namespace kv840 {

Transport transportFor(QStringView comName) {
    if (comName == QLatin1String(kLinkTcp)) {
        return Transport::Tcp;
    }
    if (comName == QLatin1String(kLinkUdp)) {
        return Transport::Udp;
    }
    return Transport::Serial;
}

} // namespace kv840
