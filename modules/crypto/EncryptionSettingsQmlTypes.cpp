/*
 * Makes EncryptionSettingsState creatable in QML; call it before loading QML that imports
 * Tessary.Encryption.
 */
#include "core/ScreenQmlTypes.h"
#include "crypto/EncryptionSettings.h"

#include <QQmlEngine>

namespace tessary {

void registerEncryptionSettingsQmlTypes()
{
    qmlRegisterType<EncryptionSettingsState>("Tessary.Encryption", 1, 0, "EncryptionSettingsState");
}

} // namespace tessary
