#include "account/AccountQmlTypes.h"

#include "account/AccountEntryForms.h"
#include "account/AccountSettings.h"
#include "account/SignInForm.h"

#include <QQmlEngine>

namespace tessary {

void registerAccountQmlTypes()
{
    qmlRegisterType<AccountSettings>("Tessary.Account", 1, 0, "AccountSettingsState");
    qmlRegisterType<SignInForm>("Tessary.Account", 1, 0, "SignInForm");
    qmlRegisterType<SignUpForm>("Tessary.Account", 1, 0, "SignUpForm");
    qmlRegisterType<ForgotPasswordForm>("Tessary.Account", 1, 0, "ForgotPasswordForm");
    qmlRegisterType<SetNewPasswordForm>("Tessary.Account", 1, 0, "SetNewPasswordForm");
    qmlRegisterType<ChangePasswordForm>("Tessary.Account", 1, 0, "ChangePasswordForm");
    qmlRegisterType<ChangeEmailForm>("Tessary.Account", 1, 0, "ChangeEmailForm");
}

} // namespace tessary
