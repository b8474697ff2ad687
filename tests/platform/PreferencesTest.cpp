#include "platform/Preferences.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tessary;

TEST(Preferences, settingsSurviveAReopenOfTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config/preferences.ini"));
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        SettingsPreferences preferences(path);
        preferences.setValue(QStringLiteral("hideDotFiles"), true);
        preferences.setValue(QStringLiteral("locale"), QStringLiteral("de_DE"));
        preferences.setValue(QStringLiteral("lastCacheRefreshTimestampMs"), qint64(1700000000123));
        preferences.setValue(QStringLiteral("rateMe2_launches"), 3);
        preferences.setValue(QStringLiteral("stamp"), stamp);
        preferences.setValue(QStringLiteral("gone"), QStringLiteral("soon"));
        preferences.remove(QStringLiteral("gone"));
    }
    ASSERT_TRUE(QFile::exists(path));
    SettingsPreferences reopened(path);
    EXPECT_EQ(reopened.boolValue(QStringLiteral("hideDotFiles")), true);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("locale")), QStringLiteral("de_DE"));
    EXPECT_EQ(reopened.intValue(QStringLiteral("lastCacheRefreshTimestampMs")), 1700000000123);
    EXPECT_EQ(reopened.intValue(QStringLiteral("rateMe2_launches")), 3);
    EXPECT_EQ(reopened.value(QStringLiteral("stamp")), QVariant(stamp));
    EXPECT_EQ(reopened.value(QStringLiteral("gone")), std::nullopt);
    QStringList keys = reopened.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("hideDotFiles"), QStringLiteral("lastCacheRefreshTimestampMs"),
                                 QStringLiteral("locale"), QStringLiteral("rateMe2_launches"), QStringLiteral("stamp")}));
}

TEST(Preferences, typedReadsGiveNothingForAbsentOrMismatchedValues)
{
    MemoryPreferences preferences;
    preferences.setValue(QStringLiteral("text"), QStringLiteral("yes"));
    preferences.setValue(QStringLiteral("flag"), QStringLiteral("false")); // as an INI file gives it back
    preferences.setValue(QStringLiteral("number"), 12);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("flag")), false);
    EXPECT_EQ(preferences.intValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(preferences.intValue(QStringLiteral("absent")), std::nullopt);
}

// The folder of the file cannot exist (its parent is a regular file), so every write fails.
TEST(Preferences, aFailedWriteThrowsAndLeavesTheOldValue)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsPreferences preferences(blocker.fileName() + QStringLiteral("/preferences.ini"));

    EXPECT_THROW(preferences.setValue(QStringLiteral("locale"), QStringLiteral("fr")), PreferencesError);
    EXPECT_EQ(preferences.value(QStringLiteral("locale")), std::nullopt);

    MemoryPreferences memory;
    memory.setValue(QStringLiteral("locale"), QStringLiteral("en"));
    memory.setFailWrites(true);
    EXPECT_THROW(memory.setValue(QStringLiteral("locale"), QStringLiteral("fr")), PreferencesError);
    EXPECT_EQ(memory.stringValue(QStringLiteral("locale")), QStringLiteral("en"));
}

TEST(Preferences, aFailedWriteDoesNotSpoilLaterWrites)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsPreferences preferences(folder + QStringLiteral("/preferences.ini"));
    EXPECT_THROW(preferences.setValue(QStringLiteral("a"), 1), PreferencesError);

    // The disk recovers: the next write lands, the failed one does not reappear.
    ASSERT_TRUE(QFile::remove(folder));
    preferences.setValue(QStringLiteral("b"), 2);
    SettingsPreferences reopened(folder + QStringLiteral("/preferences.ini"));
    EXPECT_EQ(reopened.intValue(QStringLiteral("b")), 2);
    EXPECT_EQ(reopened.value(QStringLiteral("a")), std::nullopt);
}

TEST(Preferences, theDefaultStoreIsAnIniFileInTheAppConfigFolderUnlessReplaced)
{
    EXPECT_TRUE(dynamic_cast<SettingsPreferences&>(Preferences::instance()).filePath().endsWith(QStringLiteral("/preferences.ini")));
    MemoryPreferences memory;
    Preferences::setInstanceForTesting(&memory);
    EXPECT_EQ(&Preferences::instance(), &memory);
    Preferences::setInstanceForTesting(nullptr);
    EXPECT_NE(&Preferences::instance(), &memory);
}

// Only its owner may read the file: a new one is written 0600 whatever the umask, and one an
// earlier version left 0644 is narrowed before it is read, and stays narrow after each write.
TEST(Preferences, theFileIsOnlyItsOwnersNewOrFoundWider)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("config/preferences.ini"));
    const QString found = dir.filePath(QStringLiteral("preferences.ini"));
    QFile wide(found);
    ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
    wide.write("[General]\nlocale=de_DE\n");
    wide.close();
    ASSERT_TRUE(wide.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther));
    const mode_t oldMask = ::umask(022);

    SettingsPreferences opened(found);
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
    };
    EXPECT_EQ(modeOf(found), 0600u) << "narrowed on open";
    opened.setValue(QStringLiteral("hideDotFiles"), true);
    SettingsPreferences created(fresh);
    created.setValue(QStringLiteral("locale"), QStringLiteral("fr"));
    ::umask(oldMask);

    EXPECT_EQ(modeOf(found), 0600u);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(SettingsPreferences(found).stringValue(QStringLiteral("locale")), QStringLiteral("de_DE"));
    EXPECT_EQ(SettingsPreferences(fresh).stringValue(QStringLiteral("locale")), QStringLiteral("fr"));
}
