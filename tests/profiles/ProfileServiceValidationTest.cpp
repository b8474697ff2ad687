// Validation of a profile against its bucket: the S3 test server for real answers, the loopback
// stand-in for replies it cannot give (403, region errors, a server that never answers in time).
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "profiles/ProfileService.h"
#include "storage/AppError.h"
#include "storage/EndpointNormalization.h"
#include "storage/ProfileSession.h"
#include "storage/S3Client.h"
#include "support/ActivationRelay.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace tessary;
using test::LogCapture;
using test::S3Peer;
using test::ScriptedS3;
using test::xmlReply;

namespace {

// Feeds profiles to ProfileService and checks what comes back: the completed profile, the text an
// AppError carries for the endpoint field, the requests a server received and the lines logged. A
// profile built here holds only an endpoint, a bucket and keys; validation works out host, port,
// SSL and region, while tests that skip validation call normalizeProfileEndpoint first. ScriptedS3
// gives its replies in the order listed, so the number of recorded requests shows whether a retry
// or a fallback took place. Tests on the S3 test server take fresh buckets, so they do not depend
// on each other's objects.
StorageProfile profileFor(const QString& endpoint, const QString& bucket)
{
    const S3Peer credentials; // fixed key pair; no server checks it
    StorageProfile profile;
    profile.endpoint = endpoint;
    profile.bucketName = bucket;
    profile.keyId = credentials.accessKey;
    profile.applicationKey = credentials.secretKey;
    return profile;
}

// The texts are inserted without XML escaping, so they must not contain characters such as & or <.
// The message is what the tests expect to find again under the endpoint field.
QByteArray errorBody(const QString& code, const QString& message)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code><Message>" + message
            + "</Message><RequestId>r1</RequestId></Error>")
        .toUtf8();
}

// The AppError of a failed validation, or a test failure when it succeeded.
AppError validationError(const StorageProfile& profile)
{
    // Only AppError is caught. Another exception type passes through and fails the test under its
    // own name.
    try {
        test::run(ProfileService::validateProfileCredentials(profile));
    } catch (const AppError& error) {
        return error;
    }
    // ADD_FAILURE rather than FAIL, because FAIL returns without a value and cannot be used in a
    // function that returns an AppError.
    ADD_FAILURE() << "validation succeeded";
    return AppError();
}

} // namespace

TEST(ProfileServiceValidation, GoodKeysOnTheTestServerGiveTheNormalisedProfile)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const StorageProfile profile = test::run(ProfileService::validateProfileCredentials(profileFor(peer.endpoint, bucket)));
    // None of these values were entered; they come from the endpoint text and the validation.
    EXPECT_EQ(profile.host, peer.host);
    EXPECT_EQ(profile.port, peer.port);
    EXPECT_EQ(profile.useSSL, false);
    EXPECT_EQ(profile.region, "us-east-1");
}

TEST(ProfileServiceValidation, MissingBucketAndExistingReadTestObjectFailUnderTheEndpointField)
{
    const S3Peer peer = S3Peer::get();
    // Must exist before the validation runs in order to capture its log line.
    LogCapture log;
    // The time in the name keeps it from matching a bucket that already exists on the server.
    AppError missing = validationError(profileFor(peer.endpoint, "no-such-bucket-" + QString::number(QDateTime::currentMSecsSinceEpoch())));
    // The specific reason sits only under the endpoint field; the general message stays the
    // default one.
    EXPECT_EQ(missing.message, AppError::defaultMessage());
    EXPECT_EQ(missing.errors.size(), 1);
    EXPECT_EQ(missing.fieldError("endpoint"), "The specified bucket does not exist");
    EXPECT_TRUE(log.lines().contains("WARNING Login: The specified bucket does not exist"));

    const QString bucket = peer.freshBucket();
    // Validation reads this key and expects it to be missing: a "no such key" answer shows that
    // the bucket and the keys work. An object that really exists there is therefore reported as a
    // failure.
    test::putObjectsUnsigned(peer, bucket, {".tessary_bucket_read_test"});
    EXPECT_EQ(validationError(profileFor(peer.endpoint, bucket)).fieldError("endpoint"),
              "S3 read validation failed. Please contact support.");
}

TEST(ProfileServiceValidation, RefusedKeysAndMalformedEndpoints)
{
    ScriptedS3 refusing({xmlReply(errorBody("AccessDenied", "Access Denied"), 403)});
    EXPECT_EQ(validationError(profileFor(refusing.server().baseUrl(), "bucket-one")).fieldError("endpoint"), "Access Denied");
    EXPECT_EQ(refusing.requests().size(), 1); // no retry without a region in the message

    // The texts for a bad endpoint differ: an unsupported scheme is named as such, while the two
    // inputs below get the format hint.
    EXPECT_EQ(validationError(profileFor("ftp://files.example.com", "bucket-one")).fieldError("endpoint"),
              "Scheme must be either http or https");
    const QString hint = "Invalid endpoint. Format: 's3.eu-central-1.amazonaws.com' or 'https://192.168.1.10:9000'";
    EXPECT_EQ(validationError(profileFor("1.2.3.4:9000", "bucket-one")).fieldError("endpoint"), hint);
    // The host check of the client: a host with a path in it.
    EXPECT_EQ(validationError(profileFor("host.example.com/path", "bucket-one")).fieldError("endpoint"), hint);
}

TEST(ProfileServiceValidation, ARegionErrorIsRetriedOnceWithTheNamedRegion)
{
    // The message quotes two regions. The retry has to use the one after "expecting", eu-west-2,
    // and not us-east-1, which comes first.
    const QByteArray wrongRegion = errorBody(
        "AuthorizationHeaderMalformed",
        "The authorization header is malformed; the region 'us-east-1' is wrong; expecting 'eu-west-2'");
    const QByteArray missingObject = errorBody("NoSuchKey", "The specified key does not exist.");
    {
        // The 400 triggers the retry, and the 404 for the missing object then counts as success.
        ScriptedS3 s3({xmlReply(wrongRegion, 400), xmlReply(missingObject, 404)});
        LogCapture log;
        const StorageProfile profile = test::run(ProfileService::validateProfileCredentials(profileFor(s3.server().baseUrl(), "bucket-one")));
        EXPECT_EQ(profile.region, "eu-west-2");
        // Stops the test here if there was no retry, because the next line indexes the second
        // request.
        ASSERT_EQ(s3.requests().size(), 2);
        // The region is part of the credential scope in the signature, so this shows that the
        // second request was signed anew for eu-west-2 and not merely sent again.
        EXPECT_TRUE(s3.requests()[1].headers.value("authorization").contains("/eu-west-2/s3/aws4_request"));
        EXPECT_TRUE(log.lines().contains("INFO Detected region: eu-west-2"));
    }
    {
        // A second failure is final, even when it names a region again.
        ScriptedS3 s3({xmlReply(wrongRegion, 400), xmlReply(wrongRegion, 400), xmlReply(missingObject, 404)});
        // A third attempt would meet the 404 and succeed, so getting an error at all already shows
        // that the retrying stopped.
        EXPECT_TRUE(validationError(profileFor(s3.server().baseUrl(), "bucket-one")).fieldError("endpoint")->contains("expecting 'eu-west-2'"));
        EXPECT_EQ(s3.requests().size(), 2);
    }
}

TEST(ProfileServiceValidation, AServerThatDoesNotAnswerInFiveSecondsTimesOut)
{
    test::LoopbackServer slow([](const test::LoopbackServer::Request&) {
        // This reply would count as success if it were waited for, so the error can only come from
        // the time limit.
        auto reply = xmlReply(errorBody("NoSuchKey", "The specified key does not exist."), 404);
        // Longer than both the 5 s limit and the 7.5 s upper bound below, so a validation that
        // waited for the reply could not pass.
        reply.delayMs = 8000;
        return reply;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(validationError(profileFor(slow.baseUrl(), "bucket-one")).fieldError("endpoint"), "Requested timed out after 5s");
    // Slightly under 5000 ms, to allow for a timer that fires a little early.
    EXPECT_GE(elapsed.elapsed(), 4900);
    EXPECT_LT(elapsed.elapsed(), 7500);
}

TEST(ProfileServiceValidation, AnEndpointOnTheIPv6Loopback)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    test::ActivationIPv6Relay relay(quint16(peer.port));
    // An IPv6 address needs brackets inside a URL, to set its colons apart from the one before the
    // port.
    StorageProfile entered = profileFor(QStringLiteral("http://[::1]:%1").arg(relay.port()), bucket);
    {
        // The relay itself reaches the test server over IPv6.
        QNetworkAccessManager network;
        // Trying the relay alone first means that a later failure points to the validation and not
        // to the relay.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(entered.endpoint + "/" + bucket))));
        test::waitUntil([&] { return reply->isFinished(); });
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_EQ(relay.connections(), 1);
    }
    const StorageProfile profile = test::run(ProfileService::validateProfileCredentials(entered));
    EXPECT_EQ(profile.host, "::1"); // names the per-profile stores: no brackets
    EXPECT_EQ(profile.port, relay.port());
    // The direct request above accounted for one connection, so a second one must come from the
    // validation. More are allowed, since the client may open several.
    EXPECT_GE(relay.connections(), 2);
}

// S3 servers list versions of any bucket: only the bucket's versioning status tells whether a
// deleted object is kept.
TEST(ProfileServiceValidation, VersioningSupportFollowsTheBucketsVersioningStatus)
{
    const S3Peer peer = S3Peer::get();
    const QString never = peer.freshBucket();
    const QString enabled = peer.freshBucket(true);
    const QString suspended = peer.freshBucket(true);
    // Suspending stops new versions but keeps the existing ones, and the table below expects this
    // state to count as supported.
    peer.setVersioning(suspended, "Suspended");
    const std::vector<std::pair<QString, bool>> buckets = {{never, false}, {enabled, true}, {suspended, true}};
    for (const auto& [bucket, supported] : buckets) {
        SCOPED_TRACE(bucket.toStdString());
        StorageProfile profile = profileFor(peer.endpoint, bucket);
        EXPECT_EQ(test::run(ProfileService::supportsVersioning(normalizeProfileEndpoint(profile))), supported);
    }
    // Not normalised: no client can be made, which is a failure like any other.
    EXPECT_FALSE(test::run(ProfileService::supportsVersioning(profileFor(peer.endpoint, enabled))));
}

// One scripted exchange: the replies are served in order, and requests lists the queries that must
// have been sent, no more and no fewer.
struct VersioningStandIn {
    const char* what;
    QList<test::LoopbackServer::Response> replies;
    bool supported;
    QStringList requests; // the query of each request sent
    const char* logged;   // the logged failure, if any
};

// Only a server that does not implement the status is asked for a version listing instead.
TEST(ProfileServiceValidation, VersioningSupportFallsBackToAListingOnlyWhereTheStatusIsNotImplemented)
{
    const auto notImplemented = xmlReply(errorBody("NotImplemented", "A header you provided implies functionality "
                                                                     "that is not implemented"), 501);
    const auto listing = xmlReply("<ListVersionsResult><IsTruncated>false</IsTruncated></ListVersionsResult>");
    // Written in decoded form, because the queries are percent-decoded before they are compared.
    const QStringList fallback = {"versioning", "prefix=.tessary_bucket_versioning_test&delimiter=/&versions=&max-keys=1000"
                                                "&encoding-type=url"};
    // A refused status (403) and a bucket that never had versioning both end after one request:
    // the fallback is for 501 and 405 only. When the listing fails as well, the result is false
    // and the failure is logged, not thrown.
    const std::vector<VersioningStandIn> cases = {
        {"status not implemented, listing answered", {notImplemented, listing}, true, fallback, nullptr},
        {"method not allowed, listing answered", {xmlReply("", 405), listing}, true, fallback, nullptr},
        {"status not implemented, listing refused", {notImplemented, xmlReply(errorBody("NotImplemented", "No versions"), 501)},
         false, fallback, "INFO Versioning support check results: SorviError: No versions"},
        {"status refused", {xmlReply(errorBody("AccessDenied", "Access Denied"), 403)}, false, {"versioning"},
         "INFO Versioning support check results: SorviError: Access Denied"},
        {"never enabled", {xmlReply("<VersioningConfiguration/>")}, false, {"versioning"}, nullptr},
    };
    for (const VersioningStandIn& standIn : cases) {
        SCOPED_TRACE(standIn.what);
        ScriptedS3 s3(standIn.replies);
        LogCapture log;
        StorageProfile profile = profileFor(s3.server().baseUrl(), "bucket-one");
        EXPECT_EQ(test::run(ProfileService::supportsVersioning(normalizeProfileEndpoint(profile))), standIn.supported);
        QStringList queries;
        // Keeps what follows the first '?' of the target, so the path with the bucket name does
        // not take part in the comparison.
        for (const auto& request : s3.requests())
            queries.append(QString::fromUtf8(QByteArray::fromPercentEncoding(request.target.mid(request.target.indexOf('?') + 1))));
        // Joined into plain strings so that a mismatch prints as readable text.
        EXPECT_EQ(queries.join(" | ").toStdString(), standIn.requests.join(" | ").toStdString());
        // A null entry only skips this check; it does not assert that the log is empty.
        if (standIn.logged) {
            EXPECT_TRUE(log.lines().contains(standIn.logged)) << log.lines().join('\n').toStdString();
        }
    }
}

TEST(ProfileServiceValidation, CorsSetUpForTheActiveProfileTellsTheOutcome)
{
    const S3Peer peer = S3Peer::get();
    AppSettings settings;
    ProfileSession session;
    setAppSettings(&settings);
    setProfileSession(&session);
    const auto cleanup = qScopeGuard([] { setAppSettings(nullptr); });
    QStringList snacks;
    // Feedback is shared by the whole process. With settings as the context object the connection
    // ends when settings is destroyed, so later tests do not call a lambda that refers to a list
    // that is gone.
    QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &settings,
                     [&](const QString& text) { snacks.append(text); });

    StorageProfile good = profileFor(peer.endpoint, peer.freshBucket());
    session.setActiveProfile(normalizeProfileEndpoint(good));
    test::run(ProfileService::setUpCorsForActiveProfile());

    ScriptedS3 refusing({xmlReply(errorBody("AccessDenied", "Access Denied"), 403)});
    StorageProfile refused = profileFor(refusing.server().baseUrl(), "bucket-one");
    session.setActiveProfile(normalizeProfileEndpoint(refused));
    // Returns normally although the server refuses: the failure is reported to the user as a snack
    // and not thrown.
    test::run(ProfileService::setUpCorsForActiveProfile());

    // Waits for both messages before comparing, so the check does not depend on their arriving
    // before the tasks end.
    test::waitUntil([&] { return snacks.size() == 2; });
    EXPECT_EQ(snacks, QStringList({"CORS set up successfully", "Failed: Access Denied"}));
}
