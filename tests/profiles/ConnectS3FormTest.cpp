/*
 * Tests the S3 connect form, first alone and then through a whole login against a test server. The
 * first two tests need no server: they check how typed text becomes a profile and which fields are
 * reported as missing. The others share a fixture that installs a system keyring under a random
 * service name, records log lines and navigations, and removes the active profile afterwards. They
 * follow a login from validation through the versioning test to activation and the move to "/",
 * and check what remains after a failure or a timeout.
 */
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/SecureStorage.h"
#include "profiles/ConnectS3Form.h"
#include "profiles/ProfileService.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "support/ShellActivationSteps.h"
#include "support/TestPeers.h"

#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

using namespace tessary;

// White space goes from the middle of a value as well as from its ends, so " AKIA ABC\tDEF "
// becomes "AKIAABCDEF". The two keys keep their case because they are case-sensitive, while bucket
// and endpoint are lowered.
TEST(ConnectS3Form, ProfileFromFormRemovesWhiteSpaceAndLowersOnlyBucketAndEndpoint)
{
    ProfileService service;
    // The two factories are left empty because neither building a profile nor validating calls
    // them. Only a test that submits the form needs real ones.
    ConnectS3Form form(service, nullptr, nullptr);
    form.setKeyId(" AKIA ABC\tDEF ");
    form.setApplicationKey("Sec ret/Key+ ");
    form.setBucketName(" My-Bucket ");
    form.setEndpoint("HTTPS://S3.EU-West-1.Example.COM ");
    const StorageProfile profile = form.buildProfileFromForm();
    EXPECT_EQ(profile.keyId, "AKIAABCDEF");
    EXPECT_EQ(profile.applicationKey, "Secret/Key+");
    EXPECT_EQ(profile.bucketName, "my-bucket");
    EXPECT_EQ(profile.endpoint, "https://s3.eu-west-1.example.com");
    EXPECT_EQ(profile.softDeleteEnabled, false);
    // Region and versioning support are optionals and stay unset, which is different from false:
    // nothing is known about them before the server has been asked.
    EXPECT_FALSE(profile.region);
    EXPECT_FALSE(profile.supportVersioning);
}

TEST(ConnectS3Form, ValidationNamesEveryEmptyFieldAndTheTerms)
{
    ProfileService service;
    ConnectS3Form form(service, nullptr, nullptr);
    // One field is filled so that the test also shows that errors are given per field and not for
    // the form as a whole.
    form.setKeyId("key");
    EXPECT_FALSE(form.validate());
    const QVariantMap errors = form.fieldErrors();
    EXPECT_FALSE(errors.contains("keyId"));
    for (const char* field : {"applicationKey", "bucketName", "endpoint"})
        EXPECT_EQ(errors.value(field), "This field cannot be empty") << field;
    EXPECT_EQ(errors.value("terms"), "This must be checked");

    form.setApplicationKey("secret");
    form.setBucketName("b");
    // Single letters are enough, since validation looks for empty fields and does not judge
    // whether an endpoint or bucket name is plausible.
    form.setEndpoint("e");
    form.setProperty("termsAccepted", true);
    EXPECT_TRUE(form.validate());
    // The errors of the first, failed validation must be gone after one that passes.
    EXPECT_TRUE(form.fieldErrors().isEmpty());
}

namespace {

// The connect flow against the S3 test server, with the keyring of the test session under a
// service name of its own, so test programs running at the same time never share an entry.
class ConnectS3FormPeerTest : public ::testing::Test {
protected:
    // The environment is a member and therefore already constructed here, so this keyring replaces
    // the one it installed. That has to happen before a test stores a profile.
    void SetUp() override
    {
        SecureStorage::setInstanceForTesting(&keyring); // in place of the environment's in-memory one
        test::run(settings.load());
        // The listener captures this fixture, so it must be removed before the fixture is
        // destroyed. Lines are kept as "logger: message", the form the tests search for.
        logListener = RootLogger::addListener([this](const LogRecord& record) {
            logs.append(record.loggerName + ": " + record.message);
        });
    }
    // Runs after a failed assertion too, so the profile does not stay behind in the system
    // keyring, where no later run would find it under its random service name.
    void TearDown() override
    {
        RootLogger::removeListener(logListener);
        test::run(removeActiveProfile(session));
    }

    // Fills in everything validation asks for, so a test that uses it gets past validation and its
    // outcome depends on the bucket and the server.
    void fill(ConnectS3Form& form, const QString& bucket)
    {
        form.setKeyId(peer.accessKey);
        form.setApplicationKey(peer.secretKey);
        form.setBucketName(bucket);
        form.setEndpoint(peer.endpoint);
        form.setProperty("termsAccepted", true);
    }

    // The order of these members matters: the references need the environment to exist first, and
    // the form's callbacks use the session, the navigations and the reporter. The form comes last,
    // so it is also destroyed first, before anything it refers to.
    test::S3Peer peer = test::S3Peer::get();
    KeychainSecureStorage keyring{QStringLiteral("Tessary-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    test::MemoryAppEnvironment env;
    AppSettings& settings = env.settings;
    ProfileSession& session = env.session;
    QStringList navigations;
    QStringList logs;
    int logListener = 0;
    ProfileService service;
    test::RecordingUsageReporter reporter;
    // The activation steps append each target to the navigations instead of moving a real shell,
    // so a test can read where the login ended.
    ConnectS3Form form{service,
                       [this] {
                           return std::make_unique<test::ShellActivationSteps>(
                               session, [this](const QString& to) { navigations.append(to); });
                       },
                       [this]() -> FeatureUsageReporter& { return reporter; }};
};

} // namespace

TEST_F(ConnectS3FormPeerTest, ConnectValidatesTestsVersioningActivatesAndLandsAtRoot)
{
    const QString bucket = peer.freshBucket(true);
    // The bucket is typed in upper case with a trailing space. The login only succeeds if the
    // cleaned name is what reaches the server, and the profile must then hold the original
    // lower-case name.
    fill(form, bucket.toUpper() + " ");
    test::run(form.submitS3Login());

    EXPECT_TRUE(form.fieldErrors().isEmpty()) << form.fieldErrors().value("endpoint").toString().toStdString();
    EXPECT_EQ(navigations, QStringList{"/"});
    ASSERT_TRUE(session.activeProfile());
    EXPECT_EQ(session.activeProfile()->bucketName, bucket);
    EXPECT_EQ(session.activeProfile()->supportVersioning, true);
    // Host and SSL use have no field of their own in the form; they are worked out from the
    // endpoint.
    EXPECT_EQ(session.activeProfile()->host, "127.0.0.1");
    EXPECT_EQ(session.activeProfile()->useSSL, false);
    EXPECT_TRUE(logs.contains("instance: Versioning support: true"));
    // Stored in the keyring as the active profile.
    const auto stored = test::run(readActiveCredentials());
    // The profile is read from the keyring and not from the session, so a login that only changed
    // the memory state would fail here.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bucketName, bucket);
    EXPECT_FALSE(Feedback::instance().progressShowing());
    EXPECT_FALSE(form.busy());
}

TEST_F(ConnectS3FormPeerTest, MissingBucketShowsTheS3ErrorUnderTheEndpointAndKeepsTheValues)
{
    fill(form, "no-such-bucket-here");
    test::run(form.submitS3Login());

    const QString message = form.fieldErrors().value("endpoint").toString();
    EXPECT_TRUE(message.contains("bucket does not exist")) << message.toStdString();
    EXPECT_TRUE(navigations.isEmpty());
    EXPECT_FALSE(session.activeProfile());
    EXPECT_EQ(form.bucketName(), "no-such-bucket-here");
    EXPECT_FALSE(Feedback::instance().progressShowing());

    // The message goes when its field changes and does not come back at the next check.
    form.setEndpoint(form.endpoint() + " ");
    // One added space counts as a change and clears the message, although building the profile
    // would strip it again.
    EXPECT_FALSE(form.fieldErrors().contains("endpoint"));
    // Validation only knows about empty fields and terms, so it must not bring back an error that
    // came from the server.
    form.validate();
    EXPECT_FALSE(form.fieldErrors().contains("endpoint"));

    // The next attempt starts without the old message.
    form.setBucketName(peer.freshBucket());
    test::run(form.submitS3Login());
    EXPECT_FALSE(form.fieldErrors().contains("endpoint"));
    // Exactly one entry is expected, since the failed first attempt added none.
    EXPECT_EQ(navigations, QStringList{"/"});
}

TEST_F(ConnectS3FormPeerTest, VersioningTestThatDoesNotAnswerInTimeLeavesTheFlagUnset)
{
    fill(form, peer.freshBucket());
    // With a limit of 0 ms the versioning test counts as timed out before the server can answer.
    form.setVersioningTimeLimitMs(0);
    test::run(form.submitS3Login());
    ASSERT_TRUE(session.activeProfile());
    // The flag stays unset instead of becoming false, because a timeout says nothing about the
    // bucket. The login itself still finishes, as the navigation below shows.
    EXPECT_FALSE(session.activeProfile()->supportVersioning);
    EXPECT_TRUE(logs.contains("warning: Failed to detect versioning support. Go to setting in order to set it manually. Timeout."));
    EXPECT_EQ(navigations, QStringList{"/"});
}

TEST_F(ConnectS3FormPeerTest, BucketPickerNeedsKeysAndEndpointThenListsBuckets)
{
    QSignalSpy loaded(&form, &ConnectS3Form::bucketsLoaded);
    // The picker is called with nothing filled in, then with the keys alone. Both calls must
    // return without emitting the signal.
    test::run(form.pickBucketFromEndpoint());
    form.setKeyId(peer.accessKey);
    form.setApplicationKey(peer.secretKey);
    test::run(form.pickBucketFromEndpoint());
    EXPECT_EQ(loaded.count(), 0); // no request without an endpoint

    const QString bucket = peer.freshBucket();
    form.setEndpoint(peer.endpoint);
    test::run(form.pickBucketFromEndpoint());
    ASSERT_EQ(loaded.count(), 1);
    // The list is searched for the new bucket and not compared as a whole, since the server also
    // holds buckets made by other tests.
    EXPECT_TRUE(loaded.at(0).at(0).toStringList().contains(bucket));
    EXPECT_FALSE(Feedback::instance().progressShowing());
}
