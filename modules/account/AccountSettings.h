#pragma once

#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace tessary {

// A signed-in managed account: the profile has a managedUserId and the account backend's current
// session belongs to that same user.
bool isSignedInManagedAccount(const std::optional<StorageProfile>& profile);

// The account section of the settings screen (QML "AccountSettingsState" of "Tessary.Account"):
// the two-factor placeholder and the deletion of the account. The password and e-mail dialogs
// have forms of their own (ChangePasswordForm, ChangeEmailForm).
class AccountSettings : public QObject {
    Q_OBJECT
    // Whether the active profile had a second factor when the section opened.
    Q_PROPERTY(bool twoFactorEnabled READ twoFactorEnabled CONSTANT)
    // A deletion runs: the dialog's buttons do nothing meanwhile.
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    // The app's provider tree: the transfer manager and the offline store the sign-out empties.
    Q_PROPERTY(QObject* services READ services WRITE setServices)

public:
    explicit AccountSettings(QObject* parent = nullptr);

    bool twoFactorEnabled() const { return twoFactorEnabled_; }
    bool deleting() const { return deleting_; }
    QObject* services() const { return services_; }
    void setServices(QObject* services) { services_ = services; }

    // deleteAccount: "delete_user", then signOutToS3Login, then deleted() so the dialog closes.
    // When the service refuses, nothing else happens: its message (else "Unexpected error
    // occurred") shows in an error toast and the dialog stays open. Nothing is thrown.
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void deletingChanged();
    void deleted();

private:
    QCoro::Task<> runDeletion();

    bool twoFactorEnabled_ = false;
    bool deleting_ = false;
    QObject* services_ = nullptr;
};

} // namespace tessary
