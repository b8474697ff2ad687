/*
 * Holds the ProfileSession pointer in a slot and answers questions about the active profile from
 * it. The free functions that ask for a profile go through activeProfileOrNull(), which treats an
 * unset slot as no active profile.
 */
#include "storage/ProfileSession.h"

#include "platform/ProcessSlot.h"

namespace tessary {

namespace {

ProcessSlot<ProfileSession> sessionSlot("profileSession");

} // namespace

ProfileSession& profileSession()
{
    return sessionSlot.get();
}

void setProfileSession(ProfileSession* session)
{
    sessionSlot.set(session);
}

void setThreadProfileSession(ProfileSession* session)
{
    sessionSlot.setForThisThread(session);
}

std::optional<StorageProfile> activeProfileOrNull()
{
    const ProfileSession* session = sessionSlot.pointer();
    return session ? session->activeProfile() : std::nullopt;
}

bool isActiveProfile(const StorageProfile& profile)
{
    const std::optional<StorageProfile> active = activeProfileOrNull();
    // Only the storage keys are compared, so a copy of the active profile with other switch values
    // still matches.
    return active && profileStorageKey(*active) == profileStorageKey(profile);
}

StorageProfile ProfileSession::requireActiveProfile() const
{
    if (!activeProfile_)
        throw NoActiveProfileError();
    return *activeProfile_;
}

StorageProfile requireActiveProfile()
{
    std::optional<StorageProfile> profile = activeProfileOrNull();
    if (!profile)
        throw NoActiveProfileError();
    return *profile;
}

} // namespace tessary
