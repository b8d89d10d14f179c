// Where the settings file, the default database and the autostart entry live.
#include "settings_paths.h"
#include "test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv840::test::EnvGuard;

TEST(SettingsPaths, BesideAWritableProgramDirectory) {
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    EXPECT_EQ(kv840::defaultSettingsPath(program.path()),
              program.path() + QStringLiteral("/settings.ini"));
    EXPECT_EQ(kv840::defaultDatabasePath(program.path()),
              program.path() + QStringLiteral("/Database/KV840_db.mdb"));
}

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
        if (programDir.endsWith(u'f')) {
            kv840::test::writeBytes(programDir, "not a directory");
        }
        EXPECT_EQ(kv840::defaultSettingsPath(programDir),
                  config + QStringLiteral("/KV-840/settings.ini"))
            << programDir.toStdString();
        EXPECT_EQ(kv840::defaultDatabasePath(programDir),
                  data + QStringLiteral("/KV-840/Database/KV840_db.mdb"))
            << programDir.toStdString();
    }
    EXPECT_EQ(kv840::defaultAutostartDirectory(), config + QStringLiteral("/autostart"));
}

TEST(SettingsPaths, ProgramFileIsFound) {
    const QString file = kv840::programFilePath();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    EXPECT_EQ(kv840::programDirectory(), QFileInfo(file).absolutePath());
    EXPECT_TRUE(file.endsWith(QStringLiteral("kv840_settings_tests")));
}

} // namespace
