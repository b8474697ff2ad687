#include "support/AccountPeers.h"

#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "storage/SigV4.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace tessary::test {

namespace {

using Json = nlohmann::ordered_json;

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

Json bodyOf(const LoopbackServer::Request& request)
{
    return Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
}

QString text(const Json& json, const char* key)
{
    const auto it = json.is_object() ? json.find(key) : json.end();
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

LoopbackServer::Response message(int status, const char* text)
{
    return jsonReply(status, Json{{"message", text}});
}

} // namespace

QString refusingAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

LoopbackServer::Response jsonReply(int status, const Json& body)
{
    LoopbackServer::Response response;
    response.status = status;
    response.reason = status < 300 ? "OK" : "Error";
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    return response;
}

LeakWatch::LeakWatch()
    : listener_(RootLogger::addListener([this](const LogRecord& record) {
          texts_.append(record.message + u' ' + record.error + u' ' + record.stackTrace);
      }))
{
}

LeakWatch::~LeakWatch()
{
    RootLogger::removeListener(listener_);
}

void LeakWatch::watch(const QString& secret)
{
    if (!secret.isEmpty())
        secrets_.insert(secret);
}

void LeakWatch::watch(const QStringList& secrets)
{
    for (const QString& secret : secrets)
        watch(secret);
}

void LeakWatch::check() const
{
    for (const QString& line : texts_)
        for (const QString& secret : secrets_)
            EXPECT_FALSE(line.contains(secret)) << "a secret in: " << line.toStdString();
}

AccountStandIn::AccountStandIn(QString anonymousKey)
    : anonymousKey_(std::move(anonymousKey)),
      server_([this](const LoopbackServer::Request& request) { return handle(request); })
{
}

void AccountStandIn::addUser(const QString& id, const QString& email, const QString& password, bool totp)
{
    users_.insert(email, {id, email, password, totp});
    passwords_.append(password);
}

QStringList AccountStandIn::calls() const
{
    QStringList calls;
    for (const LoopbackServer::Request& request : server_.requests())
        calls.append(QString::fromLatin1(request.method + ' ' + request.target));
    return calls;
}

QStringList AccountStandIn::secrets() const
{
    return issued_ + passwords_ + QStringList{anonymousKey_};
}

LoopbackServer::Response AccountStandIn::session(const User& user)
{
    ++serial_;
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray claims = base64Url(QByteArray::fromStdString(Json{{"sub", user.id.toStdString()}, {"n", serial_}}.dump()));
    const QString access = QString::fromLatin1(header + '.' + claims + '.' + base64Url(QByteArray::number(serial_ * 7919)));
    const QString refresh = QStringLiteral("rt-%1-%2").arg(serial_).arg(QString::number(qHash(access), 36));
    accessTokens_.insert(access, user.email);
    refreshTokens_.insert(refresh, user.email);
    issued_ << access << refresh;
    Json factors = Json::array();
    if (user.totp)
        factors.push_back(Json{{"id", "f-" + user.id.toStdString()}, {"factor_type", "totp"}, {"status", "verified"}});
    return jsonReply(200, Json{{"access_token", access.toStdString()},
                               {"refresh_token", refresh.toStdString()},
                               {"expires_at", Clock::now().toSecsSinceEpoch() + (lifetimes.isEmpty() ? lifetime : lifetimes.takeFirst())},
                               {"user", Json{{"id", user.id.toStdString()}, {"email", user.email.toStdString()}, {"factors", factors}}}});
}

const AccountStandIn::User* AccountStandIn::bearer(const LoopbackServer::Request& request) const
{
    const QByteArray authorization = request.headers.value("authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const auto email = accessTokens_.constFind(QString::fromLatin1(authorization.mid(7)));
    return email == accessTokens_.cend() ? nullptr : &*users_.constFind(*email);
}

LoopbackServer::Response AccountStandIn::handle(const LoopbackServer::Request& request)
{
    if (onRequest)
        onRequest(request);
    LoopbackServer::Response response = route(request);
    if (hold_)
        response.holdAfterBytes = 0;
    return response;
}

LoopbackServer::Response AccountStandIn::route(const LoopbackServer::Request& request)
{
    if (request.headers.value("apikey") != anonymousKey_.toLatin1())
        return message(401, "Invalid API key");
    const QByteArray path = request.target;
    if (scripted.contains(path))
        return scripted.value(path);
    const Json body = bodyOf(request);
    if (path == "/account/sign-in") {
        const auto user = users_.constFind(text(body, "email"));
        if (user == users_.cend() || user->password != text(body, "password"))
            return message(400, "Invalid login credentials");
        return session(*user);
    }
    if (path == "/account/refresh") {
        const QString email = refreshTokens_.take(text(body, "refresh_token"));
        if (email.isEmpty())
            return message(400, "Invalid Refresh Token: Refresh Token Not Found");
        return session(users_[email]);
    }
    if (path == "/account/sign-up") {
        if (text(body, "password").size() < 8)
            return jsonReply(422, Json{{"errors", Json{{"password", "Password should be at least 8 characters"}}}});
        const QString email = text(body, "email");
        addUser(QStringLiteral("u-%1").arg(users_.size() + 1), email, text(body, "password"));
        return jsonReply(200, Json{{"user", Json{{"id", users_[email].id.toStdString()}, {"email", email.toStdString()}}}});
    }
    if (path == "/account/recover")
        return jsonReply(200, Json::object());
    if (path == "/account/recovery-session") {
        if (text(body, "token") != QLatin1String("recovery-token"))
            return message(400, "Token has expired or is invalid");
        return session(users_.begin().value());
    }
    const User* user = bearer(request);
    if (!user)
        return message(401, "Invalid JWT");
    if (path == "/account/sign-out") {
        accessTokens_.remove(QString::fromLatin1(request.headers.value("authorization").mid(7)));
        return jsonReply(204, Json());
    }
    if (path == "/account/user") {
        User& changed = users_[user->email];
        if (!text(body, "password").isEmpty()) {
            changed.password = text(body, "password");
            passwords_.append(changed.password);
        }
        return jsonReply(200, Json{{"user", Json{{"id", changed.id.toStdString()}, {"email", changed.email.toStdString()}}}});
    }
    if (path == "/account/rpc/delete_user")
        return jsonReply(200, Json());
    return message(404, "No such route");
}

HostedStorageStandIn::HostedStorageStandIn(QByteArray signingKey)
    : signingKey_(std::move(signingKey)),
      server_([this](const LoopbackServer::Request& request) { return handle(request); })
{
}

QString HostedStorageStandIn::tokenOf(const LoopbackServer::Request& request) const
{
    if (request.target == "/register")
        return QString::fromLatin1(request.body);
    return text(bodyOf(request), "register");
}

QStringList HostedStorageStandIn::tokens() const
{
    QStringList tokens;
    for (const LoopbackServer::Request& request : server_.requests())
        tokens.append(tokenOf(request));
    return tokens;
}

Json HostedStorageStandIn::claimsOf(int i) const
{
    const QStringList parts = tokens().at(i).split(u'.');
    const QByteArray claims = QByteArray::fromBase64(parts.value(1).toLatin1(), QByteArray::Base64UrlEncoding);
    return Json::parse(claims.toStdString(), nullptr, false);
}

void HostedStorageStandIn::checkToken(const QString& token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) {
        faults_.append(QStringLiteral("not three parts"));
        return;
    }
    const QByteArray signingInput = parts[0].toLatin1() + '.' + parts[1].toLatin1();
    if (base64Url(hmacSha256(signingKey_, signingInput)) != parts[2].toLatin1())
        faults_.append(QStringLiteral("the signature does not match"));
    if (QByteArray::fromBase64(parts[0].toLatin1(), QByteArray::Base64UrlEncoding) != R"({"alg":"HS256","typ":"JWT"})")
        faults_.append(QStringLiteral("another header"));
    const Json claims = Json::parse(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding).toStdString(),
                                    nullptr, false);
    QStringList keys;
    if (claims.is_object())
        for (const auto& [key, value] : claims.items())
            keys.append(QString::fromStdString(key));
    if (keys != QStringList{"userId", "email", "platform", "installationId", "version", "exp", "iat"})
        faults_.append(QStringLiteral("claims in another order: ") + keys.join(u','));
    else if (!claims["exp"].is_number_integer() || !claims["iat"].is_number_integer()
             || claims["exp"].get<qint64>() - claims["iat"].get<qint64>() != 600)
        faults_.append(QStringLiteral("\"exp\" is not \"iat\" + 600"));
}

LoopbackServer::Response HostedStorageStandIn::handle(const LoopbackServer::Request& request)
{
    checkToken(tokenOf(request));
    if (request.target == "/session")
        return sessionReply;
    LoopbackServer::Response response;
    response.status = registerStatus;
    response.reason = "Status";
    return response;
}

} // namespace tessary::test
