#include "account/AccountSettings.h"

#include "core/Feedback.h"
#include "core/ServicesNotAvailable.h"
#include "storage/ProfileSession.h"

namespace tessary {

namespace {

AccountSessionUserSource& sessionUserSource()
{
    static AccountSessionUserSource source;
    return source;
}

void reportNotAvailable(const QString& operation)
{
    showErrorToast(QString::fromUtf8(NotAvailableYetError(operation).what()));
}

} // namespace

void setAccountSessionUserSource(AccountSessionUserSource source)
{
    sessionUserSource() = std::move(source);
}

std::optional<QString> currentAccountUserId()
{
    const AccountSessionUserSource& source = sessionUserSource();
    return source ? source() : std::nullopt;
}

bool isSignedInManagedAccount(const std::optional<StorageProfile>& profile)
{
    if (!profile || !profile->managedUserId)
        return false;
    const std::optional<QString> userId = currentAccountUserId();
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
