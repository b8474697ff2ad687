#pragma once

#include "platform/SharedSecret.h"
#include "storage/StorageProfile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace tessary {

// The profiles of this run: the stored list, the active profile and the master key text read at
// start-up. The profile store fills it and the profile screens change it through the store; the
// rest of the app reads it. A change notifier: changed() after every change a screen shows.
//
// The mutators write nothing: the profile store writes the keyring first and then sets these, so
// a failed write never leaves the session claiming a profile it did not save.
class ProfileSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QList<StorageProfile>>& profiles() const { return profiles_; }
    void setProfiles(std::optional<QList<StorageProfile>> profiles) { profiles_ = std::move(profiles); }
    const std::optional<StorageProfile>& activeProfile() const { return activeProfile_; }
    // The active profile; throws NoActiveProfileError when none is active.
    StorageProfile requireActiveProfile() const;
    void setActiveProfile(std::optional<StorageProfile> profile) { activeProfile_ = std::move(profile); }
    const std::optional<SharedSecret>& masterEncryptionKey() const { return masterEncryptionKey_; }
    void setMasterEncryptionKey(std::optional<SharedSecret> key) { masterEncryptionKey_ = std::move(key); }

    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    std::optional<QList<StorageProfile>> profiles_;
    std::optional<StorageProfile> activeProfile_;
    std::optional<SharedSecret> masterEncryptionKey_;
};

// The session of the process, set once by start-up (tests install their own). Reading it before
// it is set throws std::logic_error instead of dereferencing nothing.
ProfileSession& profileSession();
void setProfileSession(ProfileSession* session); // nullptr clears it (tests, shutdown)
// The calling thread's session (the background isolate's own graph); nullptr undoes it.
void setThreadProfileSession(ProfileSession* session);

// The active profile of the process's session, or none (also none while start-up has not set it).
std::optional<StorageProfile> activeProfileOrNull();
// Whether a profile is active and has the profile's storage key (the same bucket of the same host).
bool isActiveProfile(const StorageProfile& profile);
// The same; throws NoActiveProfileError when none is active.
StorageProfile requireActiveProfile();

} // namespace tessary
