#pragma once

#include "account/AccountForm.h"

namespace tessary {

// The forms whose submit holds the profile service's busy flag while it runs and reports in one
// way: the service's field messages under their fields, its own refusals as an error toast, and
// anything else as "Unexpected error occurred" with a WARNING of the form's log text.
class AccountEntryForm : public AccountForm {
    Q_OBJECT
protected:
    AccountEntryForm(QList<Field> fields, QString logText, AccountClient& client, ProfileService& service,
                     QObject* parent);

    // The client call, and the message and navigation of its success.
    virtual QCoro::Task<> call() = 0;
    // The field messages of an AppError the call threw.
    virtual QList<QPair<QString, QString>> fieldErrorsOf(const class AppError& error) const = 0;

private:
    QCoro::Task<> run() final;

    QString logText_;
};

// "/register": signUpWithEmail; success asks the user to confirm the mail and goes to "/login".
class SignUpForm : public AccountEntryForm {
    Q_OBJECT
public:
    SignUpForm(AccountClient& client, ProfileService& service, QObject* parent = nullptr);

protected:
    QCoro::Task<> call() override;
    QList<QPair<QString, QString>> fieldErrorsOf(const AppError& error) const override;
};

// "/forgot": requestPasswordReset; the same message whatever the address, and the screen stays.
// A recovery link or a sign-in while it is open leads to "/password-change".
class ForgotPasswordForm : public AccountEntryForm {
    Q_OBJECT
public:
    ForgotPasswordForm(AccountClient& client, ProfileService& service, QObject* parent = nullptr);

protected:
    QCoro::Task<> call() override;
    QList<QPair<QString, QString>> fieldErrorsOf(const AppError& error) const override;
    void authChanged(AccountClient::AuthChange change) override;
};

// "/password-change": setNewPassword; success goes to "/".
class SetNewPasswordForm : public AccountEntryForm {
    Q_OBJECT
public:
    SetNewPasswordForm(AccountClient& client, ProfileService& service, QObject* parent = nullptr);

protected:
    QCoro::Task<> call() override;
    QList<QPair<QString, QString>> fieldErrorsOf(const AppError& error) const override;
};

// The account section's change-password dialog: changePassword. Success closes the dialog
// (done); any failure leaves it open.
class ChangePasswordForm : public AccountEntryForm {
    Q_OBJECT
public:
    ChangePasswordForm(AccountClient& client, ProfileService& service, QObject* parent = nullptr);

Q_SIGNALS:
    void done();

protected:
    QCoro::Task<> call() override;
    QList<QPair<QString, QString>> fieldErrorsOf(const AppError& error) const override;
};

// The account section's change-e-mail dialog: changeEmail, refusing the address the account
// already has. Success closes the dialog (done); any failure leaves it open.
class ChangeEmailForm : public AccountEntryForm {
    Q_OBJECT
public:
    ChangeEmailForm(AccountClient& client, ProfileService& service, QObject* parent = nullptr);

Q_SIGNALS:
    void done();

protected:
    QCoro::Task<> call() override;
    QList<QPair<QString, QString>> fieldErrorsOf(const AppError& error) const override;
    QString checkValue(const Field& field, const QString& value) const override;
};

} // namespace tessary
