#include "profiles/ProfilesQmlTypes.h"

#include "profiles/ConnectS3Form.h"
#include "profiles/EncryptionSettings.h"
#include "profiles/ProfilesScreen.h"

#include <QQmlEngine>

namespace tessary {

void registerProfilesQmlTypes()
{
    qmlRegisterType<ProfilesScreenState>("Tessary.Profiles", 1, 0, "ProfilesScreenState");
    qmlRegisterType<ConnectS3Form>("Tessary.Profiles", 1, 0, "ConnectS3Form");
    qmlRegisterType<EncryptionSettingsState>("Tessary.Encryption", 1, 0, "EncryptionSettingsState");
}

} // namespace tessary
