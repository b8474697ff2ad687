#pragma once

#include "core/AppSettings.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"
#include "platform/SecureStorage.h"
#include "shell/AppRunner.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace tessary::test {

// Every start-up in a fresh set of folders (XDG data, config and cache under a temporary HOME),
// with in-memory preferences and secure storage, on Linux unless a test poses as another platform.
class AppRunnerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const auto& [name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                        {"XDG_CACHE_HOME", "cache"}})
            saved.append({name, qgetenv(name)}), qputenv(name, home.filePath(sub).toUtf8());
        Preferences::setInstanceForTesting(&preferences);
        SecureStorage::setInstanceForTesting(&secureStorage);
    }

    void TearDown() override
    {
        runner.reset();
        Platform::resetOverride();
        Preferences::setInstanceForTesting(nullptr);
        SecureStorage::setInstanceForTesting(nullptr);
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    void startApp()
    {
        runner = std::make_unique<AppRunner>();
        run(runner->runApplication());
    }

    // Stores a profile as the active one, the way connecting a bucket leaves it.
    void storeActiveProfile(const StorageProfile& profile)
    {
        AppSettings settings;
        ProfileSession session;
        run(settings.load());
        run(saveAndActivateProfile(session, profile));
    }

    QTemporaryDir home;
    QList<std::pair<const char*, QByteArray>> saved;
    MemoryPreferences preferences;
    MemorySecureStorage secureStorage;
    std::unique_ptr<AppRunner> runner;
};

} // namespace tessary::test
