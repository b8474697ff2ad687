#pragma once

#include "account/AccountClient.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace tessary {

class ProfileService;

// The state behind an account entry screen (sign-in, sign-up, forgotten password, set new
// password): the values of its fields, the messages shown under them, the submit and the
// screen's subscription to the account client's auth-state events, which lives exactly as long
// as the form (the screen owns it; AccountScreens makes it). Each field's validator runs its own checks in order, then
// shows the service's message for that field when the last submit brought one.
class AccountForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY valuesChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY valuesChanged)
    Q_PROPERTY(bool passwordShown READ passwordShown WRITE setPasswordShown NOTIFY valuesChanged)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY valuesChanged)
    // Field name ("email", "password", "terms") -> the message shown under it.
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY errorsChanged)
    // A submit of this form runs, or the profile service is busy with an account form: the main
    // button and the submit on enter do nothing meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    ~AccountForm() override;

    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString password() const { return password_; }
    void setPassword(const QString& password);
    bool passwordShown() const { return passwordShown_; }
    void setPasswordShown(bool shown);
    bool termsAccepted() const { return termsAccepted_; }
    void setTermsAccepted(bool accepted);
    QVariantMap errors() const { return shown_; }
    bool busy() const;

    // Runs every field's validators; true when none has a message.
    Q_INVOKABLE bool validate();
    // The main button and enter in the last field: nothing while busy.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void valuesChanged();
    void errorsChanged();
    void busyChanged();

protected:
    // The empty-field message: A is the text itself, B the translation of "field_cannot_be_empty".
    enum class EmptyText { a, b };
    struct Field {
        QString name;
        EmptyText empty;
        bool email = false;
    };

    // The profile service carries the busy flag the account forms share.
    AccountForm(QList<Field> fields, bool withTerms, AccountClient& client, ProfileService& service, QObject* parent);

    AccountClient& client() const { return client_; }

    // The submit's own work once the form is valid; failures are reported by submit's caller.
    virtual QCoro::Task<> run() = 0;
    // A form's own check of a field's value, run after the empty and e-mail checks passed; the
    // message, or nothing.
    virtual QString checkValue(const Field& field, const QString& value) const;
    // An auth-state event of the account client while the form lives.
    virtual void authChanged(AccountClient::AuthChange change);

    // Clears the service's messages, validates, and tells whether the submit may go on.
    bool startSubmit();
    // The service's messages, shown under their fields.
    void showFieldErrors(const QList<QPair<QString, QString>>& errors);
    // Holds the busy flag of the form and, when `shared`, the profile service's while it lives;
    // both are cleared on every path, also when the form is gone first.
    class BusyHold {
    public:
        BusyHold(AccountForm& form, bool shared);
        ~BusyHold();
        BusyHold(const BusyHold&) = delete;
        BusyHold& operator=(const BusyHold&) = delete;

    private:
        QPointer<AccountForm> form_;
        QPointer<ProfileService> service_;
    };
    // Navigates the app's router, when there is one.
    static void goTo(const QString& location);

private:
    QString messageFor(const Field& field) const;

    QList<Field> fields_;
    bool withTerms_;
    QString email_;
    QString password_;
    bool passwordShown_ = false;
    bool termsAccepted_ = false;
    QHash<QString, QString> fieldErrors_; // the service's, by field
    QVariantMap shown_;
    bool running_ = false;
    AccountClient& client_;
    ProfileService& service_;
};

} // namespace tessary
