#pragma once

#include "account/AccountForm.h"
#include "profiles/ProfileActivationSteps.h"

namespace tessary {

class ManagedLogin;

// The sign-in screen's state ("/login"): e-mail, password and the terms box. Built with the
// screen, it starts the account service without waiting and listens to its auth-state events
// for as long as the screen lives: a sign-in, a token refresh or a user update runs the managed
// login (dropped while one runs), a recovery link goes to "/password-change".
class SignInForm : public AccountForm {
    Q_OBJECT
public:
    // The login builds its activation steps when a sign-in arrives.
    SignInForm(AccountClient& client, ProfileService& service, ManagedLogin& login,
               ProfileActivationStepsFactory activationSteps, QObject* parent = nullptr);

protected:
    // signInWithEmail: the signedIn event that follows drives the login.
    QCoro::Task<> run() override;
    void authChanged(AccountClient::AuthChange change) override;

private:
    ManagedLogin& login_;
    ProfileActivationStepsFactory activationSteps_;
};

} // namespace tessary
