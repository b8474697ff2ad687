/*
 * Registers the account forms and the settings state with the QML engine through one template, so
 * that QML can name these types and use their properties while the objects themselves come from
 * accountScreens.
 */
#include "account/AccountQmlTypes.h"

#include "account/AccountEntryForms.h"
#include "account/AccountSettings.h"
#include "account/SignInForm.h"

#include <QQmlEngine>

namespace tessary {

namespace {

// Creating such a type in QML fails with the message built here: for "SignInForm" it reads "Made
// by accountScreens.signInForm(screen)". The maker text is plain text, so it has to be kept in
// step with the factory methods by hand.
template<typename State>
void registerMadeState(const char* name, const char* maker)
{
    qmlRegisterUncreatableType<State>("Tessary.Account", 1, 0, name,
                                      QStringLiteral("Made by accountScreens.") + QLatin1String(maker));
}

} // namespace

void registerAccountQmlTypes()
{
    registerMadeState<AccountSettings>("AccountSettingsState", "settingsState(section)");
    registerMadeState<SignInForm>("SignInForm", "signInForm(screen)");
    registerMadeState<SignUpForm>("SignUpForm", "signUpForm(screen)");
    registerMadeState<ForgotPasswordForm>("ForgotPasswordForm", "forgotPasswordForm(screen)");
    registerMadeState<SetNewPasswordForm>("SetNewPasswordForm", "setNewPasswordForm(screen)");
    registerMadeState<ChangePasswordForm>("ChangePasswordForm", "changePasswordForm(dialog)");
    registerMadeState<ChangeEmailForm>("ChangeEmailForm", "changeEmailForm(dialog)");
}

} // namespace tessary
