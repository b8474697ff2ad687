/*
 * Keeps the start-up's factory in one process-wide slot and calls it for each request for
 * activation steps, which is a logic error while the slot is still empty.
 */
#include "profiles/ProfileActivationSteps.h"

#include <stdexcept>

namespace tessary {

namespace {

ProfileActivationStepsFactory& factorySlot()
{
    static ProfileActivationStepsFactory factory;
    return factory;
}

} // namespace

void setProfileActivationStepsFactory(ProfileActivationStepsFactory factory)
{
    factorySlot() = std::move(factory);
}

std::unique_ptr<ProfileActivationSteps> makeProfileActivationSteps()
{
    if (!factorySlot())
        throw std::logic_error("Profiles cannot be activated before start-up has wired the app's services");
    return factorySlot()();
}

} // namespace tessary
