/*
 * Joins a newly fetched managed profile with the one already stored for the same user. The merge
 * looks the user up, then either copies the connection fields onto the stored profile or, finding
 * none, normalises the fetched one alone. The session is only read; keeping the result is left to
 * the caller.
 */
#include "storage/ManagedProfile.h"

#include "storage/EndpointNormalization.h"
#include "storage/ProfileSession.h"

namespace tessary {

StorageProfile withFetchedCredentials(StorageProfile stored, StorageProfile fetched)
{
    // The region too comes from the new endpoint: the old one may name another service.
    fetched.region.reset();
    // Must run before the copies, which read the fields it derives. If it throws, no merged
    // profile is returned.
    normalizeProfileEndpoint(fetched);
    stored.bucketName = fetched.bucketName;
    stored.keyId = fetched.keyId;
    stored.applicationKey = fetched.applicationKey;
    stored.endpoint = fetched.endpoint;
    stored.useSSL = fetched.useSSL;
    stored.port = fetched.port;
    stored.host = fetched.host;
    stored.region = fetched.region;
    stored.managedUserEmail = fetched.managedUserEmail;
    stored.sessionFetchTimestamp = fetched.sessionFetchTimestamp;
    return stored;
}

StorageProfile mergeWithStoredProfile(const ProfileSession& session, StorageProfile fetched)
{
    if (fetched.managedUserId)
        if (std::optional<StorageProfile> stored = storedManagedProfile(session, *fetched.managedUserId))
            return withFetchedCredentials(std::move(*stored), std::move(fetched));
    // The call returns a reference to the parameter, so the move spares a copy of the profile.
    return std::move(normalizeProfileEndpoint(fetched));
}

std::optional<StorageProfile> storedManagedProfile(const ProfileSession& session, const QString& userId)
{
    // The active profile is tried before the list and wins over an entry there. A profile without
    // a managed user id equals no user id, so it never matches.
    if (const std::optional<StorageProfile>& active = session.activeProfile(); active && active->managedUserId == userId)
        return active;
    // A session without a list counts as one with an empty list.
    for (const StorageProfile& profile : session.profiles().value_or(QList<StorageProfile>()))
        if (profile.managedUserId == userId)
            return profile;
    return std::nullopt;
}

} // namespace tessary
