#include "storage/ProfileSession.h"

#include <stdexcept>

namespace tessary {

namespace {

ProfileSession*& sessionSlot()
{
    static ProfileSession* session = nullptr;
    return session;
}

} // namespace

ProfileSession& profileSession()
{
    if (!sessionSlot())
        throw std::logic_error("profileSession is not available before start-up has set it");
    return *sessionSlot();
}

void setProfileSession(ProfileSession* session)
{
    sessionSlot() = session;
}

std::optional<StorageProfile> activeProfileOrNull()
{
    if (!sessionSlot())
        return std::nullopt;
    return sessionSlot()->activeProfile();
}

StorageProfile requireActiveProfile()
{
    std::optional<StorageProfile> profile = activeProfileOrNull();
    if (!profile)
        throw NoActiveProfileError();
    return *profile;
}

} // namespace tessary
