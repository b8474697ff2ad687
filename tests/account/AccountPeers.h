#pragma once

// Stand-ins of the hosted account service and the hosted storage service on 127.0.0.1, both
// speaking the protocol of docs/architecture.md, and a watch that no secret they or the tests
// hand out reaches a log line or an error text.
#include "support/LoopbackServer.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary::test {

// An address on which nothing listens.
QString refusingAddress();

// Collects every log record of every logger while alive, and the texts a test adds (error
// messages, toasts); check() fails the test when one of them holds a watched secret.
class LeakWatch {
public:
    LeakWatch();
    ~LeakWatch();
    LeakWatch(const LeakWatch&) = delete;
    LeakWatch& operator=(const LeakWatch&) = delete;

    void watch(const QString& secret);
    void watch(const QStringList& secrets);
    void seen(const QString& text) { texts_.append(text); }
    const QStringList& logLines() const { return texts_; }
    void check() const;

private:
    int listener_;
    QStringList texts_;
    QSet<QString> secrets_;
};

// The hosted account service: users with passwords, sessions whose access tokens are JSON Web
// Tokens of `lifetime` seconds (by Clock::now), refresh tokens used once. Every request must carry
// the anonymous key in "apikey"; the signed-in routes an access token it handed out.
class AccountStandIn {
public:
    explicit AccountStandIn(QString anonymousKey);

    QString baseUrl() const { return server_.baseUrl(); }
    void addUser(const QString& id, const QString& email, const QString& password, bool totp = false);
    // Request paths in order ("POST /account/sign-in").
    QStringList calls() const;
    // Every token and key it handed out or was given, for a LeakWatch.
    QStringList secrets() const;

    QList<LoopbackServer::Request> requests() const { return server_.requests(); }
    // Holds back the body of every reply from now on until releaseReplies().
    void holdReplies() { hold_ = true; }
    void releaseReplies()
    {
        hold_ = false;
        server_.releaseHeldBodies();
    }

    // The lifetime of the next sessions, in turn, then of all others.
    QList<qint64> lifetimes;
    qint64 lifetime = 3600;
    // Replies that replace the route's own, by path ("/account/refresh").
    QHash<QByteArray, LoopbackServer::Response> scripted;

private:
    struct User {
        QString id;
        QString email;
        QString password;
        bool totp = false;
    };
    LoopbackServer::Response handle(const LoopbackServer::Request& request);
    LoopbackServer::Response route(const LoopbackServer::Request& request);
    LoopbackServer::Response session(const User& user);
    const User* bearer(const LoopbackServer::Request& request) const;

    QString anonymousKey_;
    QHash<QString, User> users_; // by e-mail
    QHash<QString, QString> accessTokens_;  // token -> e-mail
    QHash<QString, QString> refreshTokens_; // token -> e-mail, removed when used
    QStringList issued_;
    QStringList passwords_;
    int serial_ = 0;
    bool hold_ = false;
    LoopbackServer server_;
};

// The hosted storage service. It checks every request token (HS256 with the shared key, the
// header, the claim order, "exp" - "iat" = 600) and answers "/session" and "/register" with the
// scripted statuses.
class HostedStorageStandIn {
public:
    explicit HostedStorageStandIn(QByteArray signingKey);

    QString baseUrl() const { return server_.baseUrl(); }
    QList<LoopbackServer::Request> requests() const { return server_.requests(); }
    // The token of each request, in order.
    QStringList tokens() const;
    // What was wrong with any token so far, empty when all were sound.
    QStringList tokenFaults() const { return faults_; }
    // The claims of the token of request i.
    nlohmann::ordered_json claimsOf(int i) const;

    LoopbackServer::Response sessionReply;
    int registerStatus = 200;

private:
    LoopbackServer::Response handle(const LoopbackServer::Request& request);
    QString tokenOf(const LoopbackServer::Request& request) const;
    void checkToken(const QString& token);

    QByteArray signingKey_;
    QStringList faults_;
    LoopbackServer server_;
};

LoopbackServer::Response jsonReply(int status, const nlohmann::ordered_json& body);

} // namespace tessary::test
