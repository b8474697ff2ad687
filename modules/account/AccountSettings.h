#pragma once

#include "storage/StorageProfile.h"

#include <QObject>
#include <QString>
#include <optional>

namespace tessary {

// A signed-in managed account: the profile has a managedUserId and the account backend's current
// session belongs to that same user.
bool isSignedInManagedAccount(const std::optional<StorageProfile>& profile);

// The account section of the settings screen (QML "AccountSettingsState" of "Tessary.Settings").
// The account actions are not built into this version yet; each one says so in an error toast
// instead of pretending to work.
class AccountSettings : public QObject {
    Q_OBJECT
    // Whether the active profile had a second factor when the section opened.
    Q_PROPERTY(bool twoFactorEnabled READ twoFactorEnabled CONSTANT)

public:
    explicit AccountSettings(QObject* parent = nullptr);

    bool twoFactorEnabled() const { return twoFactorEnabled_; }

    Q_INVOKABLE void changePassword() const;
    Q_INVOKABLE void changeEmail() const;
    Q_INVOKABLE void deleteAccount() const;

private:
    bool twoFactorEnabled_ = false;
};

} // namespace tessary
