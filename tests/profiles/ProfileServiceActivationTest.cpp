// The activation sequence: the order of its steps, what each step finds done before it (the
// profile saved in secure storage, its derived key), and where a failing step stops it.
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "storage/ProfileSession.h"

#include "browser/listing/EntryCache.h"
#include "core/AppSettings.h"
#include "crypto/KeyMaterial.h"
#include "platform/Platform.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/KeyText.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tessary;

namespace {

// The steps of an activation, each recorded with what it finds; the entry cache is a real one.
class RecordingSteps : public ProfileActivationSteps {
public:
    explicit RecordingSteps(ProfileSession& session) : session_(session) {}

    ProfileSession& session() override { return session_; }
    void stopBackup() override { record("stopBackup"); }
    // With nothing to await, the co_return is what makes this body a coroutine, as the
    // QCoro::Task<> return type requires.
    QCoro::Task<> cancelSyncWatchers() override
    {
        record("cancelSyncWatchers");
        co_return;
    }
    // Unlike the other steps this one has a real effect, so a test can check that the cache ends
    // up empty.
    void clearEntryCache() override
    {
        cache.clear();
        record("clearEntryCache");
    }
    void clearBrowserState() override { record("clearBrowserState"); }
    QCoro::Task<> flushTransferSaves() override
    {
        record("flushTransferSaves");
        co_return;
    }
    QCoro::Task<> initAccountService() override
    {
        record("initAccountService");
        co_return;
    }
    void startQueueLoads() override { record("startQueueLoads"); }
    void scheduleBackupOnResume() override { record("scheduleBackupOnResume"); }
    QCoro::Task<> startSyncWatchers() override
    {
        // Recorded before the throw, so a failing start is still the last entry in steps. The
        // exception reaches whoever awaits the task.
        record("startSyncWatchers");
        if (failWatchers)
            throw std::runtime_error("watchers failed");
        co_return;
    }
    void restartSyncForProfile() override { record("restartSyncForProfile"); }
    void navigate(const QString& location) override { record("navigate " + location); }

    // Starts with one entry; an empty cache at the end then proves that it was cleared.
    EntryCache cache{{{QStringLiteral("x"), RemoteEntry{}}}};
    QStringList steps;
    // Per step: the bucket of the active profile then and whether it had its derived key.
    QStringList seen;
    // Set by a test before the activation to make startSyncWatchers throw.
    bool failWatchers = false;

private:
    // Adds one entry to each list, so both have the same length and the same index means the same
    // step. An entry in seen reads "startQueueLoads: new-bucket derived", or ends in "none" when
    // no profile is active.
    void record(const QString& step)
    {
        steps.append(step);
        const auto& active = session_.activeProfile();
        seen.append(step + ": " + (active ? active->bucketName + (active->hasDerivedKey() ? " derived" : "") : "none"));
    }

    // Not owned: the session must outlive the recorder, which reads the active profile from it at
    // each step.
    ProfileSession& session_;
};

class ProfileActivation : public ::testing::Test {
protected:
    // The platform override is global. Resetting it here, rather than at the end of a test body,
    // also covers a test that stops early.
    void TearDown() override { Platform::resetOverride(); }

    // Host, port, SSL and region are filled in, so the profile can be activated without being
    // validated first. It has no master key; a test that needs one adds it.
    static StorageProfile profileNamed(const QString& bucket)
    {
        StorageProfile profile;
        profile.bucketName = bucket;
        profile.keyId = QStringLiteral("AKIA") + bucket;
        profile.applicationKey = QStringLiteral("secret");
        profile.endpoint = QStringLiteral("s3.eu-west-1.example.com");
        profile.host = profile.endpoint;
        profile.port = 443;
        profile.useSSL = true;
        profile.region = QStringLiteral("eu-west-1");
        return profile;
    }

    // An in-memory keyring: test programs run side by side and would share the real one.
    test::MemoryAppEnvironment env;
    // These references point into env, so env has to stay declared above them: members are
    // initialised in the order of their declaration.
    MemorySecureStorage& keyring = env.keyring;
    AppSettings& settings = env.settings;
    ProfileSession& session = env.session;
};

} // namespace

TEST_F(ProfileActivation, DesktopOrderWithTheProfileSavedAndItsKeyDerivedBeforeTheReloads)
{
    // An earlier active profile makes the moment of the save visible: steps before it see
    // old-bucket, steps after it see new-bucket.
    test::run(saveAndActivateProfile(session, profileNamed("old-bucket")));
    StorageProfile next = profileNamed("new-bucket");
    next.encryptionKey = SecretBytes("c2EyvwF3IDZjr5B5f2Sg"); // no derived key yet
    RecordingSteps steps(session);
    test::run(ProfileService::activateProfile(steps, next));

    // The change between clearBrowserState and startQueueLoads shows that the save and the key
    // derivation both happen there. With no mobile override and no managed user, stopBackup and
    // initAccountService do not appear.
    EXPECT_EQ(steps.seen, QStringList({
        "cancelSyncWatchers: old-bucket",
        "flushTransferSaves: old-bucket",
        "clearEntryCache: old-bucket",
        "clearBrowserState: old-bucket",
        "startQueueLoads: new-bucket derived",
        "scheduleBackupOnResume: new-bucket derived",
        "startSyncWatchers: new-bucket derived",
        "restartSyncForProfile: new-bucket derived",
        "navigate /: new-bucket derived",
    }));
    EXPECT_TRUE(steps.cache.entries().isEmpty());
    // Saved in secure storage, with the key derived from the master key.
    const auto stored = test::run(readActiveCredentials());
    // Stops the test on an empty result, which the lines below would otherwise dereference.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bucketName, "new-bucket");
    // The expected key is derived again from the same master key, so this checks the stored bytes
    // and not merely that some key is present.
    EXPECT_EQ(stored->rcloneDerivedKey.bytes(), deriveRcloneKeyFromMasterKey(next.encryptionKey->bytes()));
}

TEST_F(ProfileActivation, MobileStopsTheBackupFirstAndAManagedProfileStartsTheAccountServiceBeforeTheSave)
{
    // Must come before the activation, whose stopBackup step is expected only under this override.
    Platform::overrideForTesting(PlatformKind::Android);
    test::run(saveAndActivateProfile(session, profileNamed("old-bucket")));
    StorageProfile managed = profileNamed("managed-bucket");
    managed.managedUserId = QStringLiteral("dXNlci0xMjM0"); // managed ids are Base64 texts
    RecordingSteps steps(session);
    test::run(ProfileService::activateProfile(steps, managed));

    // initAccountService still sees old-bucket, which places it ahead of the save of the managed
    // profile.
    EXPECT_EQ(steps.seen.mid(0, 6), QStringList({
        "stopBackup: old-bucket",
        "cancelSyncWatchers: old-bucket",
        "flushTransferSaves: old-bucket",
        "clearEntryCache: old-bucket",
        "clearBrowserState: old-bucket",
        "initAccountService: old-bucket",
    }));
    // Steps after the save are compared by name only; the active profile itself is checked once
    // below.
    EXPECT_EQ(steps.steps.mid(6), QStringList({"startQueueLoads", "scheduleBackupOnResume", "startSyncWatchers",
                                               "restartSyncForProfile", "navigate /"}));
    EXPECT_EQ(session.activeProfile()->bucketName, "managed-bucket");
}

TEST_F(ProfileActivation, AFailingStepEndsTheSequenceAndKeepsWhatWasDone)
{
    RecordingSteps steps(session);
    // startSyncWatchers comes after the save, so the failure hits an activation whose profile is
    // already stored.
    steps.failWatchers = true;
    EXPECT_THROW(test::run(ProfileService::activateProfile(steps, profileNamed("kept-bucket"))), std::runtime_error);
    EXPECT_EQ(steps.steps.last(), "startSyncWatchers");
    EXPECT_FALSE(steps.steps.contains("navigate /"));
    // Nothing is rolled back: the new profile stays stored although the sequence did not finish.
    EXPECT_EQ(test::run(readActiveCredentials())->bucketName, "kept-bucket");

    // A save refused by a locked keyring: the services stay stopped, nothing is reloaded.
    keyring.setFailing(true);
    // A new recorder, so that its steps hold nothing from the first activation.
    RecordingSteps locked(session);
    EXPECT_THROW(test::run(ProfileService::activateProfile(locked, profileNamed("other-bucket"))), SecureStorageError);
    // The list ends where the save would follow. Steps that ran before it are not undone.
    EXPECT_EQ(locked.steps, QStringList({"cancelSyncWatchers", "flushTransferSaves", "clearEntryCache", "clearBrowserState"}));
    // The refused save leaves the in-memory profile alone too, so the session does not get ahead
    // of the storage.
    EXPECT_EQ(session.activeProfile()->bucketName, "kept-bucket");
    keyring.setFailing(false);
}

TEST_F(ProfileActivation, EnsureDerivedKeyLeavesProfilesWithoutAMasterKeyOrWithTheirKeyAlone)
{
    // No master key, so there is nothing to derive from.
    test::run(saveAndActivateProfile(session, profileNamed("plain")));
    const auto before = test::run(readActiveCredentials());
    test::run(ProfileService::ensureDerivedKey(session));
    EXPECT_EQ(test::run(readActiveCredentials()), before); // not saved again (lastUsed unchanged)

    StorageProfile derived = profileNamed("derived");
    derived.encryptionKey = SecretBytes("a2V5");
    // Filler bytes rather than a key derived from the master key above: if ensureDerivedKey
    // derived it again, the comparison below would show other bytes.
    derived.rcloneDerivedKey = SecretBytes(QByteArray(80, 'k'));
    test::run(saveAndActivateProfile(session, derived));
    test::run(ProfileService::ensureDerivedKey(session));
    EXPECT_EQ(test::keyBytes(test::run(readActiveCredentials())->rcloneDerivedKey), QByteArray(80, 'k'));
}
