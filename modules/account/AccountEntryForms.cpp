/*
 * Runs the sign-up, forgotten-password, password and e-mail forms on one shared path. run starts
 * the submission, awaits the form's own call, and turns a failure into field errors, a toast or a
 * log line; fieldErrorsOf lets a form choose where an AppError appears. Each call sends one
 * request through AccountClient and then shows a message, which a page change or the done signal
 * may follow. The form may be gone after the wait, so run and the forms that emit done hold a
 * QPointer to it.
 */
#include "account/AccountEntryForms.h"

#include "account/AccountErrors.h"
#include "account/AccountLinks.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "storage/AppError.h"

namespace tessary {

namespace {

const QString emailField = QStringLiteral("email");
const QString passwordField = QStringLiteral("password");

} // namespace

AccountEntryForm::AccountEntryForm(QList<Field> fields, QString logText, AccountClient& client,
                                   ProfileService& service, QObject* parent)
    : AccountForm(std::move(fields), false, client, service, parent), logText_(std::move(logText))
{
}

QCoro::Task<> AccountEntryForm::run()
{
    if (!startSubmit())
        co_return;
    QPointer<AccountEntryForm> self(this);
    // Copied because the form, and logText_ with it, may be gone when a failure is logged.
    const QString logText = logText_;
    BusyHold hold(*this, true);
    // The first matching handler wins, so the general one comes last: refused fields go to the
    // form, a service message is shown as it is, and anything else gets a neutral text with its
    // details in the log.
    try {
        co_await call();
    } catch (const AppError& error) {
        if (self)
            self->showFieldErrors(self->fieldErrorsOf(error));
    } catch (const AccountServiceError& error) {
        showErrorToast(error.message());
    } catch (const std::exception& error) {
        showErrorToast(QStringLiteral("Unexpected error occurred"));
        instanceLogger().warning(logText + QString::fromUtf8(error.what()));
    }
}

SignUpForm::SignUpForm(AccountClient& client, ProfileService& service, QObject* parent)
    : AccountEntryForm({{emailField, EmptyText::b, true}, {passwordField, EmptyText::b}}, QStringLiteral("Register error: "),
                       client, service, parent)
{
}

QCoro::Task<> SignUpForm::call()
{
    // Throws on refusal, so the message and the page change follow only an accepted sign-up.
    co_await client().signUp(email(), password(), accountRedirectAddress(AccountLinkPage::login));
    showToast(QStringLiteral("Please activate your account by confirming the link in the e-mail message"));
    goTo(QStringLiteral("/login"));
}

QList<QPair<QString, QString>> SignUpForm::fieldErrorsOf(const AppError& error) const
{
    return error.errors;
}

ForgotPasswordForm::ForgotPasswordForm(AccountClient& client, ProfileService& service, QObject* parent)
    : AccountEntryForm({{emailField, EmptyText::b, true}}, QStringLiteral("Password request error: "), client,
                       service, parent)
{
}

QCoro::Task<> ForgotPasswordForm::call()
{
    co_await client().resetPasswordForEmail(email(), accountRedirectAddress(AccountLinkPage::passwordChange));
    showSnackMessage(translate(QStringLiteral("If an e-mail exists you shall receive a password reset message")));
}

QList<QPair<QString, QString>> ForgotPasswordForm::fieldErrorsOf(const AppError& error) const
{
    // Puts the general message under the form's one field, whatever field names the service used.
    return {{emailField, error.message}};
}

void ForgotPasswordForm::authChanged(AccountClient::AuthChange change)
{
    // A reset link opened meanwhile makes openRecoveryLink emit passwordRecovery. Other changes,
    // such as tokenRefreshed, leave the page as it is.
    if (change == AccountClient::AuthChange::passwordRecovery || change == AccountClient::AuthChange::signedIn)
        goTo(QStringLiteral("/password-change"));
}

SetNewPasswordForm::SetNewPasswordForm(AccountClient& client, ProfileService& service, QObject* parent)
    : AccountEntryForm({{passwordField, EmptyText::a}}, QStringLiteral("Set new password error: "), client,
                       service, parent)
{
}

QCoro::Task<> SetNewPasswordForm::call()
{
    AccountUserUpdate update;
    update.password = password();
    // Needs a session, such as the one openRecoveryLink sets up; without one it throws, and run
    // shows "Nobody is signed in".
    co_await client().updateUser(std::move(update));
    showSnackMessage(translate(QStringLiteral("Password has been set")));
    goTo(QStringLiteral("/"));
}

QList<QPair<QString, QString>> SetNewPasswordForm::fieldErrorsOf(const AppError& error) const
{
    return {{passwordField, error.message}};
}

ChangePasswordForm::ChangePasswordForm(AccountClient& client, ProfileService& service, QObject* parent)
    : AccountEntryForm({{passwordField, EmptyText::b}}, QStringLiteral("Password change error: "), client,
                       service, parent)
{
}

QCoro::Task<> ChangePasswordForm::call()
{
    // updateUser waits for the network and emits userUpdated before it returns, and the form may
    // be gone by then. The toast and the log line come either way; done needs the live form.
    QPointer<ChangePasswordForm> self(this);
    AccountUserUpdate update;
    update.password = password();
    co_await client().updateUser(std::move(update));
    showToast(QStringLiteral("Password has been changed"));
    instanceLogger().info(QStringLiteral("Changed password"));
    if (self)
        Q_EMIT self->done();
}

QList<QPair<QString, QString>> ChangePasswordForm::fieldErrorsOf(const AppError& error) const
{
    return error.errors;
}

ChangeEmailForm::ChangeEmailForm(AccountClient& client, ProfileService& service, QObject* parent)
    : AccountEntryForm({{emailField, EmptyText::b, true}}, QStringLiteral("Password request error: "), client,
                       service, parent)
{
}

QCoro::Task<> ChangeEmailForm::call()
{
    QPointer<ChangeEmailForm> self(this);
    // Read before the wait, while the form exists, because the log line needs it afterwards.
    const QString address = email();
    AccountUserUpdate update;
    update.email = address;
    co_await client().updateUser(std::move(update));
    showToast(QStringLiteral("In order to confirm e-mail change, please accept confirmation link that was sent to your "
                             "existing and new mailbox"));
    instanceLogger().info(QStringLiteral("Requested e-mail change to: ") + address);
    if (self)
        Q_EMIT self->done();
}

QList<QPair<QString, QString>> ChangeEmailForm::fieldErrorsOf(const AppError& error) const
{
    return error.errors;
}

// An empty result means no objection. Without a session or a known address there is nothing to
// compare, so the value passes.
QString ChangeEmailForm::checkValue(const Field&, const QString& value) const
{
    const std::optional<AuthSession>& session = client().currentSession();
    if (!session || !session->user.email)
        return {};
    // Applied to both sides, so a change of capitals or surrounding spaces alone does not count as
    // a new address.
    const auto normalized = [](const QString& address) { return address.trimmed().toLower(); };
    if (normalized(value) == normalized(*session->user.email))
        return QStringLiteral("New e-mail must be different than existing one.");
    return {};
}

} // namespace tessary
