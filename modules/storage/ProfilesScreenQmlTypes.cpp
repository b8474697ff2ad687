/*
 * Makes ProfilesScreenState available to QML as a creatable type in Tessary.Profiles 1.0.
 */
#include "core/ScreenQmlTypes.h"
#include "storage/ProfilesScreen.h"

#include <QQmlEngine>

namespace tessary {

void registerProfilesScreenQmlTypes()
{
    qmlRegisterType<ProfilesScreenState>("Tessary.Profiles", 1, 0, "ProfilesScreenState");
}

} // namespace tessary
