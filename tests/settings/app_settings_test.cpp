// The settings record and "settings.ini".
#include "app_settings.h"
#include "profile_file.h"
#include "test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

using kv840::rgbColour;
using kv840::test::readBytes;
using kv840::test::RecordingNotifier;
using kv840::test::writeBytes;

// The file SaveSettings writes for a record holding the defaults: every key, in order.
const QByteArray kDefaultFile = "[SETTINGS]\n"
                                "tcp_adr=127.0.0.1\n"
                                "tcp_port=23\n"
                                "com_name=COM1\n"
                                "com_speed=0\n"
                                "com_parity=0\n"
                                "com_stop=2\n"
                                "com_bits=3\n"
                                "modbus_adr=1\n"
                                "modbus_mode=0\n"
                                "modbus_timeout=500\n"
                                "modbus_responce=3\n"
                                "modbus_lost_connect=5\n"
                                "win_fullscreen=1\n"
                                "win_multicopy=0\n"
                                "win_autorun=0\n"
                                "win_autoconn=0\n"
                                "win_language=0\n"
                                "gdi_color_text_value=128,0,0\n"
                                "gdi_color_bk_value=213,219,210\n"
                                "gdi_color_text=0,0,0\n"
                                "gdi_color_bk=213,219,210\n"
                                "db_bEnable=False\n"
                                "db_dwTime=1\n"
                                "db_new_path=\n"
                                "db_grp_color_bk=0,32,0\n"
                                "db_grp_color_text=0,192,192\n"
                                "db_grp_color_line=192,192,192\n"
                                "db_grp_color_cursor=0,255,0\n"
                                "db_grp_color_1=81,108,238\n"
                                "db_grp_color_2=221,230,68\n"
                                "db_grp_color_3=241,35,77\n"
                                "db_grp_color_4=0,204,204\n"
                                "db_grp_color_5=245,28,251\n"
                                "db_grp_height=1\n"
                                "db_grp_enablex=True\n"
                                "db_grp_enabley=True\n"
                                "db_grp_enablep=False\n"
                                "manctrl_bEnableProg=False\n"
                                "manctrl_bStartProg=False\n"
                                "manctrl_iProg=0\n"
                                "range_max_1=200\n"
                                "range_min_1=-40\n"
                                "range_max_2=200\n"
                                "range_min_2=-40\n"
                                "range_max_3=200\n"
                                "range_min_3=-40\n"
                                "range_max_4=200\n"
                                "range_min_4=-40\n";

// Fixture that points a CAppSettings at a fresh temporary directory, so settings.ini, the
// autostart directory and the program path all live inside it. Warnings go to a RecordingNotifier
// that tests compare against. Each test gets its own directory, record and notifier.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.setFilePath(iniPath());
        m_settings.setAutostartDirectory(autostartDir());
        // The blank inside the program path checks that the autostart entry quotes its Exec value
        // (see AutorunFollowsTheFileAtLoadAndSave).
        m_settings.setProgramPath(QStringLiteral("/opt/kv 840/KV-840"));
        // m_notifier is declared before m_settings, so it is built first and destroyed after the
        // record that points at it.
        m_settings.setNotifier(&m_notifier);
        // Whatever goes wrong, nothing may reach the real user's autostart directory.
        m_config = std::make_unique<kv840::test::EnvGuard>(
            "XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
    }

    QString iniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QString autostartDir() const { return m_dir.filePath(QStringLiteral("autostart")); }
    // The entry file that LoadSettings, SaveSettings and ApplyAutorun create or delete to follow
    // win_autorun.
    QString entryPath() const { return autostartDir() + QStringLiteral("/KV-840.desktop"); }

    /// The default file with one line replaced (or removed when `line` is empty).
    static QByteArray defaultFileWith(const char* key, const QByteArray& line) {
        // Rebuilds the default file line by line. split('\n') yields one empty piece after the
        // final newline; skipping it keeps exactly one '\n' per line.
        QByteArray out;
        for (const QByteArray& l : kDefaultFile.split('\n')) {
            if (l.isEmpty()) {
                continue;
            }
            // Matching the key plus '=' keeps "gdi_color_text=" from hitting
            // "gdi_color_text_value=". The replacement is appended verbatim, so it may carry extra
            // lines, as the series-preset test does.
            if (l.startsWith(QByteArray(key) + '=')) {
                // An empty replacement drops the key, giving a file where it is missing.
                if (!line.isEmpty()) {
                    out += line + '\n';
                }
            } else {
                out += l + '\n';
            }
        }
        return out;
    }

    // Declared first, so it is destroyed last: the files go only after the record and the
    // environment guard are gone.
    QTemporaryDir m_dir;
    RecordingNotifier m_notifier;
    CAppSettings m_settings;
    // Held by pointer so it can be made in SetUp, after the temporary directory has been checked
    // valid.
    std::unique_ptr<kv840::test::EnvGuard> m_config;
};

// The fields are preset to junk to prove that LoadSettings resets them to their defaults rather
// than keeping earlier values. Loading applies win_autorun=0, which removes the stale entry, but
// it creates no settings file of its own.
TEST_F(SettingsTest, MissingFileGivesDefaultsMarksAndWritesNothing) {
    // A stale entry from an earlier run must go: the default is not to start at log-on.
    ASSERT_TRUE(QDir().mkpath(autostartDir()));
    writeBytes(entryPath(), "[Desktop Entry]\n");
    m_settings.tcp_port = 99;
    m_settings.com_name = QStringLiteral("junk");

    EXPECT_EQ(m_settings.LoadSettings(), 0);
    // Missing keys mark the record, so a later save writes the whole file.
    EXPECT_EQ(m_settings.m_bModified, 1);
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(m_notifier.warnings.empty());

    EXPECT_EQ(m_settings.tcp_adr, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_settings.tcp_port, 23);
    EXPECT_EQ(m_settings.com_name, QStringLiteral("COM1"));
    EXPECT_EQ(m_settings.com_stop, 2);
    EXPECT_EQ(m_settings.com_bits, 3);
    EXPECT_EQ(m_settings.modbus_timeout, 500);
    EXPECT_EQ(m_settings.win_fullscreen, 1);
    EXPECT_EQ(m_settings.gdi_color_bk, rgbColour(213, 219, 210));
    // rgbColour puts red in the low byte: 213=0xD5, 219=0xDB and 210=0xD2 give 0xD2DBD5.
    EXPECT_EQ(m_settings.gdi_color_bk, 0xD2DBD5);
    EXPECT_EQ(m_settings.db_grp_color_1, rgbColour(81, 108, 238));
    EXPECT_EQ(m_settings.db_bEnable, 0);
    EXPECT_EQ(m_settings.db_grp_enablex, 1);
    EXPECT_TRUE(m_settings.db_new_path.isEmpty());
    EXPECT_EQ(m_settings.range_min_4, -40);

    // Saving the defaults gives every key in order with its encoding.
    EXPECT_EQ(m_settings.SaveSettings(), 0);
    // A successful save clears the flag.
    EXPECT_EQ(m_settings.m_bModified, 0);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile);
}

// A file holding every key loads unmarked, so the save that follows returns 0 and leaves the file
// byte for byte.
TEST_F(SettingsTest, CompleteFileLoadsWithoutMarking) {
    writeBytes(iniPath(), kDefaultFile);
    EXPECT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.m_bModified, 0);
    EXPECT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile); // not modified: untouched
}

// The mqtt keys are optional. Their absence neither marks the record nor adds a line on save. A
// non-default value is appended after the last required key.
TEST_F(SettingsTest, OptionalKeysStayOutOfAFileThatNeverUsedThem) {
    writeBytes(iniPath(), kDefaultFile);
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.m_bModified, 0);
    EXPECT_EQ(m_settings.mqtt_bEnable, 0);
    EXPECT_EQ(m_settings.mqtt_host, QStringLiteral("localhost"));
    EXPECT_EQ(m_settings.mqtt_port, 1883);
    EXPECT_EQ(m_settings.mqtt_qos, 1);
    EXPECT_EQ(m_settings.mqtt_prefix, QStringLiteral("kv840"));
    EXPECT_EQ(m_settings.mqtt_device, QStringLiteral("panel"));
    // The flag is forced so SaveSettings really rewrites the file; without it the call returns 0
    // and writes nothing.
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile) << "defaults add no line";

    // Set once, a key stays in the file, also when it goes back to its default.
    m_settings.mqtt_bEnable = 1;
    m_settings.mqtt_port = 8883;
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile + "mqtt_bEnable=True\nmqtt_port=8883\n");
    m_settings.mqtt_port = 1883;
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile + "mqtt_bEnable=True\nmqtt_port=1883\n");
}

// Each optional key gets a non-default value. Text embeds the key's name plus Cyrillic to exercise
// non-Latin encoding, flags flip via 1 minus the default, and other numbers are offset by 3, 4, 5
// and so on.
TEST_F(SettingsTest, OptionalKeysSurviveARoundTrip) {
    int32_t next = 3;
    for (const kv840::SettingKey& key : kv840::optionalSettingKeys()) {
        if (key.kind == kv840::SettingKind::Text) {
            m_settings.*key.textField = QStringLiteral("%1 Текст").arg(key.name);
        } else if (key.kind == kv840::SettingKind::Boolean) {
            m_settings.*key.intField = 1 - key.intDefault;
        } else {
            m_settings.*key.intField = key.intDefault + next++;
        }
    }
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);

    // A second record, so nothing left in m_settings can make the comparison pass. No notifier or
    // program path is set on it.
    CAppSettings loaded;
    loaded.setFilePath(iniPath());
    loaded.setAutostartDirectory(autostartDir());
    ASSERT_EQ(loaded.LoadSettings(), 0);
    // The save wrote every required key, so this load marks nothing.
    EXPECT_EQ(loaded.m_bModified, 0);
    for (const kv840::SettingKey& key : kv840::optionalSettingKeys()) {
        if (key.kind == kv840::SettingKind::Text) {
            EXPECT_EQ(loaded.*key.textField, m_settings.*key.textField) << key.name;
        } else {
            EXPECT_EQ(loaded.*key.intField, m_settings.*key.intField) << key.name;
        }
    }
}

// Each required key gets a value by its kind. With next=7, an integer becomes -7000 and the next
// one 8000, so the signs alternate. A colour becomes rgbColour(next, 255-next, 2*next), e.g.
// (7,248,14). Flags flip via 1 minus the default.
TEST_F(SettingsTest, EveryFieldSurvivesARoundTrip) {
    int32_t next = 7;
    for (const kv840::SettingKey& key : kv840::settingKeys()) {
        switch (key.kind) {
        case kv840::SettingKind::Text:
            m_settings.*key.textField = QStringLiteral("%1 Текст").arg(key.name);
            break;
        case kv840::SettingKind::Boolean:
            m_settings.*key.intField = 1 - key.intDefault;
            break;
        case kv840::SettingKind::Colour:
            m_settings.*key.intField = rgbColour(next, 255 - next, next * 2);
            break;
        case kv840::SettingKind::Integer:
            m_settings.*key.intField = next * (next % 2 ? -1 : 1) * 1000;
            break;
        }
        ++next;
    }
    // Reset after the loop because a load that reads win_autorun=1 writes an autostart entry.
    m_settings.win_autorun = 0;
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);

    CAppSettings loaded;
    loaded.setFilePath(iniPath());
    loaded.setAutostartDirectory(autostartDir());
    ASSERT_EQ(loaded.LoadSettings(), 0);
    EXPECT_EQ(loaded.m_bModified, 0);
    for (const kv840::SettingKey& key : kv840::settingKeys()) {
        if (key.kind == kv840::SettingKind::Text) {
            EXPECT_EQ(loaded.*key.textField, m_settings.*key.textField) << key.name;
        } else {
            EXPECT_EQ(loaded.*key.intField, m_settings.*key.intField) << key.name;
        }
    }
}

// One row per value written to the file. name becomes the gtest case name; key names a non-text
// setting.
struct ValueCase {
    const char* name;
    const char* key;
    QByteArray line;     ///< the key's line in the file; empty: the key is missing
    int32_t expected;    ///< the field after loading (integer, flag, colour)
    const char* written; ///< the value SaveSettings writes back for it
    bool marks;          ///< whether loading marks the record modified
};

// Reuses the fixture, so each case gets its own directory and record.
class SettingsValue : public SettingsTest, public ::testing::WithParamInterface<ValueCase> {};

// Colour values hold up to three comma-separated numbers; missing ones are 0. Blanks after a comma
// are skipped, but a blank before one ends parsing ("1 ,2,3" keeps only 1 and is written "1,0,0").
// Components are summed unmasked: "300,0,0" stores 300 = 0x12C, which is written back byte by byte
// as "44,1,0". Text that is not a number gives 0 unmarked. db_dwTime and db_grp_height read as 0
// become 1 and mark the record; a negative height is kept.
TEST_P(SettingsValue, DecodesAndEncodes) {
    const ValueCase& c = GetParam();
    // Only this key's line differs from the complete default file, so any marking comes from it
    // alone.
    writeBytes(iniPath(), defaultFileWith(c.key, c.line));
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    const auto& keys = kv840::settingKeys();
    // Finds the key by name to reach its field through the member pointer. Every row names a
    // non-text key, so intField applies.
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const auto& k) { return qstrcmp(k.name, c.key) == 0; });
    ASSERT_NE(key, keys.end());
    EXPECT_EQ(m_settings.*key->intField, c.expected);
    EXPECT_EQ(m_settings.m_bModified, c.marks ? 1 : 0);

    // Forces a rewrite, then reads the raw stored string back to check the encoding, e.g. a stored
    // flag of 1 is written as "True".
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(kv840::ProfileFile::readString(iniPath(), u"SETTINGS", QString::fromLatin1(c.key)),
              QString::fromUtf8(c.written));
}

// Integers take a leading sign and digits, ignoring trailing text ("750ms" gives 750). They clamp
// at 2147483647. A value with no digits, such as "true", gives 0 without marking. Empty, missing
// or empty-quoted values keep the default and mark. Booleans accept True or False in any case;
// other words and numbers keep the default, unmarked. One pair of surrounding quotes is removed
// before decoding.
const ValueCase kValueCases[] = {
    {"Integer", "tcp_port", "tcp_port=502", 502, "502", false},
    {"NegativeInteger", "range_min_2", "range_min_2=-55", -55, "-55", false},
    {"IntegerWithTrailingText", "modbus_timeout", "modbus_timeout=750ms", 750, "750", false},
    {"IntegerWord", "win_fullscreen", "win_fullscreen=true", 0, "0", false},
    {"IntegerNoDigits", "tcp_port", "tcp_port=abc", 0, "0", false},
    {"IntegerOverlong", "win_language", "win_language=99999999999999999999", 2147483647,
     "2147483647", false},
    {"IntegerEmpty", "modbus_timeout", "modbus_timeout=", 500, "500", true},
    {"IntegerMissing", "modbus_responce", "", 3, "3", true},
    {"BooleanTrue", "db_bEnable", "db_bEnable=True", 1, "True", false},
    {"BooleanUpperCase", "db_bEnable", "db_bEnable=TRUE", 1, "True", false},
    {"BooleanFalse", "db_grp_enablex", "db_grp_enablex=false", 0, "False", false},
    {"BooleanOtherWordKeepsDefault", "db_bEnable", "db_bEnable=yes", 0, "False", false},
    {"BooleanNumberKeepsDefault", "db_grp_enabley", "db_grp_enabley=0", 1, "True", false},
    {"BooleanEmpty", "manctrl_bStartProg", "manctrl_bStartProg=", 0, "False", true},
    {"BooleanMissing", "db_grp_enablex", "", 1, "True", true},
    {"Colour", "gdi_color_bk", "gdi_color_bk=1,2,3", 0x030201, "1,2,3", false},
    {"ColourTwoNumbers", "gdi_color_bk", "gdi_color_bk=10,20", rgbColour(10, 20, 0), "10,20,0",
     false},
    {"ColourBlanksAfterCommas", "gdi_color_text", "gdi_color_text=1, 2, 3", 0x030201, "1,2,3",
     false},
    {"ColourBlankBeforeComma", "gdi_color_text", "gdi_color_text=1 ,2,3", 1, "1,0,0", false},
    {"ColourUnmaskedSum", "db_grp_color_1", "db_grp_color_1=300,0,0", 300, "44,1,0", false},
    {"ColourNotNumbers", "db_grp_color_2", "db_grp_color_2=red", 0, "0,0,0", false},
    {"ColourEmpty", "db_grp_color_3", "db_grp_color_3=", rgbColour(241, 35, 77), "241,35,77", true},
    {"LoggingPeriodZero", "db_dwTime", "db_dwTime=0", 1, "1", true},
    {"LoggingPeriodNoDigits", "db_dwTime", "db_dwTime=x", 1, "1", true},
    {"LineWidthZero", "db_grp_height", "db_grp_height=0", 1, "1", true},
    {"LineWidthNegative", "db_grp_height", "db_grp_height=-2", -2, "-2", false},
    // Hand-edited files quote values.
    {"IntegerInSingleQuotes", "tcp_port", "tcp_port='502'", 502, "502", false},
    {"BooleanInDoubleQuotes", "db_bEnable", "db_bEnable=\"True\"", 1, "True", false},
    {"IntegerEmptyQuotes", "tcp_port", "tcp_port=\"\"", 23, "23", true},
};

// Each row's name becomes the parameter name, e.g. Cases/SettingsValue.DecodesAndEncodes/Integer.
// gtest requires these names to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsValue, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty text value is read as empty. A missing text key keeps its default and, unlike a missing
// integer or flag, does not mark the record. Blanks around '=' and at the end of the value are
// trimmed; inner blanks stay.
TEST_F(SettingsTest, TextKeysTellMissingFromEmpty) {
    QByteArray file = defaultFileWith("tcp_adr", "tcp_adr=");
    file = file.replace("com_name=COM1\n", "");
    file = file.replace("db_new_path=\n", "db_new_path = /data/KV 840/log.mdb \n");
    writeBytes(iniPath(), file);
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.tcp_adr, QString());
    EXPECT_EQ(m_settings.com_name, QStringLiteral("COM1"));
    EXPECT_EQ(m_settings.db_new_path, QStringLiteral("/data/KV 840/log.mdb"));
    EXPECT_EQ(m_settings.m_bModified, 0);
}

// The viewer series presets are read whatever the case of the key (DB_GRP_SERIES_3 counts) and
// default to 0. Their absence never marks the record.
TEST_F(SettingsTest, ViewerSeriesPresetsAreReadButNeitherRequiredNorWritten) {
    // The defaults file has none: complete, every preset 0 (the tests above save it
    // byte for byte, so a save does not add them either).
    writeBytes(iniPath(), defaultFileWith("tcp_port", "tcp_port=23"));
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.db_grp_series, (std::array<int32_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(m_settings.m_bModified, 0);

    // The replacement carries two extra lines, which defaultFileWith places right after tcp_port.
    QByteArray file =
        defaultFileWith("tcp_port", "tcp_port=23\ndb_grp_series_1=5\nDB_GRP_SERIES_3=1");
    writeBytes(iniPath(), file);
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.db_grp_series, (std::array<int32_t, 5>{5, 0, 1, 0, 0}));
    // A real change forces a rewrite. It keeps the preset lines already present and adds none for
    // unset presets.
    m_settings.tcp_port = 24;
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    const QByteArray saved = readBytes(iniPath());
    EXPECT_TRUE(saved.contains("db_grp_series_1=5")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("DB_GRP_SERIES_3=1")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("db_grp_series_2")) << saved.toStdString();
    // setDefaults clears the presets as well as the regular keys.
    m_settings.setDefaults();
    EXPECT_EQ(m_settings.db_grp_series[0], 0);
}

// One pair of matching single or double quotes is removed. Blanks inside the quotes are kept,
// unlike unquoted blanks, which are trimmed. The saved form reloads to the same text.
TEST_F(SettingsTest, QuotedTextLosesItsQuotesAndSurvivesASave) {
    QByteArray file = defaultFileWith("com_name", "com_name=\"TCP/IP\"");
    file = file.replace("db_new_path=\n", "db_new_path=' /data/log.mdb '\n");
    writeBytes(iniPath(), file);
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.com_name, QStringLiteral("TCP/IP"));
    EXPECT_EQ(m_settings.db_new_path, QStringLiteral(" /data/log.mdb "));

    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    CAppSettings reloaded;
    reloaded.setFilePath(iniPath());
    reloaded.setAutostartDirectory(autostartDir());
    ASSERT_EQ(reloaded.LoadSettings(), 0);
    EXPECT_EQ(reloaded.com_name, QStringLiteral("TCP/IP"));
    EXPECT_EQ(reloaded.db_new_path, QStringLiteral(" /data/log.mdb "));
}

// The cut counts characters, not UTF-8 bytes. 'д' takes two bytes, and the 301-character value
// keeps its first 255 characters.
TEST_F(SettingsTest, TextIsCutAt255Characters) {
    const QString longPath = QStringLiteral("/") + QString(300, u'д');
    writeBytes(iniPath(), defaultFileWith("db_new_path", "db_new_path=" + longPath.toUtf8()));
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.db_new_path, longPath.left(255));
}

// Only exactly 1 is written "True"; 2 is written "False".
TEST_F(SettingsTest, BooleanOtherThanOneIsWrittenFalse) {
    m_settings.db_bEnable = 2;
    m_settings.db_grp_enablep = 1;
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(kv840::ProfileFile::readString(iniPath(), u"SETTINGS", u"db_bEnable"),
              QStringLiteral("False"));
    EXPECT_EQ(kv840::ProfileFile::readString(iniPath(), u"SETTINGS", u"db_grp_enablep"),
              QStringLiteral("True"));
}

// Without the flag a changed field is not saved: the call still returns 0 and no file appears.
TEST_F(SettingsTest, SaveWithoutModifiedFlagWritesNothing) {
    m_settings.tcp_port = 1234;
    EXPECT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

// The save edits the file in place. Comments, blank lines, other sections and unknown keys stay.
// The section ([settings]) and key (TCP_PORT) match without regard to case, and the existing
// spelling is kept. Blanks around '=' vanish from the rewritten line.
TEST_F(SettingsTest, SaveKeepsForeignSectionsAndKeys) {
    writeBytes(iniPath(), "; written by hand\n"
                          "[Other]\n"
                          "tcp_port=1\n"
                          "\n"
                          "[settings]\n"
                          "my_note=keep me\n"
                          "TCP_PORT = 77\n"
                          "\n"
                          "[Tail]\n"
                          "x=y\n");
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    // 77 comes from the settings section; the tcp_port in [Other] is ignored.
    EXPECT_EQ(m_settings.tcp_port, 77);
    EXPECT_EQ(m_settings.m_bModified, 1); // most keys were missing
    m_settings.tcp_port = 502;
    ASSERT_EQ(m_settings.SaveSettings(), 0);

    QByteArray expected = "; written by hand\n"
                          "[Other]\n"
                          "tcp_port=1\n"
                          "\n"
                          "[settings]\n"
                          "my_note=keep me\n"
                          "TCP_PORT=502\n";
    // Missing keys are appended in default order after the section's last key, ahead of the blank
    // line before [Tail].
    for (const QByteArray& line : kDefaultFile.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('[') && !line.startsWith("tcp_port=")) {
            expected += line + '\n';
        }
    }
    expected += "\n[Tail]\nx=y\n";
    EXPECT_EQ(readBytes(iniPath()), expected);
}

// A file size limit of the default file's length leaves no room for a 400-character path. The save
// then returns -1, sets lastError and keeps the flag. It also leaves the old file intact and no
// other file in the directory.
TEST_F(SettingsTest, FailedSaveKeepsOldFileAndFlag) {
    writeBytes(iniPath(), kDefaultFile);
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    m_settings.db_new_path = QString(400, u'p');
    m_settings.m_bModified = 1;
    {
        // The limit lasts only for this scope, so the retry below can write.
        kv840::test::FileSizeLimit limit(static_cast<rlim_t>(kDefaultFile.size()));
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(m_settings.SaveSettings(), -1);
    }
    EXPECT_FALSE(m_settings.lastError().isEmpty());
    EXPECT_EQ(m_settings.m_bModified, 1);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile);
    EXPECT_EQ(kv840::test::entries(m_dir.path()), (QStringList{QStringLiteral("settings.ini")}));

    // Once writing works again the save at exit gets the change out.
    EXPECT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(m_settings.m_bModified, 0);
    EXPECT_EQ(kv840::ProfileFile::readString(iniPath(), u"SETTINGS", u"db_new_path"),
              QString(400, u'p'));
}

// A directory in the file's place: loading gives the defaults, returns 0 and marks the record.
// Saving returns -1 and leaves the directory as it was.
TEST_F(SettingsTest, UnreadableFileGivesDefaultsAndIsNotReplaced) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("settings.ini")));
    EXPECT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.m_bModified, 1);
    EXPECT_EQ(m_settings.tcp_port, 23);
    EXPECT_EQ(m_settings.SaveSettings(), -1);
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

// A FIFO in place of the file would hang the start with no window; /dev/zero
// would read until the memory ran out.
TEST_F(SettingsTest, OddFileGivesDefaultsAtOnceAndSaysWhy) {
    // Loading returns the defaults at once, and lastError names the FIFO. The save that follows
    // fails too.
    ASSERT_EQ(::mkfifo(QFile::encodeName(iniPath()).constData(), 0600), 0);
    EXPECT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.tcp_port, 23);
    EXPECT_TRUE(m_settings.lastError().contains(QLatin1String("FIFO")));
    EXPECT_EQ(m_settings.SaveSettings(), -1);
    EXPECT_TRUE(m_settings.lastError().contains(QLatin1String("FIFO")));

    ASSERT_TRUE(QFile::remove(iniPath()));
    // The link to /dev/zero is reported as not a regular file. The save returns -1 and leaves the
    // link itself in place.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), iniPath()));
    EXPECT_EQ(m_settings.LoadSettings(), 0);
    EXPECT_EQ(m_settings.tcp_port, 23);
    EXPECT_TRUE(m_settings.lastError().contains(QLatin1String("not a regular file")));
    EXPECT_EQ(m_settings.SaveSettings(), -1);
    EXPECT_TRUE(QFileInfo(iniPath()).isSymLink());
}

// A line break in text would, once written, become a separate key for the next load. The save
// returns -1 and leaves the file unchanged.
TEST_F(SettingsTest, LineBreakInTextFailsTheSaveInsteadOfInjectingKeys) {
    writeBytes(iniPath(), kDefaultFile);
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    m_settings.db_new_path = QStringLiteral("a.mdb\nwin_autorun=1");
    m_settings.m_bModified = 1;
    EXPECT_EQ(m_settings.SaveSettings(), -1);
    EXPECT_EQ(readBytes(iniPath()), kDefaultFile);
}

// Missing parent directories are created before writing.
TEST_F(SettingsTest, SaveCreatesAMissingDirectory) {
    const QString nested = m_dir.filePath(QStringLiteral("xdg/KV-840/settings.ini"));
    m_settings.setFilePath(nested);
    m_settings.m_bModified = 1;
    EXPECT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_EQ(readBytes(nested), kDefaultFile);
}

// Loading applies win_autorun. A 1 writes the entry, with Exec quoted because of the blank in the
// program path. A save with 0 removes it without warnings.
TEST_F(SettingsTest, AutorunFollowsTheFileAtLoadAndSave) {
    writeBytes(iniPath(), defaultFileWith("win_autorun", "win_autorun=1"));
    ASSERT_EQ(m_settings.LoadSettings(), 0);
    ASSERT_TRUE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(readBytes(entryPath()).contains("Exec=\"/opt/kv 840/KV-840\"\n"));

    m_settings.win_autorun = 0;
    m_settings.m_bModified = 1;
    ASSERT_EQ(m_settings.SaveSettings(), 0);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(m_notifier.warnings.empty());
}

// mkpath cannot pass through a plain file, so ApplyAutorun(1) records exactly one warning pair.
TEST_F(SettingsTest, AutorunWarnsWhenTheDirectoryCannotBeMade) {
    // A plain file where the directory should be: no rights can make the directory.
    writeBytes(m_dir.filePath(QStringLiteral("blocker")), "x");
    m_settings.setAutostartDirectory(m_dir.filePath(QStringLiteral("blocker/autostart")));
    m_settings.ApplyAutorun(1);
    EXPECT_EQ(m_notifier.warnings, (std::vector<std::pair<int, int>>{{47, 36}}));
    m_notifier.warnings.clear();
    m_settings.ApplyAutorun(0); // nothing to remove: no warning
    EXPECT_TRUE(m_notifier.warnings.empty());
}

// With a directory at the entry's path, both the write and the removal fail. Each records its own
// pair, in call order; the removal gives the same pair as the failed directory above.
TEST_F(SettingsTest, AutorunWarnsWhenTheEntryCannotBeWrittenOrRemoved) {
    ASSERT_TRUE(QDir().mkpath(entryPath())); // a directory in the entry's place
    m_settings.ApplyAutorun(1);
    m_settings.ApplyAutorun(0);
    EXPECT_EQ(m_notifier.warnings, (std::vector<std::pair<int, int>>{{46, 36}, {47, 36}}));
}

// The link named by "com_name": only the two network names, spelled exactly, are not a port.
TEST(LinkName, SelectsTheTransport) {
    using kv840::Transport;
    // The match is exact and case-sensitive: "tcp/ip" and a trailing blank fall to Serial, and so
    // does an empty name.
    const std::pair<const char*, Transport> cases[] = {
        {"TCP/IP", Transport::Tcp},    {"UDP/IP", Transport::Udp},
        {"tcp/ip", Transport::Serial}, {"TCP/IP ", Transport::Serial},
        {"COM1", Transport::Serial},   {"/dev/ttyUSB0", Transport::Serial},
        {"", Transport::Serial},
    };
    // The name is passed to the stream so a failing row shows which link name it was.
    for (const auto& [name, transport] : cases) {
        EXPECT_EQ(kv840::transportFor(QString::fromLatin1(name)), transport) << name;
    }
}

} // namespace
