#pragma once

#include "account/AccountEntryForms.h"
#include "account/AccountSettings.h"
#include "account/SignInForm.h"
#include "profiles/ProfileActivationSteps.h"

#include <QObject>

namespace tessary {

class AccountClient;
class ManagedLogin;
class ProfileService;
class ProfileSession;

// Makes the account module's screen states (QML "accountScreens" of the root context) from the
// objects start-up built, so a state is handed what it uses when made and its screen asks for
// nothing else.
class AccountScreens : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AccountClient& client;
        ManagedLogin& login;
        ProfileSession& session;
        // Its busy flag is shared by the account forms.
        ProfileService& profiles;
        // Built for each activation: the steps reach the services above this module.
        ProfileActivationStepsFactory activationSteps;
        // What the sign-out after an account's deletion empties, looked up then.
        std::function<TransferManager&()> transfers;
        std::function<OfflineFilesStore&()> offlineFiles;
    };

    explicit AccountScreens(Parts parts, QObject* parent = nullptr);

    // Each state is owned by (and gone with) the item it is made for.
    Q_INVOKABLE tessary::SignInForm* signInForm(QObject* screen) const;
    Q_INVOKABLE tessary::SignUpForm* signUpForm(QObject* screen) const;
    Q_INVOKABLE tessary::ForgotPasswordForm* forgotPasswordForm(QObject* screen) const;
    Q_INVOKABLE tessary::SetNewPasswordForm* setNewPasswordForm(QObject* screen) const;
    Q_INVOKABLE tessary::ChangePasswordForm* changePasswordForm(QObject* dialog) const;
    Q_INVOKABLE tessary::ChangeEmailForm* changeEmailForm(QObject* dialog) const;
    Q_INVOKABLE tessary::AccountSettings* settingsState(QObject* section) const;

private:
    Parts parts_;
};

} // namespace tessary
