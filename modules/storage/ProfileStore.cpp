/*
 * Loads, saves and removes storage profiles, keeping the keyring entries and the ProfileSession in
 * step. Operations that change the list reread it from the keyring instead of taking the session's
 * copy, write it back, then set the session and call notifyListeners(). Which profile is active is
 * likewise decided by the stored "credentials" entry. The legacy preferences are consulted on
 * loading when that entry is missing, and cleared when the profile they hold is removed.
 */
#include "storage/ProfileStore.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/SecretBytes.h"
#include "storage/ProfileSession.h"
#include "storage/SecureValues.h"

namespace tessary {

namespace {

// The stored list with the profile upserted; just the profile when nothing is stored yet.
QCoro::Task<StorageProfileList> storedListWith(const StorageProfile& profile)
{
    StorageProfileList list;
    if (auto text = co_await readSecureValue(secureKeys::profiles))
        list = profileListFromJsonText(std::move(*text));
    // The saved profile ends up last: with A and B stored, saving A again gives B, A.
    list.upsert(profile);
    co_return list;
}

} // namespace

QCoro::Task<> loadStoredProfiles(ProfileSession& session)
{
    if (auto text = co_await readSecureValue(secureKeys::profiles))
        session.setProfiles(profileListFromJsonText(std::move(*text)).profiles);

    if (auto active = co_await readActiveCredentials()) {
        // The key is copied out first, because the next line moves the whole profile away. A
        // stored active profile also ends the load here, so a legacy key never replaces its key,
        // even when it has none.
        session.setMasterEncryptionKey(active->encryptionKey);
        session.setActiveProfile(std::move(active));
        co_return;
    }
    // First start after the single-profile versions: use their preferences as they are.
    if (auto legacy = legacyCredentials())
        session.setActiveProfile(std::move(legacy));
    // Read separately from the legacy profile, so a key stored without one still reaches the
    // session.
    if (auto key = legacyMasterKey())
        session.setMasterEncryptionKey(std::move(key));
}

QCoro::Task<std::optional<StorageProfile>> readActiveCredentials()
{
    auto text = co_await readSecureValue(secureKeys::credentials);
    if (!text)
        co_return std::nullopt;
    co_return profileFromJsonText(std::move(*text));
}

QCoro::Task<> saveAndActivateProfile(ProfileSession& session, StorageProfile profile)
{
    // Stamped before the list is built, so both keyring entries carry the same time.
    profile.lastUsed = Clock::now().toSecsSinceEpoch();
    // Built before either write: a list that cannot be read or parsed stops the save with both
    // entries untouched.
    const StorageProfileList list = co_await storedListWith(profile);
    co_await writeSecureValue(secureKeys::credentials, profileToJsonText(profile));
    co_await writeSecureValue(secureKeys::profiles, profileListToJsonText(list));

    session.setMasterEncryptionKey(profile.encryptionKey);
    session.setActiveProfile(std::move(profile));
    session.setProfiles(list.profiles);
    session.notifyListeners();
}

QCoro::Task<> saveProfileToList(ProfileSession& session, StorageProfile profile)
{
    // Neither "credentials" nor the session's active profile is touched, even when this profile is
    // the active one.
    const StorageProfileList list = co_await storedListWith(profile);
    co_await writeSecureValue(secureKeys::profiles, profileListToJsonText(list));
    session.setProfiles(list.profiles);
    session.notifyListeners();
}

QCoro::Task<> removeProfile(ProfileSession& session, StorageProfile profile)
{
    const QString id = profileId(profile);

    if (auto text = co_await readSecureValue(secureKeys::profiles)) {
        StorageProfileList list = profileListFromJsonText(std::move(*text));
        list.remove(profile);
        co_await writeSecureValue(secureKeys::profiles, profileListToJsonText(list));
        session.setProfiles(list.profiles);
    }

    // Compared with the stored entry, not the session, so removing some other profile leaves the
    // active one in place.
    if (auto active = co_await readActiveCredentials(); active && profileId(*active) == id) {
        co_await deleteSecureValue(secureKeys::credentials);
        session.setActiveProfile(std::nullopt);
    }

    // Left behind, these preferences would make loadStoredProfiles() activate the removed profile
    // again once "credentials" is gone.
    if (auto legacy = legacyCredentials(); legacy && profileId(*legacy) == id) {
        removeLegacyCredentials();
        removeLegacyMasterKey();
    }

    session.notifyListeners();
}

QCoro::Task<> removeActiveProfile(ProfileSession& session)
{
    // Awaited, unlike a fire-and-forget removal: callers (sign-out) go on assuming no profile is
    // active, and a failure must reach them.
    if (auto active = co_await readActiveCredentials())
        co_await removeProfile(session, std::move(*active));
}

QCoro::Task<> removeActiveProfileForSignOut(ProfileSession& session)
{
    std::optional<StorageProfile> active = co_await readActiveCredentials();
    if (!active)
        co_return;
    if (!active->managedUserId) {
        co_await removeProfile(session, std::move(*active));
        co_return;
    }
    // Blanked before the list is built from this copy, so the entry written to "profiles" has no
    // S3 keys while its encryption settings stay.
    active->keyId.clear();
    active->applicationKey.clear();
    // The list first: were the removal of "credentials" to fail, the secret would still be
    // there to sign out again, not gone from the list while still active.
    const StorageProfileList list = co_await storedListWith(*active);
    co_await writeSecureValue(secureKeys::profiles, profileListToJsonText(list));
    co_await deleteSecureValue(secureKeys::credentials);
    session.setProfiles(list.profiles);
    session.setActiveProfile(std::nullopt);
    session.notifyListeners();
}

std::optional<StorageProfile> legacyCredentials()
{
    auto text = Preferences::instance().stringValue(legacyPreferenceKeys::credentials);
    if (!text)
        return std::nullopt;
    StorageProfile profile = profileFromJsonText(std::move(*text));
    // A separately stored key wins over one inside the JSON; without it, the JSON's own key stays.
    if (auto key = legacyMasterKey())
        profile.encryptionKey = std::move(key);
    return profile;
}

std::optional<SharedSecret> legacyMasterKey()
{
    std::optional<QString> text = Preferences::instance().stringValue(legacyPreferenceKeys::masterEncryptionKey);
    if (!text)
        return std::nullopt;
    SharedSecret key = SecretBytes::fromUtf8(*text);
    // Must follow the conversion, which reads this same string.
    wipe(*text);
    return key;
}

void removeLegacyMasterKey()
{
    Preferences::instance().remove(legacyPreferenceKeys::masterEncryptionKey);
}

void removeLegacyCredentials()
{
    Preferences::instance().remove(legacyPreferenceKeys::credentials);
}

} // namespace tessary
