// The feature-usage report against a stand-in of the enrolment endpoint that records each request:
// the exact request, the marker that silences a feature once accepted, and every way a report can
// fail without a marker and without reaching the caller.
#include "account/EnrolmentReporter.h"

#include "core/AppGlobals.h"
#include "platform/Clock.h"
#include "platform/SecureStorage.h"
#include "storage/ProfileSession.h"

#include "support/Async.h"
#include "support/LoopbackServer.h"
#include "support/MemoryAppEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tessary;
using namespace std::chrono_literals;

namespace {

constexpr qint64 nowMs = 1700000000123;

StorageProfile profileOf(const QString& keyId)
{
    StorageProfile profile;
    profile.bucketName = QStringLiteral("photos");
    profile.keyId = keyId;
    profile.applicationKey = QStringLiteral("secret");
    profile.endpoint = QStringLiteral("https://s3.eu-west-1.example.com");
    profile.host = QStringLiteral("s3.eu-west-1.example.com");
    profile.useSSL = true;
    // The report's hash leaves the encryption key out; a key here shows it does.
    profile.encryptionKey = SecretBytes("cGFzc3dvcmQ=");
    return profile;
}

// A keyring whose installation id cannot be read, as when it locks between two reads.
class KeyringLockedForTheId : public MemorySecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (key == QLatin1String("installationId"))
            throw SecureStorageError("The system keyring is locked");
        co_return co_await MemorySecureStorage::read(std::move(key));
    }
};

// The app's stores in memory with a profile active, and the endpoint's stand-in.
struct Scenario {
    Scenario()
    {
        test::run(env.settings.load());
        setAppVersion(QStringLiteral("3.1.0"));
        Clock::setForTesting([] { return QDateTime::fromMSecsSinceEpoch(nowMs); });
        env.session.setActiveProfile(profileOf(QStringLiteral("AKIA-active")));
    }
    ~Scenario()
    {
        Clock::reset();
        SecureStorage::setInstanceForTesting(nullptr);
    }

    // A reporter of the options as they are now, as start-up makes it.
    QCoro::Task<bool> report(QString feature, std::optional<StorageProfile> profile = std::nullopt)
    {
        EnrolmentReporter reporter(env.settings, options);
        co_return co_await reporter.report(std::move(feature), std::move(profile));
    }
    std::optional<QString> marker(const QString& feature) const
    {
        const auto& entries = keyring->entries();
        const auto found = entries.constFind(QStringLiteral("enrolment-") + feature);
        return found == entries.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    test::MemoryAppEnvironment env;
    KeyringLockedForTheId keyringLockedForTheId;
    MemorySecureStorage* keyring = &env.keyring; // the one in use
    int status = 200;
    int delayMs = 0;
    test::LoopbackServer endpoint{[this](const test::LoopbackServer::Request&) {
        test::LoopbackServer::Response response;
        response.status = status;
        response.reason = status == 200 ? "OK" : "Internal Server Error";
        response.delayMs = delayMs;
        return response;
    }};
    EnrolmentOptions options{endpoint.baseUrl() + QStringLiteral("/enrol/"), 30s};
};

// An address on which nothing listens.
QString refusingAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace

TEST(EnrolmentReport, TheFirstUseSendsTheExactReportAndKeepsTheMarker)
{
    Scenario s;
    EXPECT_TRUE(test::run(s.report(QStringLiteral("md5_verification"))));

    const QString id = s.env.keyring.entries().value(QStringLiteral("installationId"));
    ASSERT_EQ(id.size(), 24);
    const StorageProfile active = *s.env.session.activeProfile();
    ASSERT_EQ(s.endpoint.requests().size(), 1);
    const test::LoopbackServer::Request request = s.endpoint.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/enrol/feature");
    EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=UTF-8");
    EXPECT_EQ(QString::fromUtf8(request.body),
              QStringLiteral(R"({"installationId":"%1","accessKeyHash":"%2","featureName":"md5_verification",)"
                             R"("platform":"linux","version":"3.1.0"})")
                  .arg(id, profileKeyFingerprint(active, false)));
    EXPECT_EQ(s.marker(QStringLiteral("md5_verification")), QString::number(nowMs));

    // A profile being set up, passed explicitly, gives its own hash; the id stays.
    const StorageProfile other = profileOf(QStringLiteral("AKIA-new"));
    EXPECT_TRUE(test::run(s.report(QStringLiteral("bucket_listing"), other)));
    ASSERT_EQ(s.endpoint.requests().size(), 2);
    const QJsonObject body = QJsonDocument::fromJson(s.endpoint.requests().at(1).body).object();
    EXPECT_EQ(body.value("accessKeyHash").toString(), profileKeyFingerprint(other, false));
    EXPECT_NE(body.value("accessKeyHash").toString(), profileKeyFingerprint(active, false));
    EXPECT_EQ(body.value("installationId").toString(), id);
    EXPECT_EQ(body.value("featureName").toString(), "bucket_listing");
}

TEST(EnrolmentReport, WhatEachUseSendsAndKeeps)
{
    struct Case {
        const char* name;
        std::function<void(Scenario&)> arrange;
        int uses;
        int requests;    // reaching the stand-in
        bool marker;
        bool idStored;
    };
    const Case cases[] = {
        {"a second use of an accepted feature", [](Scenario&) {}, 2, 1, true, true},
        {"status 500, then the next use reports again", [](Scenario& s) { s.status = 500; }, 2, 2, false, true},
        {"a refused connection", [](Scenario& s) { s.options.address = refusingAddress(); }, 1, 0, false, true},
        {"a stand-in that never answers",
         [](Scenario& s) {
             s.delayMs = 600000;
             s.options.timeout = 200ms;
         },
         1, 1, false, true},
        {"a locked keyring", [](Scenario& s) { s.env.keyring.setFailing(true); }, 1, 0, false, false},
        {"a keyring locked as the id is read",
         [](Scenario& s) {
             s.keyring = &s.keyringLockedForTheId;
             SecureStorage::setInstanceForTesting(s.keyring);
         },
         1, 0, false, false},
        {"no active profile and none given", [](Scenario& s) { s.env.session.setActiveProfile(std::nullopt); }, 1, 0,
         false, false},
        {"App usage switched off", [](Scenario& s) { test::run(s.env.settings.setAnalyticsEnabled(false)); }, 1, 0,
         false, false},
        {"no address configured", [](Scenario& s) { s.options.address.clear(); }, 1, 0, false, false},
        {"an address that is not http(s)", [](Scenario& s) { s.options.address = QStringLiteral("ftp://127.0.0.1/"); },
         1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        c.arrange(s);
        QList<bool> accepted;
        for (int use = 0; use < c.uses; ++use)
            accepted.append(test::run(s.report(QStringLiteral("multipart_upload"))));

        EXPECT_EQ(s.endpoint.requests().size(), c.requests);
        EXPECT_EQ(s.marker(QStringLiteral("multipart_upload")).has_value(), c.marker);
        EXPECT_EQ(accepted.count(true), c.marker ? 1 : 0) << "completes with true only when accepted";
        EXPECT_EQ(s.keyring->entries().contains(QStringLiteral("installationId")), c.idStored);
    }
}

TEST(EnrolmentReport, OnlyTheKnownFeatureNamesAreSent)
{
    Scenario s;
    for (const QString& name : {QStringLiteral("md5-verification"), QStringLiteral("Sync"), QString()})
        EXPECT_FALSE(test::run(s.report(name))) << name.toStdString();
    EXPECT_TRUE(s.endpoint.requests().isEmpty());

    for (int i = 0; i <= int(UsageFeature::zipping); ++i) {
        const QString name = usageFeatureName(UsageFeature(i));
        EXPECT_EQ(usageFeatureNamed(name), UsageFeature(i)) << name.toStdString();
        EXPECT_TRUE(test::run(s.report(name))) << name.toStdString();
    }
    QStringList sent;
    for (const auto& request : s.endpoint.requests())
        sent.append(QJsonDocument::fromJson(request.body).object().value("featureName").toString());
    EXPECT_EQ(sent, (QStringList{"bucket_listing", "ctrlc_selection", "dragdrop", "enc_vid_streaming", "filemount",
                                 "filepath_encryption", "md5_verification", "multipart_upload", "photo_backup",
                                 "profiles", "rclone_e2e", "read_external_rclone", "recent", "restore_version",
                                 "search", "sharing", "storage_stats", "sync", "versioning", "vid_streaming",
                                 "zipping"}));
}
