#pragma once

#include "profiles/ProfileActivationSteps.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tessary {

class AccountAccess;
class AccountClient;
class OfflineFilesStore;
class ProfileSession;
class TransferManager;

// A signed-in managed account: the profile has a managedUserId and the account backend's current
// session belongs to that same user. Without an account (nullptr) nobody is signed in.
bool isSignedInManagedAccount(const AccountAccess* account, const std::optional<StorageProfile>& profile);

// The account section of the settings screen (QML "AccountSettingsState" of "Tessary.Account",
// made by AccountScreens): the two-factor placeholder and the deletion of the account. The
// password and e-mail dialogs have forms of their own (ChangePasswordForm, ChangeEmailForm).
class AccountSettings : public QObject {
    Q_OBJECT
    // Whether the active profile had a second factor when the section opened.
    Q_PROPERTY(bool twoFactorEnabled READ twoFactorEnabled CONSTANT)
    // A deletion runs: the dialog's buttons do nothing meanwhile.
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)

public:
    // What the sign-out after a deletion uses: its activation steps, and the transfer manager and
    // the offline store it empties (looked up then).
    struct SignOutParts {
        ProfileActivationStepsFactory activationSteps;
        std::function<TransferManager&()> transfers;
        std::function<OfflineFilesStore&()> offlineFiles;
    };

    AccountSettings(AccountClient& client, const ProfileSession& session, SignOutParts signOut,
                    QObject* parent = nullptr);

    bool twoFactorEnabled() const { return twoFactorEnabled_; }
    bool deleting() const { return deleting_; }

    // deleteAccount: "delete_user", then signOutToS3Login, then deleted() so the dialog closes.
    // When the service refuses, nothing else happens: its message (else "Unexpected error
    // occurred") shows in an error toast and the dialog stays open. Nothing is thrown.
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void deletingChanged();
    void deleted();

private:
    QCoro::Task<> runDeletion();

    AccountClient& client_;
    SignOutParts signOut_;
    bool twoFactorEnabled_ = false;
    bool deleting_ = false;
};

} // namespace tessary
