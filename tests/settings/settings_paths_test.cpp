// Where the settings file, the default database and the autostart entry live.
#include "settings_paths.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv840::test::EnvGuard;

// In a non-package build, a writable program directory keeps settings.ini beside the program and
// the database in its Database subdirectory.
TEST(SettingsPaths, BesideAWritableProgramDirectory) {
    if (kv840::kBuiltForPackage) {
        GTEST_SKIP() << "a package build keeps its files in the home";
    }
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    EXPECT_EQ(kv840::defaultSettingsPath(program.path()),
              program.path() + QStringLiteral("/settings.ini"));
    EXPECT_EQ(kv840::defaultDatabasePath(program.path()),
              program.path() + QStringLiteral("/Database/KV840_db.mdb"));
}

// XDG_CONFIG_HOME and XDG_DATA_HOME point into a temporary home so the fallback paths are
// predictable. EnvGuard restores both when the test ends.
TEST(SettingsPaths, UserDirectoriesWhenTheProgramDirectoryCannotBeUsed) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("cfg"));
    const QString data = home.filePath(QStringLiteral("data"));
    EnvGuard configHome("XDG_CONFIG_HOME", config.toUtf8());
    EnvGuard dataHome("XDG_DATA_HOME", data.toUtf8());

    // A directory that does not exist stands in for a read-only one (the tests may run as
    // root, for whom every directory is writable).
    for (const QString& programDir : {home.filePath(QStringLiteral("missing")), QString(),
                                      home.filePath(QStringLiteral("f"))}) {
        // The last candidate is written as a regular file, so it exists but is not a directory.
        // The loop covers a missing path, an empty path and a file.
        if (programDir.endsWith(u'f')) {
            kv840::test::writeBytes(programDir, "not a directory");
        }
        // Every unusable candidate falls back to XDG_CONFIG_HOME/KV-840 for settings and
        // XDG_DATA_HOME/KV-840/Database for the database.
        EXPECT_EQ(kv840::defaultSettingsPath(programDir),
                  config + QStringLiteral("/KV-840/settings.ini"))
            << programDir.toStdString();
        EXPECT_EQ(kv840::defaultDatabasePath(programDir),
                  data + QStringLiteral("/KV-840/Database/KV840_db.mdb"))
            << programDir.toStdString();
    }
    // The autostart directory sits under XDG_CONFIG_HOME and takes no program directory.
    EXPECT_EQ(kv840::defaultAutostartDirectory(), config + QStringLiteral("/autostart"));
}

// Layout is decided from the path text alone. Whole components count, so "/usrdata" and "kv840x"
// do not match, and ".." and a trailing slash are resolved first. A usr tree below another root
// still counts as Installed, a package build is Installed even in a home path, and an empty
// directory is Portable.
TEST(SettingsPaths, LayoutFollowsWhereTheProgramLies) {
    using kv840::ProgramLayout;
    struct Case {
        const char* dir;
        bool builtForPackage;
        ProgramLayout expected;
    };
    const Case cases[] = {
        {"/usr/lib/kv840", false, ProgramLayout::Installed},
        {"/usr/bin", false, ProgramLayout::Installed},
        {"/usr/local/bin", false, ProgramLayout::Installed},
        {"/usr/lib/kv840/../kv840/", false, ProgramLayout::Installed},
        {"/tmp/unpacked/usr/lib/kv840", false, ProgramLayout::Installed},
        {"/home/op/KV-840", false, ProgramLayout::Portable},
        {"/media/stick/KV-840/bin", false, ProgramLayout::Portable},
        {"/opt/kv840/bin", false, ProgramLayout::Portable},
        {"/usrdata/kv840", false, ProgramLayout::Portable},
        {"/home/op/kv840-lib/kv840x", false, ProgramLayout::Portable},
        {"/home/op/KV-840", true, ProgramLayout::Installed},
        {"", false, ProgramLayout::Portable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv840::programLayout(QString::fromLatin1(c.dir), c.builtForPackage), c.expected)
            << c.dir << (c.builtForPackage ? " (package build)" : "");
    }
}

// Root may write into /usr/lib/kv840: a writable directory of the installed layout still
// sends the files to the home of whoever runs the program.
TEST(SettingsPaths, InstalledProgramUsesTheHomeEvenWhereItMayWrite) {
    if (kv840::kBuiltForPackage) {
        GTEST_SKIP() << "a package build has no portable layout to compare with";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("cfg"));
    const QString data = home.filePath(QStringLiteral("data"));
    EnvGuard configHome("XDG_CONFIG_HOME", config.toUtf8());
    EnvGuard dataHome("XDG_DATA_HOME", data.toUtf8());
    const QString installed = home.filePath(QStringLiteral("root/usr/lib/kv840"));
    const QString portable = home.filePath(QStringLiteral("stick/KV-840"));
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(QDir().mkpath(portable));
    // Confirming the directory is writable shows that the layout, not permissions, sends the files
    // to the home.
    ASSERT_TRUE(kv840::isDirectoryWritable(installed));

    EXPECT_FALSE(kv840::keepsFilesBesideProgram(installed));
    EXPECT_EQ(kv840::defaultSettingsPath(installed),
              config + QStringLiteral("/KV-840/settings.ini"));
    EXPECT_EQ(kv840::defaultDataDirectory(installed), data + QStringLiteral("/KV-840"));
    EXPECT_EQ(kv840::defaultDatabasePath(installed),
              data + QStringLiteral("/KV-840/Database/KV840_db.mdb"));

    EXPECT_TRUE(kv840::keepsFilesBesideProgram(portable));
    EXPECT_EQ(kv840::defaultSettingsPath(portable), portable + QStringLiteral("/settings.ini"));
    // The portable data directory is the program directory itself, with no KV-840 subdirectory.
    EXPECT_EQ(kv840::defaultDataDirectory(portable), portable);
}

// The program file here is the test executable, so its path ends with the test binary's name and
// its directory must equal programDirectory.
TEST(SettingsPaths, ProgramFileIsFound) {
    const QString file = kv840::programFilePath();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    EXPECT_EQ(kv840::programDirectory(), QFileInfo(file).absolutePath());
    EXPECT_TRUE(file.endsWith(QStringLiteral("kv840_settings_tests")));
}

} // namespace
