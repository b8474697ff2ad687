/*
 * Turns a submitted e-mail and password into an account session and reacts to the account client's
 * auth events. run() only makes the request and shows its failures; the managed login starts from
 * authChanged(), so a token refresh or user update takes the same path as a fresh sign-in.
 */
#include "account/SignInForm.h"

#include "account/AccountErrors.h"
#include "account/AccountService.h"
#include "account/ManagedLogin.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "storage/AppError.h"

namespace tessary {

SignInForm::SignInForm(AccountClient& client, ProfileService& service, ManagedLogin& login,
                       ProfileActivationStepsFactory activationSteps, QObject* parent)
    : AccountForm({{QStringLiteral("email"), EmptyText::a, true}, {QStringLiteral("password"), EmptyText::a}}, true, client,
                  service, parent),
      login_(login), activationSteps_(std::move(activationSteps))
{
    startReported(QStringLiteral("Account service start"), initAccountService(client));
}

void SignInForm::authChanged(AccountClient::AuthChange change)
{
    switch (change) {
    case AccountClient::AuthChange::signedIn:
    case AccountClient::AuthChange::tokenRefreshed:
    case AccountClient::AuthChange::userUpdated:
        // Inside the started task, so that steps that cannot be built are reported instead of
        // thrown out of the event's delivery.
        startReported(QStringLiteral("Login"),
                      [](ManagedLogin& login, ProfileActivationStepsFactory steps) -> QCoro::Task<> {
                          // The login and the factory arrive as parameters because the coroutine's
                          // frame keeps its parameters, while captures would be lost with this
                          // temporary lambda. The login is held by reference, so it must outlive
                          // the task.
                          co_await login.handleLogin(steps());
                      }(login_, activationSteps_));
        break;
    case AccountClient::AuthChange::passwordRecovery:
        goTo(QStringLiteral("/password-change"));
        break;
    default:
        break;
    }
}

QCoro::Task<> SignInForm::run()
{
    if (!startSubmit())
        co_return;
    // The form may be destroyed while the request is suspended, so the field-error handler checks
    // this pointer before it touches the form.
    QPointer<SignInForm> self(this);
    BusyHold hold(*this, false);
    try {
        co_await client().signInWithPassword(email(), password());
    } catch (const AppError& error) {
        if (self && !error.errors.isEmpty())
            self->showFieldErrors(error.errors);
    } catch (const AccountServiceError& error) {
        showErrorToast(error.message());
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Login error: ") + QString::fromUtf8(error.what());
        showErrorToast(text);
        instanceLogger().warning(text);
    }
}

} // namespace tessary
