// Sign-out with a real transfer manager and offline store over files in a temporary folder, the
// test peers' keyring, and a managed account signed in through the sign-in form against stand-ins
// of the account and hosted storage services: nothing stays active, queued or secret, the stored
// queues and offline rows stay for the profile's return, and a managed profile keeps its
// encryption for the next sign-in.
#include "account/SignOut.h"

#include "account/AccountSessionStorage.h"
#include "storage/ManagedProfile.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "storage/SecureValues.h"
#include "support/Async.h"
#include "support/KeyText.h"
#include "support/LogCapture.h"
#include "support/PlaceholderProfile.h"
#include "support/SignOutScenario.h"
#include "transfers/OfflineFilesStoreDatabase.h"

#include <gtest/gtest.h>

using namespace tessary;
using test::SignOutScenario;

TEST(SignOut, EndsSignedOutWithTheStoredCopiesKept)
{
    const QString signOutCall = QStringLiteral("POST /account/sign-out");
    struct Case {
        const char* name;
        bool managed;
        bool serviceStopped;
    };
    for (const Case c : {Case{"an unmanaged profile", false, false}, Case{"a managed profile", true, false},
                         Case{"a managed profile while the account service is down", true, true}}) {
        SCOPED_TRACE(c.name);
        SignOutScenario s;
        const StorageProfile kept = test::placeholderProfile(QStringLiteral("kept"));
        test::run(saveProfileToList(s.session, kept));
        StorageProfile profile = s.account->peer.profile(s.account->bucket);
        if (c.managed) {
            s.account->signIn();
            profile = *s.session.activeProfile();
        }
        profile.encryptionKey = SharedSecret(SecretBytes::fromUtf8(SignOutScenario::masterKey));
        test::run(saveAndActivateProfile(s.session, profile));
        s.fillQueuesAndOfflineFiles();
        s.preferences.setValue(QStringLiteral("masterEncryptionKey"), SignOutScenario::masterKey);
        s.session.setMasterEncryptionKey(SharedSecret(SecretBytes::fromUtf8(SignOutScenario::masterKey)));
        const StorageProfile active = *s.session.activeProfile();
        if (c.serviceStopped)
            s.account->service.reset();
        const QStringList callsBefore = s.account->service ? s.account->service->calls() : QStringList();
        s.navigated.clear();
        test::LogCapture log;

        s.signOut();

        EXPECT_EQ(s.navigated, QStringList{QStringLiteral("/loginS3")});
        EXPECT_FALSE(s.session.activeProfile());
        EXPECT_FALSE(test::run(readActiveCredentials()));
        EXPECT_FALSE(s.session.masterEncryptionKey());
        EXPECT_FALSE(s.preferences.value(QStringLiteral("masterEncryptionKey")));
        EXPECT_FALSE(s.account->client.currentSession());
        // In memory only: the stored queues and the offline rows wait for the profile's return.
        EXPECT_TRUE(s.manager->transfers().isEmpty());
        EXPECT_TRUE(s.manager->waitingQueue().isEmpty());
        EXPECT_TRUE(s.offline->offlineIds().isEmpty());
        const auto transfers = s.stored(active, QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey"));
        const auto waiting = s.stored(active, QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey"));
        EXPECT_TRUE(transfers && transfers->contains(QStringLiteral("a.txt")));
        EXPECT_TRUE(waiting && waiting->contains(QStringLiteral("w.txt")));
        EXPECT_EQ(s.offline->openOfflineDatabase(active).allIds(), QStringList{QStringLiteral("docs/kept.txt")});
        // Nothing saved later empties them.
        const UploadTransfer late = s.queuedUpload(QStringLiteral("late.txt"));
        s.manager->addTransfer(*late.fileUpload.fingerprint, late);
        s.manager->clearWaitingQueue();
        EXPECT_THROW(test::waitUntil([] { return false; }, TransferManager::transfersSaveDelay * 2), std::runtime_error);
        EXPECT_EQ(s.stored(active, QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey")), transfers);
        EXPECT_EQ(s.stored(active, QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey")), waiting);

        // No S3 secret of the profile is left in the keyring; the other profile stays listed.
        const QString profilesText = test::run(readSecureValue(QStringLiteral("profiles"))).value_or(QString());
        EXPECT_FALSE(profilesText.contains(s.account->s3Secret()));
        const QList<StorageProfile> left = s.session.profiles().value_or(QList<StorageProfile>());
        EXPECT_TRUE(std::any_of(left.cbegin(), left.cend(), [&](const StorageProfile& p) { return p.bucketName == kept.bucketName; }));

        if (!c.managed) {
            EXPECT_EQ(s.account->service->calls(), callsBefore); // no account request
            EXPECT_EQ(left.size(), 1);
            continue;
        }
        // The managed profile stays listed without its key pair and with its encryption.
        const std::optional<StorageProfile> listed = storedManagedProfile(s.session, test::SignedInAccount::userId);
        ASSERT_TRUE(listed);
        EXPECT_TRUE(listed->keyId.isEmpty());
        EXPECT_TRUE(listed->applicationKey.isEmpty());
        EXPECT_EQ(listed->bucketName, active.bucketName);
        if (c.serviceStopped) {
            // The account service could not be told: logged as the failed request it is, not
            // reported as a crash.
            const QString failed = QStringLiteral("SEVERE Log-out request has failed. Error: ");
            test::waitUntil([&] { return !log.lines().filter(failed).isEmpty(); });
            EXPECT_EQ(log.lines().filter(failed).size(), 1);
            EXPECT_TRUE(log.lines().filter(QStringLiteral("The account sign-out failed")).isEmpty())
                << log.lines().join(u'\n').toStdString();
            EXPECT_FALSE(test::run(readSecureValue(AccountSessionStorage::sessionKey)));
            continue;
        }
        test::waitUntil([&] { return s.account->service->calls().contains(signOutCall); });
        EXPECT_FALSE(test::run(readSecureValue(AccountSessionStorage::sessionKey)));

        // Signing in again fetches the credentials onto the kept profile.
        s.navigated.clear();
        s.account->signIn();
        const StorageProfile back = *s.session.activeProfile();
        EXPECT_EQ(back.keyId, s.account->peer.accessKey);
        EXPECT_EQ(back.applicationKey, s.account->s3Secret());
        EXPECT_EQ(back.bucketName, active.bucketName);
        ASSERT_TRUE(back.encryptionKey);
        EXPECT_EQ(test::keyText(back.encryptionKey), SignOutScenario::masterKey);
        EXPECT_EQ(s.navigated, QStringList{QStringLiteral("/")});
    }
}

TEST(SignOut, AProfileOnlyInTheOlderPreferencesIsSignedOutToo)
{
    SignOutScenario s;
    const StorageProfile legacy = test::placeholderProfile(QStringLiteral("legacy"));
    s.preferences.setValue(QStringLiteral("s3Credentials"), profileToJsonText(legacy));
    s.preferences.setValue(QStringLiteral("masterEncryptionKey"), QStringLiteral("c2VjcmV0"));
    test::run(loadStoredProfiles(s.session));
    ASSERT_TRUE(s.session.activeProfile());

    s.signOut();

    EXPECT_FALSE(s.session.activeProfile());
    EXPECT_FALSE(legacyCredentials());
    EXPECT_FALSE(legacyMasterKey());
    EXPECT_FALSE(s.session.masterEncryptionKey());
    EXPECT_EQ(s.navigated, QStringList{QStringLiteral("/loginS3")});
}
