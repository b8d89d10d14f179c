// A serial port the user may not open: the core finds the device file as
// lum_io does and adds the fix to the open error.
#include "connection_manager.h"
#include "lum_io.h"
#include "serial.h"
#include "serial_access.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv840 {
namespace {

class DevicePathTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// The message must name the file lum_io failed to open, so both map a name alike.
TEST_P(DevicePathTest, MapsThePortNameAsTheLibraryDoes) {
    const auto [name, path] = GetParam();
    EXPECT_EQ(serialDevicePath(QString::fromUtf8(name)).toStdString(), path);
    EXPECT_EQ(lumio::SerialDevicePath(name), path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DevicePathTest,
    ::testing::Values(
        std::pair{"/dev/ttyUSB0", "/dev/ttyUSB0"}, std::pair{"/tmp/kv840", "/tmp/kv840"},
        std::pair{"COM1", "/dev/ttyS0"}, std::pair{"com12", "/dev/ttyS11"},
        std::pair{"CoM3", "/dev/ttyS2"}, std::pair{"COM0", "/dev/COM0"},
        std::pair{"COM", "/dev/COM"}, std::pair{"COM1x", "/dev/COM1x"},
        std::pair{"COM-1", "/dev/COM-1"}, std::pair{"COM123456789", "/dev/ttyS123456788"},
        std::pair{"COM1234567890", "/dev/COM1234567890"}, std::pair{"ttyUSB0", "/dev/ttyUSB0"},
        std::pair{"serial/by-id/usb-FTDI_0-if00", "/dev/serial/by-id/usb-FTDI_0-if00"}));

// Root may open any file: the cases that need a refusal run as "nobody" in a
// child process. False (with the reason on stderr) when that is impossible.
bool dropRootRights() {
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
        std::cerr << "cannot drop root rights\n";
        return false;
    }
    return true;
}

// A port file in a directory everyone may search; `mode` 0 refuses everyone but root.
class PortFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
        QFile file(port);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
    }
    void setMode(mode_t mode) { ASSERT_EQ(::chmod(port.toUtf8().constData(), mode), 0); }

    QTemporaryDir dir;
    const QString port = dir.filePath("ttyKV");
};

TEST_F(PortFileTest, OnlyAMissingPermissionCounts) {
    setMode(0600);
    EXPECT_FALSE(serialPermissionDenied(port)) << "a port this user may use";
    EXPECT_FALSE(serialPermissionDenied(dir.filePath("absent"))) << "a port that does not exist";
    setMode(0);
    EXPECT_EXIT(std::exit(dropRootRights() && serialPermissionDenied(port) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// Runs a connect to `port` as an ordinary user and passes when the error
// message is exactly `expected`; prints what was shown otherwise.
bool connectShowsOnly(const QString& port, const std::string& expected) {
    if (!dropRootRights()) {
        return false;
    }
    test::EnglishTexts english;
    CAppSettings settings;
    settings.setDefaults();
    settings.com_name = port;
    LiveState live;
    WorkerSlots workers;
    test::RecordingObserver observer;
    ConnectionManager connection(settings, english.texts, live, workers, &observer);
    connection.OnConnect();
    int messages = 0;
    bool found = false;
    for (const std::string& call : observer.take()) {
        if (call.rfind("message ", 0) == 0) {
            ++messages;
            found = found || call == expected;
            std::cerr << call << '\n';
        }
    }
    return messages == 1 && found && !connection.connected() && COM_IsOpen() == 0;
}

TEST_F(PortFileTest, ConnectNamesTheGroupBelowTheOpenError) {
    setMode(0);
    const std::string expected = "message Error / Error open COM port.\r\nNo permission to use the "
                                 "port " +
                                 port.toStdString() +
                                 ". Add your user to the group dialout (sudo adduser $USER "
                                 "dialout) and log in again. (error)";
    EXPECT_EXIT(std::exit(connectShowsOnly(port, expected) ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

TEST(SerialPermissionText, BothLanguagesNameThePortAndTheGroup) {
    for (int language : {kLanguageRussian, kLanguageEnglish}) {
        const QString text =
            QString::fromUtf8(CLanguage::rawText(row::kSerialPermission, language));
        EXPECT_EQ(text.count(QStringLiteral("%s")), 1) << language;
        EXPECT_EQ(text.count(u'%'), 1) << language;
        EXPECT_TRUE(text.contains(QStringLiteral("dialout"))) << language;
    }
}

} // namespace
} // namespace kv840
