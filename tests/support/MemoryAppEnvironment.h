#pragma once

#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/Preferences.h"
#include "platform/SecureStorage.h"
#include "storage/ProfileSession.h"

namespace tessary::test {

// The app's stores in memory for one test program or fixture, installed while this object lives.
class MemoryAppEnvironment {
public:
    MemoryAppEnvironment()
    {
        SecureStorage::setInstanceForTesting(&keyring);
        Preferences::setInstanceForTesting(&preferences);
        setAppSettings(&settings);
        setProfileSession(&session);
    }
    ~MemoryAppEnvironment()
    {
        setProfileSession(nullptr);
        setAppSettings(nullptr);
        Preferences::setInstanceForTesting(nullptr);
        SecureStorage::setInstanceForTesting(nullptr);
    }
    MemoryAppEnvironment(const MemoryAppEnvironment&) = delete;
    MemoryAppEnvironment& operator=(const MemoryAppEnvironment&) = delete;

    MemorySecureStorage keyring;
    MemoryPreferences preferences;
    AppSettings settings;
    ProfileSession session;
};

} // namespace tessary::test
