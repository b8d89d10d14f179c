// The settings dialog's decisions and the serial port scan, without any window.
#include "app_settings.h"
#include "language.h"
#include "serial_ports.h"
#include "settings_dlg_rules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using kv840::ColourSlot;
using kv840::MessageIcon;
using kv840::PortPresence;
using kv840::PromptAnswer;
using kv840::PromptButtons;
using kv840::rgbColour;

// A pseudo-terminal pair; the slave path behaves like a serial port node.
class Pty {
public:
    // Opens a master pseudo-terminal and records the slave's path only when grantpt and unlockpt
    // both succeed. On any failure the slave path stays empty, which the scan test checks on the
    // first pair before linking to it.
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
        }
    }
    // Only the master descriptor is held, so it is the only one closed. The value -1 marks an open
    // that failed.
    ~Pty() {
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    // Copying is deleted so that two objects never close the same master descriptor.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const QString& slave() const { return m_slave; }

private:
    int m_master = -1;
    QString m_slave;
};

// The scan takes its directories as arguments, so the test builds them in a temporary root. The
// expectation shows that numeric suffixes sort as numbers (ttyS2 before ttyS10), that the ttyS
// family comes before ttyUSB, and that by-id links come after the device nodes, sorted by name
// (usb-A before usb-B).
TEST(SerialPortScan, ListsTerminalsInNumberOrderThenByIdLinks) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Five pairs give every listed name its own real terminal to point at, e.g. ttyS10 to a and
    // ttyS2 to b.
    Pty a, b, c, d, e;
    ASSERT_FALSE(a.slave().isEmpty());
    const QString dev = root.filePath(QStringLiteral("dev"));
    const QString byId = root.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QDir().mkpath(dev) && QDir().mkpath(byId));
    auto link = [](const QString& target, const QString& at) {
        ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
    };
    link(a.slave(), dev + QStringLiteral("/ttyS10"));
    link(b.slave(), dev + QStringLiteral("/ttyS2"));
    link(c.slave(), dev + QStringLiteral("/ttyUSB0"));
    link(d.slave(), byId + QStringLiteral("/usb-B"));
    link(e.slave(), byId + QStringLiteral("/usb-A"));
    // Not terminals, or names outside the families: never listed.
    QFile plain(dev + QStringLiteral("/ttyS3"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A dangling link does not resolve to a terminal, so ttyACM0 is left out even though it is a
    // symlink like the listed entries.
    link(dev + QStringLiteral("/missing"), dev + QStringLiteral("/ttyACM0"));
    // ttySX1 and tty5 point at a real terminal, so only the name rule can exclude them.
    link(a.slave(), dev + QStringLiteral("/ttySX1"));
    link(a.slave(), dev + QStringLiteral("/tty5"));

    // The third directory is never created, so the scan has to tolerate a missing one.
    const QStringList ports = kv840::scanSerialPorts({dev, byId, root.filePath("sys")});
    EXPECT_EQ(ports, QStringList({dev + "/ttyS2", dev + "/ttyS10", dev + "/ttyUSB0",
                                  byId + "/usb-A", byId + "/usb-B"}));
}

// An empty device directory and two missing ones give an empty scan. portListItems still appends
// the two network links, so the dialog list is not empty.
TEST(SerialPortScan, NoPortsGivesOnlyTheNetworkLinks) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QStringList ports =
        kv840::scanSerialPorts({root.path(), root.filePath("no-by-id"), root.filePath("no-sys")});
    EXPECT_TRUE(ports.isEmpty());
    EXPECT_EQ(kv840::portListItems(ports), QStringList({"TCP/IP", "UDP/IP"}));
}

// classifyOpenError maps the errno of a failed open, plus whether no UART was reported, to a
// presence. EBUSY stays Busy even with noUart set, while EACCES flips from Busy to Absent when
// noUart is true.
TEST(SerialPortScan, RefusedOpensCountAsBusyUnlessNoHardware) {
    struct Case {
        int error;
        bool noUart;
        PortPresence expected;
    };
    const Case cases[] = {
        {EBUSY, false, PortPresence::Busy},    // another program set TIOCEXCL
        {EBUSY, true, PortPresence::Busy},     // exclusive use proves the port is there
        {EACCES, false, PortPresence::Busy},   // a USB adapter we may not open
        {EPERM, false, PortPresence::Busy},    //
        {EACCES, true, PortPresence::Absent},  // a ttyS node with no UART behind it
        {EIO, false, PortPresence::Absent},    // the 8250 driver's answer for no UART
        {ENOENT, false, PortPresence::Absent}, //
        {ENXIO, false, PortPresence::Absent},  //
        {ENODEV, false, PortPresence::Absent}, //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv840::classifyOpenError(c.error, c.noUart), c.expected)
            << "errno " << c.error << " noUart " << c.noUart;
    }
}

// Network-link detection needs the exact texts "TCP/IP" or "UDP/IP". portIndexFor compares whole
// items ignoring case and falls back to index 0 for unknown, empty or partial text.
TEST(SettingsDlgRules, LinkAndPortSelection) {
    EXPECT_TRUE(kv840::isNetworkLink(u"TCP/IP"));
    EXPECT_TRUE(kv840::isNetworkLink(u"UDP/IP"));
    EXPECT_FALSE(kv840::isNetworkLink(u"tcp/ip")); // the enabling rule is case-sensitive
    EXPECT_FALSE(kv840::isNetworkLink(u"/dev/ttyS0"));
    EXPECT_FALSE(kv840::isNetworkLink(u""));

    const QStringList items{"/dev/ttyS0", "/dev/ttyUSB0", "TCP/IP", "UDP/IP"};
    EXPECT_EQ(kv840::portIndexFor(items, "udp/ip"), 3); // selection ignores case
    EXPECT_EQ(kv840::portIndexFor(items, "/DEV/TTYUSB0"), 1);
    EXPECT_EQ(kv840::portIndexFor(items, "COM1"), 0);
    EXPECT_EQ(kv840::portIndexFor(items, ""), 0);
    EXPECT_EQ(kv840::portIndexFor(items, "/dev/ttyUSB"), 0); // whole text only

    // A saved path the scan missed comes back before the network entries and
    // is selected; names that are not paths keep the first-item rule.
    const QStringList withPty = kv840::withSavedPort(items, "/tmp/kv840-pty");
    // The saved path is inserted just before TCP/IP, at index 2 after the two serial ports here.
    // In the last case it goes to index 0, because only network links remain.
    EXPECT_EQ(withPty,
              QStringList({"/dev/ttyS0", "/dev/ttyUSB0", "/tmp/kv840-pty", "TCP/IP", "UDP/IP"}));
    EXPECT_EQ(kv840::portIndexFor(withPty, "/tmp/kv840-pty"), 2);
    EXPECT_EQ(kv840::withSavedPort(items, "COM1"), items);
    // "/dev/ttyusb0" matches "/dev/ttyUSB0" ignoring case, so withSavedPort adds nothing.
    EXPECT_EQ(kv840::withSavedPort(items, "/dev/ttyusb0"), items);
    EXPECT_EQ(kv840::withSavedPort({"TCP/IP", "UDP/IP"}, "/dev/pts/3"),
              QStringList({"/dev/pts/3", "TCP/IP", "UDP/IP"}));
}

// parseIpv4 accepts exactly four dot-separated decimal fields from 0 to 255, with leading zeros
// allowed ("010" gives 10). It rejects empty fields, signs, spaces, letters, and values such as
// 256 or 1000.
TEST(SettingsDlgRules, Ipv4Parsing) {
    using Octets = std::array<int, 4>;
    EXPECT_EQ(kv840::parseIpv4(u"127.0.0.1"), Octets({127, 0, 0, 1}));
    EXPECT_EQ(kv840::parseIpv4(u"255.255.255.255"), Octets({255, 255, 255, 255}));
    EXPECT_EQ(kv840::parseIpv4(u"010.1.2.3"), Octets({10, 1, 2, 3}));
    for (const char16_t* bad : {u"", u"1.2.3", u"1.2.3.4.5", u"256.1.1.1", u"1.2.3.x", u" 1.2.3.4",
                                u"1..2.3", u"host.example", u"1.2.3.-4", u"1000.1.1.1"}) {
        EXPECT_FALSE(kv840::parseIpv4(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    }
    EXPECT_EQ(kv840::formatIpv4({192, 168, 0, 10}), "192.168.0.10");
    // An octet of -1 is the blank marker, and formatIpv4 writes it as 0.
    EXPECT_EQ(kv840::formatIpv4({-1, 2, -1, 4}), "0.2.0.4"); // blank octets save as 0
}

// numberFromDigits reads an optional leading minus and digits. Empty text or a lone "-" gives 0,
// and values beyond the 32-bit range clamp to INT32_MAX or INT32_MIN instead of wrapping.
TEST(SettingsDlgRules, NumberEditValues) {
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"", 0},
        {u"0", 0},
        {u"00017", 17},
        {u"65535", 65535},
        {u"-40", -40},
        {u"2147483647", INT32_MAX},
        {u"99999999999", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-99999999999", INT32_MIN},
        {u"-", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(kv840::numberFromDigits(text), value) << QString::fromUtf16(text).toStdString();
    }
    // An empty or all-zero period must be restored, while a non-zero period such as "10" is kept.
    EXPECT_TRUE(kv840::SettingsDlgModel::periodMustBeRestored(u""));
    EXPECT_TRUE(kv840::SettingsDlgModel::periodMustBeRestored(u"000"));
    EXPECT_FALSE(kv840::SettingsDlgModel::periodMustBeRestored(u"10"));
}

TEST(SettingsDlgRules, FileFilterConversion) {
    const std::pair<int, const char*> rows[] = {
        {kv840::kLanguageRussian, "Файл базы данных (*.mdb);;Все типы файлов (*)"},
        {kv840::kLanguageEnglish, "File database (*.mdb);;All files (*)"},
    };
    for (const auto& [language, expected] : rows) {
        const QString row =
            QString::fromUtf8(CLanguage::rawText(kv840::row::kDatabaseFileFilter, language));
        EXPECT_EQ(kv840::qtFileFilter(row), QString::fromUtf8(expected));
    }
    // The language rows use "description|patterns|" pairs with ';' between patterns. qtFileFilter
    // turns each pair into "description (patterns)", with spaces between patterns and ";;" between
    // pairs, and stops at an empty pair. A parenthesised part already in the description is
    // dropped, as "Data (old)" shows.
    EXPECT_EQ(kv840::qtFileFilter(u"Logs|*.txt;*.log||"), "Logs (*.txt *.log)");
    EXPECT_EQ(kv840::qtFileFilter(u"Data (old)|*.dat|"), "Data (*.dat)");
    EXPECT_EQ(kv840::qtFileFilter(u""), "");
}

// Each test gets a fresh temporary directory for the settings file and the autostart directory, so
// saves write only there. The program path is fixed for every test.
class SettingsDlgModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.setFilePath(m_dir.filePath("settings.ini"));
        m_settings.setAutostartDirectory(m_dir.filePath("autostart"));
        m_settings.setProgramPath("/opt/kv840/KV-840");
    }
    // Returns an empty string when the file cannot be opened, so a failed write shows up as
    // missing text in the contains checks.
    QString fileText() const {
        QFile file(m_settings.filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    CAppSettings m_settings;
    CLanguage m_language;
};

// fromSettings copies the record into the dialog's working values, and applyTo writes them back
// into another record. Walking settingKeys through member pointers compares every registered
// field, so a key the working copy does not carry makes this test fail.
TEST_F(SettingsDlgModelTest, WorkingCopyRoundTripsEveryEditedField) {
    CAppSettings& s = m_settings;
    s.tcp_adr = "10.20.30.40";
    s.tcp_port = 502;
    s.com_name = "/dev/ttyUSB1";
    s.com_speed = 2;
    s.com_parity = 1;
    s.com_stop = 0;
    s.com_bits = 2;
    s.modbus_adr = 17;
    s.modbus_mode = 1;
    s.modbus_timeout = 750;
    s.modbus_responce = 9;
    s.modbus_lost_connect = 12;
    s.gdi_color_text = rgbColour(1, 2, 3);
    s.gdi_color_bk = rgbColour(4, 5, 6);
    s.gdi_color_text_value = rgbColour(7, 8, 9);
    s.gdi_color_bk_value = rgbColour(10, 11, 12);
    s.db_bEnable = 1;
    s.db_dwTime = 60;
    s.db_new_path = "/data/log.mdb";
    s.win_language = 1;
    s.win_autorun = 1;
    s.win_autoconn = 1;
    s.win_multicopy = 1;
    s.win_fullscreen = 0;

    CAppSettings copy;
    kv840::SettingsDlgValues::fromSettings(s).applyTo(copy);
    for (const kv840::SettingKey& key : kv840::settingKeys()) {
        if (key.kind == kv840::SettingKind::Text) {
            EXPECT_EQ(copy.*key.textField, s.*key.textField) << key.name;
        } else {
            EXPECT_EQ(copy.*key.intField, s.*key.intField) << key.name;
        }
    }
}

TEST_F(SettingsDlgModelTest, AddressTheDottedFormCannotHoldSavesAsZeros) {
    m_settings.tcp_adr = "localhost";
    const auto values = kv840::SettingsDlgValues::fromSettings(m_settings);
    EXPECT_EQ(values.tcpOctets, (std::array<int, 4>{-1, -1, -1, -1}));
    values.applyTo(m_settings);
    EXPECT_EQ(m_settings.tcp_adr, "0.0.0.0");
}

// languageChosen returns a warning only when the choice differs from the record's language.
// Choosing the saved language neither warns nor marks the dialog modified, but a different one
// does both and stores the new value.
TEST_F(SettingsDlgModelTest, LanguageWarnsOnlyWhenDifferentFromTheSavedOne) {
    m_settings.win_language = 0;
    kv840::SettingsDlgModel model(m_settings, m_language);
    EXPECT_FALSE(model.languageChosen(0).has_value());
    EXPECT_FALSE(model.modified());

    const auto warning = model.languageChosen(1);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->textRow, kv840::row::kSettingsRestartNeeded);
    EXPECT_EQ(warning->captionRow, kv840::row::kSettingsCaption);
    EXPECT_EQ(warning->icon, MessageIcon::Warning);
    EXPECT_EQ(warning->text, QString::fromUtf8(CLanguage::rawText(52, 0)));
    EXPECT_TRUE(model.modified());
    EXPECT_EQ(model.values().win_language, 1);
}

// save writes the working values into the record and the file, clears the dialog's and the
// record's modified flags, and returns the messages to show. After a colour change, both rounds
// also return the restart warning, so saving does not clear that report.
TEST_F(SettingsDlgModelTest, SaveWritesTheRecordAndReportsColourChangesEveryTime) {
    kv840::SettingsDlgModel model(m_settings, m_language);
    model.values().modbus_adr = 42;
    model.setModified();

    auto shown = model.save();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].textRow, kv840::row::kSettingsSaved);
    EXPECT_EQ(shown[0].icon, MessageIcon::Information);
    EXPECT_FALSE(model.modified());
    EXPECT_EQ(m_settings.m_bModified, 0);
    // The surrounding newlines make the match cover a whole line of the INI text.
    EXPECT_TRUE(fileText().contains("\nmodbus_adr=42\n"));

    model.colourChosen(ColourSlot::ValueText, rgbColour(9, 8, 7));
    EXPECT_TRUE(model.modified());
    for (int round = 0; round < 2; ++round) {
        shown = model.save();
        ASSERT_EQ(shown.size(), 2u) << "save " << round;
        EXPECT_EQ(shown[0].textRow, kv840::row::kSettingsSaved);
        EXPECT_EQ(shown[1].textRow, kv840::row::kSettingsRestartNeeded);
        EXPECT_EQ(shown[1].icon, MessageIcon::Warning);
    }
    EXPECT_TRUE(fileText().contains("\ngdi_color_text_value=9,8,7\n"));
}

// The settings directory path is a plain file, so the write fails. save then returns a single
// error with caption row 36 instead of the saved message. The dialog stays modified, so leaving
// still asks the exit question.
TEST_F(SettingsDlgModelTest, FailedWriteIsReportedAndKeepsTheDialogModified) {
    // A plain file where the settings directory should be: the write cannot succeed.
    QFile blocker(m_dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_settings.setFilePath(m_dir.filePath("blocked/settings.ini"));

    kv840::SettingsDlgModel model(m_settings, m_language);
    model.colourChosen(ColourSlot::Text, rgbColour(1, 1, 1));
    const auto shown = model.save();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(shown[0].captionRow, 36);
    EXPECT_NE(shown[0].textRow, kv840::row::kSettingsSaved);
    EXPECT_TRUE(model.modified());
    EXPECT_TRUE(model.exitQuestion().has_value());
}

// exitQuestion is empty until something is modified. The exit question defaults to Cancel and the
// reset question to No.
TEST_F(SettingsDlgModelTest, QuestionsCarryTheirRowsButtonsAndDefaults) {
    kv840::SettingsDlgModel model(m_settings, m_language);
    EXPECT_FALSE(model.exitQuestion().has_value());
    model.setModified();
    const auto exit = model.exitQuestion();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->textRow, kv840::row::kSettingsConfirmExit);
    EXPECT_EQ(exit->icon, MessageIcon::Warning);
    EXPECT_EQ(exit->buttons, PromptButtons::OkCancel);
    EXPECT_EQ(exit->defaultAnswer, PromptAnswer::Cancel);

    const auto reset = model.resetQuestion();
    EXPECT_EQ(reset.textRow, kv840::row::kSettingsConfirmReset);
    EXPECT_EQ(reset.icon, MessageIcon::Question);
    EXPECT_EQ(reset.buttons, PromptButtons::YesNo);
    EXPECT_EQ(reset.defaultAnswer, PromptAnswer::No);
    EXPECT_EQ(reset.caption, QString::fromUtf8(CLanguage::rawText(111, 0)));
}

// reset fills the working values with defaults and takes the given port as the serial name. It
// uses the language the program is running in rather than the saved one and marks every colour
// slot changed. The record is left unchanged until save.
TEST_F(SettingsDlgModelTest, ResetTakesDefaultsTheFirstPortAndTheRunningLanguage) {
    m_language.chooseLanguage(kv840::kLanguageEnglish);
    m_settings.win_language = 0;
    m_settings.tcp_adr = "1.2.3.4";
    m_settings.com_stop = 0;
    m_settings.gdi_color_bk = rgbColour(1, 2, 3);
    m_settings.win_fullscreen = 0;
    kv840::SettingsDlgModel model(m_settings, m_language);
    model.reset("/dev/ttyS4");

    const auto& v = model.values();
    EXPECT_EQ(v.tcpOctets, (std::array<int, 4>{127, 0, 0, 1}));
    EXPECT_EQ(v.com_name, "/dev/ttyS4");
    EXPECT_EQ(v.com_stop, 2);
    EXPECT_EQ(v.com_bits, 3);
    EXPECT_EQ(v.modbus_responce, 3);
    EXPECT_EQ(v.colour(ColourSlot::Background), rgbColour(213, 219, 210));
    EXPECT_EQ(v.colour(ColourSlot::ValueText), rgbColour(128, 0, 0));
    EXPECT_EQ(v.win_fullscreen, 1);
    EXPECT_EQ(v.win_language, kv840::kLanguageEnglish);
    // Casting 0 to kColourSlots-1 relies on ColourSlot values being consecutive from 0.
    for (int slot = 0; slot < kv840::kColourSlots; ++slot) {
        EXPECT_TRUE(model.colourChanged(static_cast<ColourSlot>(slot)));
    }
    EXPECT_TRUE(model.modified());
    // The record itself is untouched until Save.
    EXPECT_EQ(m_settings.tcp_adr, "1.2.3.4");
    EXPECT_EQ(m_settings.gdi_color_bk, rgbColour(1, 2, 3));
}

// With no current path, the chooser starts at the default database path without its suffix, uses
// "mdb" as the default suffix, and takes the filter from language 0. An existing path is used
// unchanged as the start.
TEST_F(SettingsDlgModelTest, DatabaseChooserStartsAtTheDefaultName) {
    kv840::SettingsDlgModel model(m_settings, m_language);
    const auto fresh = model.databaseFileRequest("", "/srv/kv/Database/KV840_db.mdb");
    EXPECT_EQ(fresh.startPath, "/srv/kv/Database/KV840_db");
    EXPECT_EQ(fresh.defaultSuffix, "mdb");
    EXPECT_EQ(fresh.filter, QString::fromUtf8("Файл базы данных (*.mdb);;Все типы файлов (*)"));
    const auto current = model.databaseFileRequest("/data/x.mdb", "/srv/kv/Database/KV840_db.mdb");
    EXPECT_EQ(current.startPath, "/data/x.mdb");
}

} // namespace
