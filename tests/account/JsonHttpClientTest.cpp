// The small HTTP client of the JSON services against a scripted stand-in: every way an exchange
// can fail to bring a whole reply fails with a text that names the host, and redirects are not
// followed with a body that may hold a password.
#include "account/JsonHttpClient.h"

#include "AccountPeers.h"
#include "support/Async.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace std::chrono_literals;

TEST(JsonHttpClient, AnExchangeBringsAWholeReplyOrFails)
{
    struct Case {
        const char* name;
        std::function<void(test::LoopbackServer::Response&)> script;
        int status;      // of the reply, when one came
        QString failure; // else the error's text, "%1" the host
    };
    const QByteArray body(200, 'x');
    const Case cases[] = {
        {"a reply", [](auto&) {}, 200, QString()},
        {"an error status is a reply", [](auto& r) { r.status = 503; }, 503, QString()},
        {"a redirect is the reply, not followed",
         [](auto& r) {
             r.status = 307;
             r.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:9/elsewhere")));
         },
         307, QString()},
        {"no answer within the time-out", [](auto& r) { r.holdAfterBytes = 0; }, 0,
         QStringLiteral("No answer from %1 within 0.5 s")},
        {"a body over the cap", [&body](auto& r) { r.body = body + body; }, 0,
         QStringLiteral("The reply from %1 is larger than 300 bytes")},
        {"a connection dropped in the body", [](auto& r) { r.dropAfterBytes = 10; }, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server([&](const test::LoopbackServer::Request&) {
            test::LoopbackServer::Response response;
            response.body = body;
            c.script(response);
            return response;
        });
        const JsonHttpClient client({.timeout = 500ms, .maxReplyBytes = 300});
        QNetworkRequest request(*serviceUrl(server.baseUrl(), QStringLiteral("/account/sign-in")));
        request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
        const bool fails = c.status == 0;
        try {
            const HttpReply reply = test::run(client.send("POST", request, R"({"password":"p"})"));
            EXPECT_FALSE(fails);
            EXPECT_EQ(reply.status, c.status);
            if (c.status == 200) {
                EXPECT_EQ(reply.body, body);
            }
        } catch (const HttpExchangeError& error) {
            EXPECT_TRUE(fails);
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1"))) << error.what();
            if (!c.failure.isEmpty()) {
                EXPECT_EQ(text, c.failure.arg(QStringLiteral("127.0.0.1")));
            }
        }
        EXPECT_EQ(server.requests().size(), 1);
        server.releaseHeldBodies();
    }

    const JsonHttpClient client;
    QNetworkRequest request(*serviceUrl(test::refusingAddress(), QStringLiteral("/feature")));
    EXPECT_THROW(test::run(client.send("POST", request, "{}")), HttpExchangeError);
}

TEST(JsonHttpClient, OnlyWebAddressesServe)
{
    EXPECT_EQ(serviceUrl(QStringLiteral("https://auth.example.com/v1//"), QStringLiteral("/account/refresh")),
              QUrl(QStringLiteral("https://auth.example.com/v1/account/refresh")));
    for (const char* bad : {"", "auth.example.com", "ftp://auth.example.com", "https://auth.example.com/?x=1",
                            "https://auth.example.com/#f", "file:///etc/passwd"})
        EXPECT_FALSE(serviceUrl(QString::fromLatin1(bad), QStringLiteral("/x"))) << bad;
}
