#pragma once

#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tessary {

class ProfileSession;

// Where the storage profiles live: the keyring keys "profiles" (every saved profile) and
// "credentials" (the active one), plus two preference keys of the single-profile versions that are
// read and removed, never written. Every operation writes the store first and only then updates
// the ProfileSession, so a failure leaves the in-memory state as it was. Failures propagate.
namespace secureKeys {
inline const QString profiles = QStringLiteral("profiles");
inline const QString credentials = QStringLiteral("credentials");
} // namespace secureKeys
namespace legacyPreferenceKeys {
inline const QString credentials = QStringLiteral("s3Credentials");
inline const QString masterEncryptionKey = QStringLiteral("masterEncryptionKey");
} // namespace legacyPreferenceKeys

// Fills the profile list, the active profile and the master key text of the session from the
// store (falling back to the legacy preferences for the active profile). Does not notify.
QCoro::Task<> loadStoredProfiles(ProfileSession& session);
// The profile held in "credentials", or std::nullopt.
QCoro::Task<std::optional<StorageProfile>> readActiveCredentials();
// Stamps lastUsed, writes "credentials" and then "profiles" (the profile moves to the end of the
// list), then makes it the active profile of the session and notifies.
QCoro::Task<> saveAndActivateProfile(ProfileSession& session, StorageProfile profile);
// Writes the profile into "profiles" only (no lastUsed, no activation) and notifies.
QCoro::Task<> saveProfileToList(ProfileSession& session, StorageProfile profile);
// Removes the profile from the list, from "credentials" when it is the active one, and from the
// legacy preferences when it is the legacy profile; notifies.
QCoro::Task<> removeProfile(ProfileSession& session, StorageProfile profile);
// Removes the profile held in "credentials", if any; completes once it is removed everywhere.
QCoro::Task<> removeActiveProfile(ProfileSession& session);
// Sign-out's removal of the profile held in "credentials", if any: a managed profile stays in
// the list with its keyId and applicationKey blank and every other field (its encryption above
// all) kept, since the next sign-in fetches its credentials again onto it; any other profile is
// removed as by removeActiveProfile, its keys being nowhere else to fetch from. Either way no S3
// secret of it stays stored and no profile is active.
QCoro::Task<> removeActiveProfileForSignOut(ProfileSession& session);

// The profile of the "s3Credentials" preference, carrying the "masterEncryptionKey" preference as
// its encryptionKey when that is set (older versions kept the key apart); or std::nullopt.
std::optional<StorageProfile> legacyCredentials();
std::optional<SharedSecret> legacyMasterKey();
void removeLegacyMasterKey();
void removeLegacyCredentials();

} // namespace tessary
