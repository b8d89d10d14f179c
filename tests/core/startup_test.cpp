/*
 * Tests for the single-instance lock, the multicopy decision and the startup checks. The lock is a
 * file named kInstanceLockName in a given directory, and a second holder is refused until the
 * first releases it. mayRunThisCopy only takes that lock when the multicopy setting is 0.
 * runStartupChecks reads settings.ini, picks the language, applies the lock rule and reports a
 * refusal through the recording prompts. Each test uses its own temporary directory, so no lock or
 * settings file is shared between tests.
 */
#include "single_instance.h"
#include "startup.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kv840 {
namespace {

// Both holders are in one process, so the refusal shows the lock does not depend on separate
// processes.
TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString();
    SingleInstanceLock first;
    SingleInstanceLock second;
    EXPECT_EQ(first.acquire(path), SingleInstanceLock::Result::Acquired);
    // A separate open() is a separate open file description: flock conflicts.
    EXPECT_EQ(second.acquire(path), SingleInstanceLock::Result::HeldElsewhere);
    EXPECT_TRUE(QFile::exists(dir.filePath(kInstanceLockName)));
    first.release();
    EXPECT_EQ(second.acquire(path), SingleInstanceLock::Result::Acquired);
}

TEST(SingleInstanceLock, MulticopySettingDecidesWhetherASecondCopyRuns) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    SingleInstanceLock running;
    // With multicopy 0 the first copy gets the lock and the second is refused. With multicopy 1
    // the copy runs without taking the lock at all.
    ASSERT_TRUE(mayRunThisCopy(running, path, 0));
    SingleInstanceLock second;
    EXPECT_FALSE(mayRunThisCopy(second, path, 0));
    SingleInstanceLock third;
    EXPECT_TRUE(mayRunThisCopy(third, path, 1));
    EXPECT_FALSE(third.held());
}

// A symbolic link at the lock path yields Unavailable, and the link's target is never created.
TEST(SingleInstanceLock, DoesNotFollowALinkPlantedAtTheLockPath) {
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere");
    ASSERT_EQ(::symlink(target.toUtf8().constData(),
                        dir.filePath(kInstanceLockName).toUtf8().constData()),
              0);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.acquire(dir.path().toStdString()), SingleInstanceLock::Result::Unavailable);
    EXPECT_FALSE(QFile::exists(target));
}

class StartupTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CAppSettings settings;
    CLanguage language;
    test::RecordingPrompts<> prompts;

    // Settings and autostart paths point into the temporary directory, so runs never touch the
    // user's real files.
    void SetUp() override {
        settings.setFilePath(dir.filePath("settings.ini"));
        settings.setAutostartDirectory(dir.filePath("autostart"));
    }
    void writeSettings(const char* body) {
        QFile file(dir.filePath("settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
};

// A language of 5 is out of range: the default Russian stays and nothing is shown.
TEST_F(StartupTest, LanguageOutOfRangeStaysRussian) {
    writeSettings("[SETTINGS]\nwin_language=5\n");
    SingleInstanceLock lock;
    EXPECT_EQ(runStartupChecks(settings, language, lock, dir.path().toStdString(), prompts),
              StartupResult::Run);
    EXPECT_EQ(language.language(), kLanguageRussian);
    EXPECT_TRUE(prompts.asked.empty());
}

// With win_language=1 the refusal message is English. The first copy still holds the lock when
// multicopy=1 lets the next check run.
TEST_F(StartupTest, SecondCopyIsRefusedUnlessMulticopy) {
    writeSettings("[SETTINGS]\nwin_language=1\nwin_multicopy=0\n");
    SingleInstanceLock firstCopy;
    ASSERT_EQ(firstCopy.acquire(dir.path().toStdString()), SingleInstanceLock::Result::Acquired);
    SingleInstanceLock lock;
    EXPECT_EQ(runStartupChecks(settings, language, lock, dir.path().toStdString(), prompts),
              StartupResult::SecondCopy);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(test::promptKind(prompts.asked[0]), QStringLiteral("message"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("KV-840"));
    EXPECT_EQ(prompts.asked[0].text,
              QStringLiteral("Discovered running the second copy. Running impossible."));
    EXPECT_EQ(prompts.asked[0].icon, MessageIcon::Error);

    writeSettings("[SETTINGS]\nwin_language=1\nwin_multicopy=1\n");
    SingleInstanceLock again;
    EXPECT_EQ(runStartupChecks(settings, language, again, dir.path().toStdString(), prompts),
              StartupResult::Run);
}

// The linked I/O library's version must pass the startup check.
TEST(Startup, LibraryVersionIsAccepted) {
    EXPECT_TRUE(ioLibraryVersionOk());
}

} // namespace
} // namespace kv840
