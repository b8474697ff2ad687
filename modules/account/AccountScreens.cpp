/*
 * Builds each account form or settings state on request from the parts given at construction, and
 * passes it through itemOwnedState() with the requesting item as parent. The parts hold
 * references, so the client, login, session and profile service must outlive this object.
 */
#include "account/AccountScreens.h"

#include "core/ItemOwnedState.h"

namespace tessary {

AccountScreens::AccountScreens(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

SignInForm* AccountScreens::signInForm(QObject* screen) const
{
    return itemOwnedState(new SignInForm(parts_.client, parts_.profiles, parts_.login, parts_.activationSteps, screen));
}

SignUpForm* AccountScreens::signUpForm(QObject* screen) const
{
    return itemOwnedState(new SignUpForm(parts_.client, parts_.profiles, screen));
}

ForgotPasswordForm* AccountScreens::forgotPasswordForm(QObject* screen) const
{
    return itemOwnedState(new ForgotPasswordForm(parts_.client, parts_.profiles, screen));
}

SetNewPasswordForm* AccountScreens::setNewPasswordForm(QObject* screen) const
{
    return itemOwnedState(new SetNewPasswordForm(parts_.client, parts_.profiles, screen));
}

ChangePasswordForm* AccountScreens::changePasswordForm(QObject* dialog) const
{
    return itemOwnedState(new ChangePasswordForm(parts_.client, parts_.profiles, dialog));
}

ChangeEmailForm* AccountScreens::changeEmailForm(QObject* dialog) const
{
    return itemOwnedState(new ChangeEmailForm(parts_.client, parts_.profiles, dialog));
}

AccountSettings* AccountScreens::settingsState(QObject* section) const
{
    // The activation steps and the two lookups are handed on as callables and not called here, so
    // opening the section builds no steps and looks up neither the transfers nor the offline
    // store.
    return itemOwnedState(new AccountSettings(
        parts_.client, parts_.session, {parts_.activationSteps, parts_.transfers, parts_.offlineFiles}, section));
}

} // namespace tessary
