/*
 * Talks JSON over HTTP to the account service and keeps one session alive in memory and in secure
 * storage. Requests go through call or, where a refusal must be told apart from other failures,
 * straight through exchange; replies become sessions, users or exceptions. The session is replaced
 * or dropped through adopt and drop, which move epoch_ on, so a coroutine that compares epoch_
 * after a wait knows whether its result still applies. saveSession writes whatever is current at
 * its turn, and renewal_ triggers renew before the token runs out. initialize must come first:
 * requests throw until it has run.
 */
#include "account/AccountClient.h"

#include "account/AccountErrors.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/Logger.h"
#include "platform/SecretBytes.h"
#include "storage/AppError.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <climits>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// Makes a plain copy that does not wipe itself, so it belongs straight in a tree that goes to
// bodyText, as in refresh.
std::string utf8(const SharedSecret& secret)
{
    return std::string(secret.view().data(), size_t(secret.size()));
}

// An unset variable gives an empty secret, which requireConfigured later reports by name.
SharedSecret secretFromEnvironment(const char* name)
{
    return SharedSecret(SecretBytes::take(qgetenv(name).trimmed()));
}

// Three Base64url parts, the first two not empty: the shape of every JSON Web Token.
bool isJsonWebToken(QByteArrayView key)
{
    // Compiled once, on the first call. The last part may be empty: "a.b." passes, while "a.b" and
    // ".b.c" do not.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*$"));
    return shape.match(QString::fromLatin1(key)).hasMatch();
}

// The body text of a request; the passwords and tokens in the tree are wiped once it is made.
QByteArray bodyText(Json& json)
{
    std::string text = json.dump();
    // Reaches direct members, not nested ones: a request body must stay flat for its secrets to be
    // wiped.
    for (auto& member : json)
        if (member.is_string())
            wipe(member.get_ref<std::string&>());
    // A deep copy, so wiping text afterwards leaves the body intact.
    QByteArray body(text.data(), qsizetype(text.size()));
    wipe(text);
    return body;
}

// Takes a reference so that the caller's own string is wiped; the caller cannot read the value
// from it again.
std::string textOf(QString& text)
{
    std::string bytes = text.toStdString();
    wipe(text);
    return bytes;
}

// The result points into json, so the caller keeps the reply in a named variable while using it. A
// reply that is no object at all ends in the same error, since find then returns end().
const Json& replyObject(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_object())
        throw JsonFieldError(QStringLiteral("Account service reply member \"%1\" is not an object").arg(QString::fromUtf8(key)),
                             QString::fromUtf8(key));
    return *it;
}

// {"errors": {field: message}}: the field messages, in the reply's order; none when absent.
std::optional<AppError> fieldErrors(const Json& json, int status)
{
    const auto errors = json.find("errors");
    if (errors == json.end() || !errors->is_object())
        return std::nullopt;
    const auto message = json.find("message");
    AppError error(message != json.end() && message->is_string()
                       ? std::optional(QString::fromStdString(message->get<std::string>()))
                       : std::nullopt);
    error.status = status;
    for (const auto& [field, text] : errors->items())
        if (text.is_string())
            error.setFieldError(QString::fromStdString(field), QString::fromStdString(text.get<std::string>()));
    // An errors object without any text counts as none, so readReply goes on to the plain message.
    // {"email": "taken", "code": 7} gives one field error; the number is skipped.
    if (error.errors.isEmpty())
        return std::nullopt;
    return error;
}

// Statuses that end a session at its renewal. Another failing status, such as 500, reaches
// readReply in refresh and counts as unreachable, so the session survives an outage.
bool isRefusal(int status)
{
    return status == 400 || status == 401;
}

} // namespace

AccountClientOptions configureAccountClient()
{
    AccountClientOptions options;
    options.address = qEnvironmentVariable("TESSARY_ACCOUNT_URL").trimmed();
    options.anonymousKey = secretFromEnvironment("TESSARY_ACCOUNT_KEY");
    return options;
}

AccountClient::AccountClient(QObject* parent) : QObject(parent)
{
    // One firing per start: adopt, or an unreachable outcome, starts the timer again.
    renewal_.setSingleShot(true);
    connect(&renewal_, &QTimer::timeout, this, [this] {
        // Runs on by itself; renew handles its own failures.
        renew();
    });
}

AccountClient::~AccountClient() = default;

// A session in waiting_ does not count, so nobody appears signed in until its renewal succeeds.
std::optional<QString> AccountClient::currentUserId() const
{
    return session_ ? std::optional(session_->user.id) : std::nullopt;
}

void AccountClient::requireConfigured() const
{
    // Checked first, because before initialize the options are still blank and would be reported
    // as a missing address.
    if (!initialized_)
        throw AccountServiceError(QStringLiteral("The account service is not initialised"), 0);
    if (options_.address.isEmpty())
        throw ServiceConfigurationError("The account service address (TESSARY_ACCOUNT_URL) is not configured");
    // An empty path is enough to test the address; exchange dereferences serviceUrl's result on
    // the strength of this check.
    if (!serviceUrl(options_.address, QString()))
        throw ServiceConfigurationError("The account service address (TESSARY_ACCOUNT_URL) is not an http(s) address");
    if (options_.anonymousKey.isEmpty())
        throw ServiceConfigurationError("The account service key (TESSARY_ACCOUNT_KEY) is not configured");
    if (!isJsonWebToken(options_.anonymousKey.view()))
        throw ServiceConfigurationError("The account service key (TESSARY_ACCOUNT_KEY) is not a JSON Web Token");
}

// The reference is valid only while the session stays, so a coroutine copies what it needs before
// its first wait, as updateUser does with the token.
const AuthSession& AccountClient::requireSession() const
{
    if (!session_)
        throw AccountServiceError(QStringLiteral("Nobody is signed in"), 0);
    return *session_;
}

// Parameters are taken by value because the coroutine still uses them after the caller's
// temporaries may be gone.
QCoro::Task<HttpReply> AccountClient::exchange(QByteArray method, QString path, Json body,
                                               std::optional<SharedSecret> bearer) const
{
    requireConfigured();
    QNetworkRequest request(*serviceUrl(options_.address, path));
    request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
    request.setRawHeader("apikey", options_.anonymousKey.view().toByteArray());
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + bearer->view().toByteArray());
    co_return co_await http_.send(std::move(method), std::move(request), bodyText(body));
}

Json AccountClient::readReply(HttpReply reply)
{
    // Parsing without exceptions turns broken text into a discarded value: an error of its own for
    // a 2xx status, otherwise the status-only error at the end.
    Json json = Json::parse(reply.body.constData(), reply.body.constData() + reply.body.size(), nullptr, false);
    // Taken before the wipe. Empty text also parses as discarded, but with a 2xx status it is a
    // valid answer and becomes {}.
    const bool empty = reply.body.isEmpty();
    wipe(reply.body);
    if (reply.status >= 200 && reply.status < 300) {
        if (empty)
            return Json::object();
        if (json.is_discarded())
            throw AccountReplyError(
                QStringLiteral("The account service's reply (status %1) is not JSON").arg(reply.status).toStdString());
        return json;
    }
    if (json.is_object()) {
        // Field errors go before the message, which they carry along: a 422 with both throws
        // AppError, one with just a message AccountServiceError.
        if (std::optional<AppError> fields = fieldErrors(json, reply.status))
            throw *fields;
        const auto message = json.find("message");
        if (message != json.end() && message->is_string())
            throw AccountServiceError(QString::fromStdString(message->get<std::string>()), reply.status);
    }
    throw AccountReplyError(
        QStringLiteral("The account service answered with status %1 and no message").arg(reply.status).toStdString());
}

QCoro::Task<Json> AccountClient::call(QByteArray method, QString path, Json body, std::optional<SharedSecret> bearer) const
{
    co_return readReply(co_await exchange(std::move(method), std::move(path), std::move(body), std::move(bearer)));
}

QCoro::Task<> AccountClient::initialize(AccountClientOptions options, AccountSessionStorage storage)
{
    // Clears an earlier session from memory and makes a renewal still under way stale before the
    // new options and storage take over.
    drop();
    options_ = std::move(options);
    storage_ = storage;
    http_ = JsonHttpClient(options_.limits);
    initialized_ = true;
    recovery_ = Recovery::running;
    try {
        // Inside the try, so that a missing address also ends the recovery and wakes callers
        // waiting in initialSession.
        requireConfigured();
        co_await storage_.initialize();
        co_await restore();
    } catch (...) {
        endRecovery(Recovery::failed);
        throw;
    }
    endRecovery(Recovery::done);
}

void AccountClient::endRecovery(Recovery outcome)
{
    // Set before the signal, because initialSession reads recovery_ when it resumes.
    recovery_ = outcome;
    Q_EMIT recoveryEnded();
}

QCoro::Task<> AccountClient::restore()
{
    if (!co_await storage_.hasAccessToken())
        co_return;
    std::optional<QString> text = co_await storage_.accessToken();
    if (!text)
        co_return;
    std::optional<AuthSession> stored;
    try {
        stored = AuthSession::fromText(std::move(*text));
    } catch (const JsonFieldError& error) {
        // Kept as it is: a sign-in replaces it.
        instanceLogger().warning(QStringLiteral("The stored account session cannot be read, so nobody is signed in: ")
                                 + QString::fromUtf8(error.what()));
        co_return;
    }
    // With the default margin of 60 seconds, a token with 300 seconds left is used as it is, and
    // one with 40 left is renewed first.
    if (!stored->expiresWithin(options_.renewBefore.count(), Clock::now().toSecsSinceEpoch())) {
        adopt(std::move(*stored));
        announceLater(AuthChange::signedIn);
        co_return;
    }
    const quint64 epoch = epoch_;
    Refresh renewal = co_await refresh(stored->refreshToken);
    if (epoch != epoch_)
        co_return; // signed in or out meanwhile: that session is the one that counts
    switch (renewal.outcome) {
    case RefreshOutcome::renewed:
        adopt(std::move(*renewal.session));
        co_await saveSession();
        announceLater(AuthChange::tokenRefreshed);
        break;
    case RefreshOutcome::refused:
        instanceLogger().info(QStringLiteral("The stored account session was refused, so it is removed: ") + renewal.failure);
        // session_ and waiting_ are both empty here, so this save removes the stored text.
        co_await saveSession();
        break;
    case RefreshOutcome::unreachable:
        instanceLogger().warning(QStringLiteral("The stored account session could not be renewed and is kept for a later try: ")
                                 + renewal.failure);
        // Set without adopt, so currentSession stays empty; the timer leads to renew, which picks
        // the session up from waiting_.
        waiting_ = std::move(*stored);
        renewal_.start(options_.retryAfter);
        break;
    }
}

// Changes no member and reports failures as an outcome, so restore and renew decide what happens
// to the session. It uses exchange, not call, because readReply would throw on 400 or 401 and the
// refusal would be lost among other failures.
QCoro::Task<AccountClient::Refresh> AccountClient::refresh(SharedSecret refreshToken) const
{
    Refresh result;
    try {
        Json body{{"refresh_token", utf8(refreshToken)}};
        HttpReply reply = co_await exchange("POST", QStringLiteral("/account/refresh"), std::move(body), std::nullopt);
        if (isRefusal(reply.status)) {
            result.outcome = RefreshOutcome::refused;
            result.failure = QStringLiteral("status %1").arg(reply.status);
            wipe(reply.body);
            co_return result;
        }
        result.session = AuthSession::fromJson(readReply(std::move(reply)));
        // Set last: if the reply cannot be read as a session, the default unreachable stands and
        // the old session is tried again later.
        result.outcome = RefreshOutcome::renewed;
    } catch (const std::exception& error) {
        result.failure = QString::fromUtf8(error.what());
    }
    co_return result;
}

QCoro::Task<> AccountClient::renew()
{
    const std::optional<AuthSession>& target = session_ ? session_ : waiting_;
    if (refreshing_ || !target)
        co_return;
    QPointer<AccountClient> self(this);
    const quint64 epoch = epoch_;
    refreshing_ = true;
    // The token is passed by value, since target refers to a member that a sign-out may empty
    // during the wait.
    Refresh renewal = co_await refresh(target->refreshToken);
    if (!self)
        co_return;
    // Cleared before the epoch check, or a stale reply would block later renewals.
    refreshing_ = false;
    if (epoch != epoch_)
        co_return;
    try {
        switch (renewal.outcome) {
        case RefreshOutcome::renewed:
            adopt(std::move(*renewal.session));
            // Announced before the save, so a storage failure is just logged and the new token
            // stays in use.
            Q_EMIT authStateChanged(AuthChange::tokenRefreshed);
            co_await saveSession();
            break;
        case RefreshOutcome::refused:
            instanceLogger().info(QStringLiteral("The account session was refused at its renewal; signing out: ")
                                  + renewal.failure);
            drop();
            Q_EMIT authStateChanged(AuthChange::signedOut);
            co_await saveSession();
            break;
        case RefreshOutcome::unreachable:
            instanceLogger().warning(QStringLiteral("The account session could not be renewed; trying again later: ")
                                     + renewal.failure);
            renewal_.start(options_.retryAfter);
            break;
        }
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("The renewed account session could not be stored: ")
                                 + QString::fromUtf8(error.what()));
    }
}

// Stores nothing: the caller runs saveSession where the stored text has to change. session_ is set
// first because scheduleRenewal reads the expiry from it.
void AccountClient::adopt(AuthSession session)
{
    session_ = std::move(session);
    waiting_.reset();
    ++epoch_;
    scheduleRenewal();
}

// Clears memory and stops the timer; the stored text stays until a saveSession follows.
void AccountClient::drop()
{
    session_.reset();
    waiting_.reset();
    ++epoch_;
    renewal_.stop();
}

void AccountClient::scheduleRenewal()
{
    // With a margin of 60, a token with 3600 seconds left waits (3600 - 60) * 1000 = 3540000 ms,
    // and one with 10 left gets the floor of 60 * 500 = 30000 ms.
    const qint64 before = options_.renewBefore.count();
    const qint64 left = session_->expiresAt - Clock::now().toSecsSinceEpoch();
    // Never sooner than half the margin: with a clock running ahead of the service's, every
    // token looks spent on arrival, and renewing at once would ask again and again.
    const qint64 waitMs = std::max((left - before) * 1000, before * 500);
    // QTimer takes int milliseconds, so a wait beyond INT_MAX, about 24.8 days, is cut to that.
    renewal_.start(int(std::min<qint64>(waitMs, INT_MAX)));
}

void AccountClient::announceLater(AuthChange change)
{
    // If epoch_ is 2 here and a sign-out makes it 3 before the event loop runs the call, nothing
    // is emitted for the session that is gone.
    const quint64 epoch = epoch_;
    QMetaObject::invokeMethod(
        this,
        [this, change, epoch] {
            if (epoch == epoch_)
                Q_EMIT authStateChanged(change);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> AccountClient::saveSession()
{
    QPointer<AccountClient> self(this);
    // A loop, because one signal wakes all waiters: the first to resume sets saving_ and the
    // others wait again.
    while (saving_) {
        co_await qCoro(this, &AccountClient::saveTurnFreed);
        if (!self)
            co_return;
    }
    saving_ = true;
    // Frees the turn after an exception too, or one failed write would block later saves.
    const auto release = qScopeGuard([this, self] {
        if (!self)
            return;
        saving_ = false;
        // Waiters resume from the event loop, not from inside this coroutine's clean-up.
        QMetaObject::invokeMethod(this, &AccountClient::saveTurnFreed, Qt::QueuedConnection);
    });
    // Chosen once the turn is won, so a save that was waiting during a sign-out removes the text
    // instead of writing the old session.
    const std::optional<AuthSession>& kept = session_ ? session_ : waiting_;
    if (kept)
        co_await storage_.persistSession(kept->toText());
    else
        co_await storage_.removePersistedSession();
}

QCoro::Task<std::optional<AuthSession>> AccountClient::initialSession()
{
    if (!session_ && recovery_ == Recovery::running)
        co_await qCoro(this, &AccountClient::recoveryEnded);
    if (session_)
        co_return session_;
    // Without a session, only a completed restore proves that nobody is signed in.
    if (recovery_ != Recovery::done)
        throw AccountServiceError(QStringLiteral("The account service is not initialised"), 0);
    co_return std::nullopt;
}

QCoro::Task<> AccountClient::signInWithPassword(QString email, QString password)
{
    Json body{{"email", textOf(email)}, {"password", textOf(password)}};
    AuthSession session = AuthSession::fromJson(co_await call("POST", QStringLiteral("/account/sign-in"), std::move(body)));
    // Adopted before the save, because saveSession writes session_ and takes no argument.
    adopt(std::move(session));
    try {
        co_await saveSession();
    } catch (...) {
        // Not kept, not signed in: the next start would not know this session.
        drop();
        throw;
    }
    Q_EMIT authStateChanged(AuthChange::signedIn);
}

// Leaves session_ alone: a new account is not signed in by this.
QCoro::Task<AccountUser> AccountClient::signUp(QString email, QString password, QString redirectTo)
{
    Json body{{"email", textOf(email)}, {"password", textOf(password)}, {"redirect_to", redirectTo.toStdString()}};
    const Json reply = co_await call("POST", QStringLiteral("/account/sign-up"), std::move(body));
    co_return AccountUser::fromJson(replyObject(reply, "user"));
}

QCoro::Task<> AccountClient::resetPasswordForEmail(QString email, QString redirectTo)
{
    Json body{{"email", textOf(email)}, {"redirect_to", redirectTo.toStdString()}};
    co_await call("POST", QStringLiteral("/account/recover"), std::move(body));
}

QCoro::Task<AccountUser> AccountClient::updateUser(AccountUserUpdate update)
{
    const SharedSecret token = requireSession().accessToken;
    Json body = Json::object();
    if (update.email)
        body["email"] = textOf(*update.email);
    if (update.password)
        body["password"] = textOf(*update.password);
    if (body.empty())
        throw AccountServiceError(QStringLiteral("There is nothing to change"), 0);
    const quint64 epoch = epoch_;
    const Json reply = co_await call("PUT", QStringLiteral("/account/user"), std::move(body), token);
    AccountUser user = AccountUser::fromJson(replyObject(reply, "user"));
    if (epoch != epoch_ || !session_)
        co_return user; // signed out meanwhile: there is no session to change
    // Only the user changes; tokens, epoch_ and the running timer stay valid.
    session_->user = user;
    co_await saveSession();
    Q_EMIT authStateChanged(AuthChange::userUpdated);
    co_return user;
}

QCoro::Task<> AccountClient::openRecoveryLink(QString token)
{
    Json body{{"token", textOf(token)}};
    AuthSession session =
        AuthSession::fromJson(co_await call("POST", QStringLiteral("/account/recovery-session"), std::move(body)));
    adopt(std::move(session));
    co_await saveSession();
    Q_EMIT authStateChanged(AuthChange::passwordRecovery);
}

QCoro::Task<> AccountClient::signOut()
{
    // A copy, since drop empties both members and the service call still needs the access token.
    // Including waiting_ ends a session not yet renewed at the service too.
    const std::optional<AuthSession> ending = session_ ? session_ : waiting_;
    drop();
    // Failures are held back so that broken storage stops neither the event nor the service call.
    // If both fail, the storage error is thrown.
    std::exception_ptr storeFailure;
    try {
        co_await saveSession();
    } catch (...) {
        storeFailure = std::current_exception();
    }
    Q_EMIT authStateChanged(AuthChange::signedOut);
    std::exception_ptr serviceFailure;
    if (ending) {
        try {
            co_await call("POST", QStringLiteral("/account/sign-out"), Json::object(), ending->accessToken);
        } catch (...) {
            serviceFailure = std::current_exception();
        }
    }
    if (storeFailure)
        std::rethrow_exception(storeFailure);
    if (serviceFailure)
        std::rethrow_exception(serviceFailure);
}

// Leaves the session here and its stored text in place; signOut ends those.
QCoro::Task<> AccountClient::deleteUser()
{
    const SharedSecret token = requireSession().accessToken;
    co_await call("POST", QStringLiteral("/account/rpc/delete_user"), Json::object(), token);
}

} // namespace tessary
