#include "account/AccountSettings.h"

#include "core/Feedback.h"
#include "core/ServicesNotAvailable.h"
#include "profiles/AccountAccess.h"
#include "storage/ProfileSession.h"

namespace tessary {

namespace {

void reportNotAvailable(const QString& operation)
{
    showErrorToast(QString::fromUtf8(NotAvailableYetError(operation).what()));
}

} // namespace

bool isSignedInManagedAccount(const std::optional<StorageProfile>& profile)
{
    if (!profile || !profile->managedUserId)
        return false;
    const AccountAccess* account = accountAccess();
    const std::optional<QString> userId = account ? account->currentUserId() : std::nullopt;
    return userId && *userId == *profile->managedUserId;
}

AccountSettings::AccountSettings(QObject* parent) : QObject(parent)
{
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    twoFactorEnabled_ = profile && profile->totpFactorId.has_value();
}

void AccountSettings::changePassword() const { reportNotAvailable(QStringLiteral("Changing the password")); }
void AccountSettings::changeEmail() const { reportNotAvailable(QStringLiteral("Changing the e-mail address")); }
void AccountSettings::deleteAccount() const { reportNotAvailable(QStringLiteral("Deleting the account")); }

} // namespace tessary
