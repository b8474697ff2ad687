#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/Preferences.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Installs a preferences store for one test and restores the default one afterwards.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Preferences::setInstanceForTesting(&store); }
    void TearDown() override { Preferences::setInstanceForTesting(nullptr); }

    std::unique_ptr<AppSettings> loaded()
    {
        auto settings = std::make_unique<AppSettings>();
        test::run(settings->load());
        return settings;
    }

    MemoryPreferences store;
};

TEST_F(AppSettingsTest, FirstStartOnAnEmptyStoreUsesTheDefaultsAndRecordsTheFirstRun)
{
    AppSettings settings;
    EXPECT_EQ(settings.themeMode(), ThemeMode::System); // initial values until load
    EXPECT_EQ(settings.fileListMode(), FileListMode::Grid);
    QSignalSpy changed(&settings, &AppSettings::changed);

    test::run(settings.load());

    EXPECT_EQ(settings.fileListMode(), FileListMode::List);
    EXPECT_EQ(settings.themeMode(), ThemeMode::Dark);
    EXPECT_TRUE(settings.versionCheckEnabled());
    EXPECT_TRUE(settings.errorReportingEnabled());
    EXPECT_TRUE(settings.analyticsEnabled());
    EXPECT_TRUE(settings.isFirstRun());
    EXPECT_TRUE(settings.hideFilesStartingWithDot());
    EXPECT_FALSE(settings.releaseCheckDone);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.boolValue("isFirstRun"), false);
    EXPECT_EQ(store.boolValue("hideFilesStartingWithDot"), true);
    QStringList keys = store.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"hideFilesStartingWithDot", "isFirstRun"}));
}

TEST_F(AppSettingsTest, AnOlderInstallationWithoutTheDotFileKeyKeepsShowingDotFiles)
{
    store.setValue("isFirstRun", false);

    const auto settings = loaded();

    EXPECT_FALSE(settings->isFirstRun());
    EXPECT_FALSE(settings->hideFilesStartingWithDot());
    EXPECT_EQ(store.boolValue("hideFilesStartingWithDot"), false);
}

TEST_F(AppSettingsTest, StoredTextsMapToModes)
{
    struct Case {
        std::optional<QString> fileListMode;
        FileListMode expectedList;
        std::optional<QString> themeMode;
        ThemeMode expectedTheme;
    };
    const Case cases[] = {
        {"grid", FileListMode::Grid, "light", ThemeMode::Light},
        {"Grid", FileListMode::List, "system", ThemeMode::System},
        {"list", FileListMode::List, "dark", ThemeMode::Dark},
        {std::nullopt, FileListMode::List, "Light", ThemeMode::Dark},
        {"", FileListMode::List, std::nullopt, ThemeMode::Dark},
    };
    for (const auto& c : cases) {
        MemoryPreferences caseStore;
        if (c.fileListMode)
            caseStore.setValue("fileListMode", *c.fileListMode);
        if (c.themeMode)
            caseStore.setValue("themeMode", *c.themeMode);
        Preferences::setInstanceForTesting(&caseStore);
        const auto settings = loaded();
        EXPECT_EQ(settings->fileListMode(), c.expectedList) << c.fileListMode.value_or("<absent>").toStdString();
        EXPECT_EQ(settings->themeMode(), c.expectedTheme) << c.themeMode.value_or("<absent>").toStdString();
    }
}

TEST_F(AppSettingsTest, StoredFlagsAreReadBack)
{
    store.setValue("versionCheckEnabled", false);
    store.setValue("errorReportingEnabled", false);
    store.setValue("analyticsEnabled", true);
    store.setValue("hideFilesStartingWithDot", false);

    const auto settings = loaded();

    EXPECT_FALSE(settings->versionCheckEnabled());
    EXPECT_FALSE(settings->errorReportingEnabled());
    EXPECT_TRUE(settings->analyticsEnabled());
    EXPECT_FALSE(settings->hideFilesStartingWithDot());
    EXPECT_TRUE(settings->isFirstRun());
}

// The preferences a user changes are in the INI file under their exact keys and come back on the
// next start.
TEST(AppSettingsRestart, PreferencesSurviveARestartUnderTheirKeys)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.ini");
    {
        SettingsPreferences prefs(file);
        Preferences::setInstanceForTesting(&prefs);
        AppSettings settings;
        test::run(settings.load());
        test::run(settings.setThemeMode(ThemeMode::System));
        test::run(settings.setFileListMode(FileListMode::Grid));
        test::run(settings.setHideDotFiles(false));
        test::run(settings.setAnalyticsEnabled(false));
        test::run(settings.setErrorReportingEnabled(false));
        test::run(settings.setVersionCheckEnabled(false));
        Preferences::setInstanceForTesting(nullptr);
    }
    {
        QSettings ini(file, QSettings::IniFormat);
        QStringList keys = ini.allKeys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"analyticsEnabled", "errorReportingEnabled", "fileListMode",
                                     "hideFilesStartingWithDot", "isFirstRun", "themeMode",
                                     "versionCheckEnabled"}));
        EXPECT_EQ(ini.value("themeMode").toString(), "system");
        EXPECT_EQ(ini.value("fileListMode").toString(), "grid");
    }
    SettingsPreferences prefs(file);
    Preferences::setInstanceForTesting(&prefs);
    AppSettings restarted;
    test::run(restarted.load());
    Preferences::setInstanceForTesting(nullptr);

    EXPECT_EQ(restarted.themeMode(), ThemeMode::System);
    EXPECT_EQ(restarted.fileListMode(), FileListMode::Grid);
    EXPECT_FALSE(restarted.hideFilesStartingWithDot());
    EXPECT_FALSE(restarted.analyticsEnabled());
    EXPECT_FALSE(restarted.errorReportingEnabled());
    EXPECT_FALSE(restarted.versionCheckEnabled());
    EXPECT_FALSE(restarted.isFirstRun());
    EXPECT_FALSE(restarted.releaseCheckDone);
}

// Each setter: the key it writes, the value it stores, whether it notifies, and how to read the
// field back. The theme, the list mode and the dot-file flag change what screens show; the three
// switches do not.
struct SetterCase {
    const char* name;
    std::function<void(AppSettings&)> set;
    QString key;
    QVariant stored;
    bool notifies;
    std::function<bool(const AppSettings&)> fieldChanged;
};

std::vector<SetterCase> setterCases()
{
    return {
        {"theme", [](AppSettings& s) { EXPECT_EQ(test::run(s.setThemeMode(ThemeMode::Light)), ThemeMode::Light); },
         "themeMode", "light", true, [](const AppSettings& s) { return s.themeMode() == ThemeMode::Light; }},
        {"list mode", [](AppSettings& s) { EXPECT_EQ(test::run(s.setFileListMode(FileListMode::Grid)), FileListMode::Grid); },
         "fileListMode", "grid", true, [](const AppSettings& s) { return s.fileListMode() == FileListMode::Grid; }},
        {"dot files", [](AppSettings& s) { EXPECT_FALSE(test::run(s.setHideDotFiles(false))); },
         "hideFilesStartingWithDot", false, true, [](const AppSettings& s) { return !s.hideFilesStartingWithDot(); }},
        {"analytics", [](AppSettings& s) { EXPECT_FALSE(test::run(s.setAnalyticsEnabled(false))); },
         "analyticsEnabled", false, false, [](const AppSettings& s) { return !s.analyticsEnabled(); }},
        {"error reporting", [](AppSettings& s) { EXPECT_FALSE(test::run(s.setErrorReportingEnabled(false))); },
         "errorReportingEnabled", false, false, [](const AppSettings& s) { return !s.errorReportingEnabled(); }},
        {"version check", [](AppSettings& s) { EXPECT_FALSE(test::run(s.setVersionCheckEnabled(false))); },
         "versionCheckEnabled", false, false, [](const AppSettings& s) { return !s.versionCheckEnabled(); }},
    };
}

TEST_F(AppSettingsTest, SettersWriteTheirKeyAndNotifyOnlyWhereScreensShowTheValue)
{
    for (const auto& c : setterCases()) {
        const auto settings = loaded();
        QSignalSpy changed(settings.get(), &AppSettings::changed);
        c.set(*settings);
        EXPECT_EQ(store.value(c.key), c.stored) << c.name;
        EXPECT_TRUE(c.fieldChanged(*settings)) << c.name;
        EXPECT_EQ(changed.count(), c.notifies ? 1 : 0) << c.name;
    }
}

TEST_F(AppSettingsTest, AFailingWriteLeavesTheFieldAndTheListenersAlone)
{
    for (const auto& c : setterCases()) {
        MemoryPreferences caseStore;
        Preferences::setInstanceForTesting(&caseStore);
        const auto settings = loaded();
        QSignalSpy changed(settings.get(), &AppSettings::changed);
        // Loading writes some keys itself ("hideFilesStartingWithDot"): the failed write keeps them.
        const std::optional<QVariant> before = caseStore.value(c.key);
        caseStore.setFailWrites(true);
        EXPECT_THROW(c.set(*settings), PreferencesError) << c.name;
        EXPECT_FALSE(c.fieldChanged(*settings)) << c.name;
        EXPECT_EQ(changed.count(), 0) << c.name;
        EXPECT_EQ(caseStore.value(c.key), before) << c.name;
    }
}

TEST_F(AppSettingsTest, AStoreThatCannotBeWrittenFailsTheLoad)
{
    store.setFailWrites(true);
    AppSettings settings;
    EXPECT_THROW(test::run(settings.load()), PreferencesError);
    EXPECT_FALSE(settings.isLoaded());
}

TEST_F(AppSettingsTest, LoadRunsOncePerObject)
{
    const auto settings = loaded();
    EXPECT_THROW(test::run(settings->load()), AppSettingsError);
}

TEST_F(AppSettingsTest, FlagsCannotBeReadOrWrittenBeforeLoad)
{
    AppSettings settings;
    EXPECT_THROW(settings.versionCheckEnabled(), AppSettingsError);
    EXPECT_THROW(settings.hideFilesStartingWithDot(), AppSettingsError);
    EXPECT_THROW(test::run(settings.setThemeMode(ThemeMode::Light)), AppSettingsError);
    EXPECT_EQ(settings.themeMode(), ThemeMode::System);
}

TEST_F(AppSettingsTest, ActiveProfileOrNullFollowsTheGlobalSession)
{
    setAppSettings(nullptr);
    setProfileSession(nullptr);
    EXPECT_FALSE(activeProfileOrNull().has_value());
    EXPECT_THROW(appSettings(), std::logic_error);

    AppSettings settings;
    ProfileSession session;
    setAppSettings(&settings);
    setProfileSession(&session);
    EXPECT_FALSE(activeProfileOrNull().has_value());
    StorageProfile profile;
    profile.bucketName = "photos";
    session.setActiveProfile(profile);
    ASSERT_TRUE(activeProfileOrNull().has_value());
    EXPECT_EQ(activeProfileOrNull()->bucketName, "photos");
    EXPECT_EQ(&appSettings(), &settings);
    setAppSettings(nullptr);
    setProfileSession(nullptr);
}

} // namespace
