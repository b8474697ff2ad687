/*
 * Builds a new state object on each call from the references and factories kept in parts_, with
 * the calling screen as its parent, so two screens of one kind never share a state, only the
 * services behind it.
 */
#include "profiles/ProfilesScreens.h"

#include "core/ItemOwnedState.h"

namespace tessary {

ProfilesScreens::ProfilesScreens(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

ConnectS3Form* ProfilesScreens::connectForm(QObject* screen) const
{
    return itemOwnedState(new ConnectS3Form(parts_.service, parts_.activationSteps, parts_.reporter, screen));
}

ProfilesScreenState* ProfilesScreens::profilesState(QObject* screen) const
{
    return itemOwnedState(new ProfilesScreenState(parts_.session, parts_.activationSteps, parts_.account, screen));
}

EncryptionSettingsState* ProfilesScreens::encryptionState(QObject* section) const
{
    return itemOwnedState(new EncryptionSettingsState(parts_.session, parts_.reporter, section));
}

} // namespace tessary
