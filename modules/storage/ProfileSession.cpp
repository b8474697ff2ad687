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

std::optional<StorageProfile> activeProfileOrNull()
{
    const ProfileSession* session = sessionSlot.pointer();
    return session ? session->activeProfile() : std::nullopt;
}

StorageProfile requireActiveProfile()
{
    std::optional<StorageProfile> profile = activeProfileOrNull();
    if (!profile)
        throw NoActiveProfileError();
    return *profile;
}

} // namespace tessary
