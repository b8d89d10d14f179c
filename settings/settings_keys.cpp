// The keys of "settings.ini": order, kind, field and default of each.
#include "app_settings.h"
#include "profile_file.h"

#include <array>

namespace kv840 {

namespace {

using K = SettingKind;
using S = CAppSettings;

// Builds a Text key: the string member and string default are filled, while the int32_t member
// pointer is null and the numeric default is 0.
constexpr SettingKey text(const char* name, QString S::*field, const char* def) {
    return {name, K::Text, nullptr, field, 0, def};
}
// The counterpart of text(). The int32_t member and numeric default are filled and both string
// slots are null; `kind` chooses how encodeSetting and decodeSetting treat the number (Integer,
// Boolean or Colour).
constexpr SettingKey number(const char* name, SettingKind kind, int32_t S::*field, int32_t def) {
    return {name, kind, field, nullptr, def, nullptr};
}

// std::array deduces its element count from the initialisers, so a key can be added or removed
// here with no size to update.
constexpr std::array kKeys{
    text("tcp_adr", &S::tcp_adr, "127.0.0.1"),
    number("tcp_port", K::Integer, &S::tcp_port, 23),
    text("com_name", &S::com_name, "COM1"),
    number("com_speed", K::Integer, &S::com_speed, 0),
    number("com_parity", K::Integer, &S::com_parity, 0),
    number("com_stop", K::Integer, &S::com_stop, 2),
    number("com_bits", K::Integer, &S::com_bits, 3),
    number("modbus_adr", K::Integer, &S::modbus_adr, 1),
    number("modbus_mode", K::Integer, &S::modbus_mode, 0),
    number("modbus_timeout", K::Integer, &S::modbus_timeout, 500),
    number("modbus_responce", K::Integer, &S::modbus_responce, 3),
    number("modbus_lost_connect", K::Integer, &S::modbus_lost_connect, 5),
    number("win_fullscreen", K::Integer, &S::win_fullscreen, 1),
    number("win_multicopy", K::Integer, &S::win_multicopy, 0),
    number("win_autorun", K::Integer, &S::win_autorun, 0),
    number("win_autoconn", K::Integer, &S::win_autoconn, 0),
    number("win_language", K::Integer, &S::win_language, 0),
    number("gdi_color_text_value", K::Colour, &S::gdi_color_text_value, rgbColour(128, 0, 0)),
    number("gdi_color_bk_value", K::Colour, &S::gdi_color_bk_value, rgbColour(213, 219, 210)),
    number("gdi_color_text", K::Colour, &S::gdi_color_text, rgbColour(0, 0, 0)),
    number("gdi_color_bk", K::Colour, &S::gdi_color_bk, rgbColour(213, 219, 210)),
    number("db_bEnable", K::Boolean, &S::db_bEnable, 0),
    number("db_dwTime", K::Integer, &S::db_dwTime, 1),
    text("db_new_path", &S::db_new_path, ""),
    number("db_grp_color_bk", K::Colour, &S::db_grp_color_bk, rgbColour(0, 32, 0)),
    number("db_grp_color_text", K::Colour, &S::db_grp_color_text, rgbColour(0, 192, 192)),
    number("db_grp_color_line", K::Colour, &S::db_grp_color_line, rgbColour(192, 192, 192)),
    number("db_grp_color_cursor", K::Colour, &S::db_grp_color_cursor, rgbColour(0, 255, 0)),
    number("db_grp_color_1", K::Colour, &S::db_grp_color_1, rgbColour(81, 108, 238)),
    number("db_grp_color_2", K::Colour, &S::db_grp_color_2, rgbColour(221, 230, 68)),
    number("db_grp_color_3", K::Colour, &S::db_grp_color_3, rgbColour(241, 35, 77)),
    number("db_grp_color_4", K::Colour, &S::db_grp_color_4, rgbColour(0, 204, 204)),
    number("db_grp_color_5", K::Colour, &S::db_grp_color_5, rgbColour(245, 28, 251)),
    number("db_grp_height", K::Integer, &S::db_grp_height, 1),
    number("db_grp_enablex", K::Boolean, &S::db_grp_enablex, 1),
    number("db_grp_enabley", K::Boolean, &S::db_grp_enabley, 1),
    number("db_grp_enablep", K::Boolean, &S::db_grp_enablep, 0),
    number("manctrl_bEnableProg", K::Boolean, &S::manctrl_bEnableProg, 0),
    number("manctrl_bStartProg", K::Boolean, &S::manctrl_bStartProg, 0),
    number("manctrl_iProg", K::Integer, &S::manctrl_iProg, 0),
    number("range_max_1", K::Integer, &S::range_max_1, 200),
    number("range_min_1", K::Integer, &S::range_min_1, -40),
    number("range_max_2", K::Integer, &S::range_max_2, 200),
    number("range_min_2", K::Integer, &S::range_min_2, -40),
    number("range_max_3", K::Integer, &S::range_max_3, 200),
    number("range_min_3", K::Integer, &S::range_min_3, -40),
    number("range_max_4", K::Integer, &S::range_max_4, 200),
    number("range_min_4", K::Integer, &S::range_min_4, -40),
};

// The mqtt_ keys are kept in a second array and handed out by optionalSettingKeys(), so callers
// can handle them apart from kKeys.
constexpr std::array kOptionalKeys{
    number("mqtt_bEnable", K::Boolean, &S::mqtt_bEnable, 0),
    text("mqtt_host", &S::mqtt_host, "localhost"),
    number("mqtt_port", K::Integer, &S::mqtt_port, 1883),
    text("mqtt_client_id", &S::mqtt_client_id, ""),
    text("mqtt_user", &S::mqtt_user, ""),
    text("mqtt_password_file", &S::mqtt_password_file, ""),
    number("mqtt_bTls", K::Boolean, &S::mqtt_bTls, 0),
    text("mqtt_ca_file", &S::mqtt_ca_file, ""),
    text("mqtt_prefix", &S::mqtt_prefix, "kv840"),
    number("mqtt_qos", K::Integer, &S::mqtt_qos, 1),
    text("mqtt_device", &S::mqtt_device, "panel"),
};

/// One "%d" conversion of scanf: blanks, optional sign, digits. Returns false, consuming
/// nothing, when no digit follows.
bool scanDecimal(QStringView text, qsizetype& pos, int64_t& out) {
    // Scanning works on a copy of pos, so a failed scan leaves the caller's position where it was.
    qsizetype i = pos;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    int64_t magnitude = 0;
    // Once magnitude reaches 2^40 (1099511627776), further digits are still consumed but no longer
    // added, so a long run of digits cannot overflow int64_t.
    constexpr int64_t kSaturate = int64_t{1} << 40;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (magnitude < kSaturate) {
            magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        }
    }
    // Blanks or a lone sign with no digit after them, such as "  -", give false.
    if (i == digitsStart) {
        return false;
    }
    out = negative ? -magnitude : magnitude;
    pos = i;
    return true;
}

// Reads up to three comma-separated decimals as red, green and blue. It stops at the first missing
// comma or number, and the parts not read stay 0, so "128,0" gives {128,0,0}. Blanks are skipped
// before a number but not before a comma, so "128, 0" reads both parts while "128 ,0" stops after
// 128.
int32_t decodeColour(QStringView text) {
    int64_t parts[3] = {0, 0, 0};
    qsizetype pos = 0;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (pos >= text.size() || text[pos] != u',') {
                break;
            }
            ++pos;
        }
        if (!scanDecimal(text, pos, parts[n])) {
            break;
        }
    }
    // Unmasked sum, wrapped to 32 bits the way the unsigned colour arithmetic does.
    const int64_t sum = parts[0] + parts[1] * 256 + parts[2] * 65536;
    // For example, "213,219,210" gives 213 + 219*256 + 210*65536 = 13818837. Because the parts are
    // not masked, "300,0,0" gives 300, which spills into green, and "-1,0,0" wraps to -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

} // namespace

// The returned span views a namespace-scope constexpr array, so it stays valid for the whole run.
std::span<const SettingKey> settingKeys() {
    return kKeys;
}

std::span<const SettingKey> optionalSettingKeys() {
    return kOptionalKeys;
}

// Boolean writes "True" only for exactly 1, so any other value, such as 2 or -1, is saved as
// "False".
QString encodeSetting(SettingKind kind, int32_t value) {
    switch (kind) {
    case SettingKind::Boolean:
        return value == 1 ? QStringLiteral("True") : QStringLiteral("False");
    case SettingKind::Colour:
        // The colour is written as decimal "r,g,b", the form decodeColour reads back.
        return QStringLiteral("%1,%2,%3")
            .arg(colourRed(value))
            .arg(colourGreen(value))
            .arg(colourBlue(value));
    case SettingKind::Integer:
    case SettingKind::Text:
        break;
    }
    // Integer and Text both reach this line and become a plain decimal number; a Text key's string
    // is not encoded here.
    return QString::number(value);
}

// Integer goes through ProfileFile::parseInt and Colour through decodeColour, and neither looks at
// fallback. Fallback is returned only for a Boolean word that is not recognised and for Text.
int32_t decodeSetting(SettingKind kind, const QString& text, int32_t fallback) {
    switch (kind) {
    case SettingKind::Integer:
        return kv840::ProfileFile::parseInt(text);
    case SettingKind::Boolean:
        // The comparison ignores case, so "true", "True" and "TRUE" all give 1. "1" or "yes" match
        // neither word and give fallback.
        if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
            return 1;
        }
        if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            return 0;
        }
        return fallback;
    case SettingKind::Colour:
        return decodeColour(text);
    case SettingKind::Text:
        break;
    }
    return fallback;
}

} // namespace kv840
