/*
 * Holds the values and messages of an entry form and gates its submit. submit() starts the derived
 * form's run() unless something is busy. startSubmit() then drops the service's old messages and
 * validates, while showFieldErrors() stores new ones and validates again, so both publish through
 * the one map shown_. BusyHold raises the flags that busy() reads, and its destructor lowers them.
 */
#include "account/AccountForm.h"

#include "account/EmailAddress.h"
#include "core/AboutPage.h"
#include "core/CrashReporter.h"
#include "core/Router.h"
#include "profiles/ProfileService.h"

#include <QDebug>

namespace tessary {

namespace {

const QString termsField = QStringLiteral("terms");

} // namespace

AccountForm::AccountForm(QList<Field> fields, bool withTerms, AccountClient& client, ProfileService& service,
                         QObject* parent)
    : QObject(parent), fields_(std::move(fields)), withTerms_(withTerms), client_(client), service_(service)
{
    // Connected to this object: the subscription ends with the form.
    connect(&client_, &AccountClient::authStateChanged, this, [this](AccountClient::AuthChange change) { authChanged(change); });
    // busy() also reads the service's flag, so a change there has to be announced as a change of
    // this form's property.
    connect(&service_, &ProfileService::changed, this, &AccountForm::busyChanged);
}

AccountForm::~AccountForm() = default;

void AccountForm::setEmail(const QString& email)
{
    email_ = email;
    Q_EMIT valuesChanged();
}

void AccountForm::setPassword(const QString& password)
{
    password_ = password;
    Q_EMIT valuesChanged();
}

void AccountForm::setPasswordShown(bool shown)
{
    passwordShown_ = shown;
    Q_EMIT valuesChanged();
}

void AccountForm::setTermsAccepted(bool accepted)
{
    termsAccepted_ = accepted;
    Q_EMIT valuesChanged();
}

bool AccountForm::busy() const
{
    return running_ || service_.busy();
}

// The first failing check wins: empty, e-mail syntax, the form's own check, then the service's
// message. A stored service message for "email" therefore stays hidden while the address is empty
// or malformed. Any field not named "email" is checked against the password.
QString AccountForm::messageFor(const Field& field) const
{
    const QString& value = field.name == QLatin1String("email") ? email_ : password_;
    if (value.isEmpty())
        return field.empty == EmptyText::a ? QStringLiteral("This field cannot be empty.")
                                           : translationOf(QStringLiteral("field_cannot_be_empty"));
    if (field.email && !isValidEmailAddress(value))
        return QStringLiteral("This field requires a valid email address.");
    if (const QString own = checkValue(field, value); !own.isEmpty())
        return own;
    return fieldErrors_.value(field.name);
}

QString AccountForm::checkValue(const Field&, const QString&) const
{
    return {};
}

bool AccountForm::validate()
{
    // Collected apart and assigned once, so errors() never exposes a half-built map. With an empty
    // address and the terms unticked, it holds "email" and "terms" and the result is false.
    QVariantMap shown;
    for (const Field& field : fields_)
        if (const QString message = messageFor(field); !message.isEmpty())
            shown.insert(field.name, message);
    if (withTerms_ && !termsAccepted_)
        shown.insert(termsField, QStringLiteral("This must be checked"));
    shown_ = shown;
    Q_EMIT errorsChanged();
    return shown_.isEmpty();
}

void AccountForm::submit()
{
    if (busy())
        return;
    startReported(QStringLiteral("The account form"), run());
}

void AccountForm::authChanged(AccountClient::AuthChange change)
{
    qDebug().noquote() << "Auth state changed:" << QVariant::fromValue(change).toString();
}

bool AccountForm::startSubmit()
{
    // Must come before validate(): a message left from the last submit would make messageFor()
    // fail the field again, even after the user corrected it.
    fieldErrors_.clear();
    return validate();
}

void AccountForm::showFieldErrors(const QList<QPair<QString, QString>>& errors)
{
    for (const auto& [field, message] : errors)
        fieldErrors_.insert(field, message);
    validate();
}

AccountForm::BusyHold::BusyHold(AccountForm& form, bool shared)
    : form_(&form), service_(shared ? &form.service_ : nullptr)
{
    // Set before the signal, so a slot that reads busy() already sees true.
    form.running_ = true;
    Q_EMIT form.busyChanged();
    if (service_)
        service_->setBusy(true);
}

AccountForm::BusyHold::~BusyHold()
{
    // The service's flag falls first; busy() stays true through running_ until the form's own flag
    // is lowered below.
    if (service_)
        service_->setBusy(false);
    if (form_) {
        form_->running_ = false;
        Q_EMIT form_->busyChanged();
    }
}

void AccountForm::goTo(const QString& location)
{
    if (Router* router = ActiveRouter::instance().router())
        router->go(location);
}

} // namespace tessary
