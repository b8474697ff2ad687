#include "core/AppRunnerSeams.h"

#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/ServicesNotAvailable.h"
#include "crypto/KeyMaterial.h"
#include "storage/ProfileStore.h"

#include <clocale>

namespace tessary {

QCoro::Task<> ensureDerivedKey(AppSettings& settings)
{
    std::optional<StorageProfile> profile = co_await readActiveCredentials();
    if (!profile || !profile->encryptionKey || profile->hasDerivedKey())
        co_return;
    profile->rcloneDerivedKey = deriveRcloneKeyFromMasterKey(*profile->encryptionKey);
    co_await saveAndActivateProfile(settings, *profile);
}

QCoro::Task<> restartSyncForProfile(SyncRunner&)
{
    if (!activeProfileOrNull())
        co_return;
    throw NotAvailableYetError(QStringLiteral("Folder sync"));
}

void initMediaPlayer()
{
    std::setlocale(LC_NUMERIC, "C");
}

QCoro::Task<> registerUrlScheme()
{
    throw NotAvailableYetError(QStringLiteral("Registering the tessary URL scheme"));
    co_return;
}

void selectHighRefreshRate()
{
    throw NotAvailableYetError(QStringLiteral("Selecting the display refresh rate"));
}

void buildTrayMenu()
{
    // The desktop tray arrives with its own feature; until then the window alone is the app.
}

QCoro::Task<> stopMounts()
{
    // No drive mount can be started yet, so there is no rclone process to end.
    co_return;
}

} // namespace tessary
