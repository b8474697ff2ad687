#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <optional>

namespace tessary {

class ProfileSession;

// Fetched managed credentials put onto the stored profile of the same user. A managed profile's
// id is its user id, so saving the fetched profile as it comes would replace the stored one and
// lose its encryption key, derived key, filename flag, switches, usage figures and totpFactorId:
// uploads would then go up unencrypted. Only the connection ("bucketName", "keyId",
// "applicationKey", "endpoint", and what normalising the endpoint derives from it),
// managedUserEmail and sessionFetchTimestamp are taken from `fetched`; every other field stays.
// Throws EndpointFormatError when the fetched endpoint cannot be normalised.
StorageProfile withFetchedCredentials(StorageProfile stored, StorageProfile fetched);

// The same for a fetched profile that may meet a stored one: merged onto the stored managed
// profile of its user when the list holds one, else only normalised.
StorageProfile mergeWithStoredProfile(const ProfileSession& session, StorageProfile fetched);

// The stored managed profile of the user (the first one of the list), or none.
std::optional<StorageProfile> storedManagedProfile(const ProfileSession& session, const QString& userId);

} // namespace tessary
