/*
 * Registers the three profile screen types so that QML can use the objects it is handed. They are
 * uncreatable: an attempt to construct one in QML fails with the given text, which names the call
 * that makes it. Register before loading QML that imports these modules.
 */
#include "profiles/ProfilesQmlTypes.h"

#include "profiles/ConnectS3Form.h"
#include "profiles/EncryptionSettings.h"
#include "profiles/ProfilesScreen.h"

#include <QQmlEngine>

namespace tessary {

void registerProfilesQmlTypes()
{
    qmlRegisterUncreatableType<ProfilesScreenState>("Tessary.Profiles", 1, 0, "ProfilesScreenState",
                                                    QStringLiteral("Made by profilesScreens.profilesState(screen)"));
    qmlRegisterUncreatableType<ConnectS3Form>("Tessary.Profiles", 1, 0, "ConnectS3Form",
                                              QStringLiteral("Made by profilesScreens.connectForm(screen)"));
    qmlRegisterUncreatableType<EncryptionSettingsState>("Tessary.Encryption", 1, 0, "EncryptionSettingsState",
                                                        QStringLiteral("Made by profilesScreens.encryptionState(section)"));
}

} // namespace tessary
