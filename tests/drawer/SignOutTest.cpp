// Sign-out with a real transfer manager over boxes in a temporary folder and an in-memory
// keyring: nothing stays active, nothing stays queued, and the pending queue saves reach the
// signed-out profile's own boxes before it goes.
#include "account/SignOut.h"
#include "storage/ProfileSession.h"

#include "browser/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/PlaceholderProfile.h"
#include "support/ShellActivationSteps.h"
#include "sync/SyncStateRecorder.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class SignOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(boxDir.isValid());
        BoxStore::instance().closeAll();
        BoxStore::instance().init(boxDir.path());
        setAppVersion(QStringLiteral("2.0.0"));
        manager = std::make_unique<TransferManager>(notifications, downloads, uploads, session);
    }
    void TearDown() override
    {
        manager.reset();
        BoxStore::instance().closeAll();
    }

    UploadTransfer queuedUpload(const QString& name)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        file.close();
        LocalFileRef ref(path, QStringLiteral("docs/"));
        return UploadTransfer(ref, *ref.fingerprint, appVersion());
    }

    // Queues an upload in the map and another in the waiting queue, both saves still pending.
    void queueWithPendingSaves()
    {
        const UploadTransfer inMap = queuedUpload(QStringLiteral("a.txt"));
        manager->addTransfer(*inMap.fileUpload.fingerprint, inMap);
        manager->enqueueUploads({queuedUpload(QStringLiteral("w.txt")).fileUpload});
    }

    std::optional<QString> stored(const StorageProfile& profile, const QString& box, const QString& key)
    {
        const auto value = BoxStore::instance().openBox(box + u'_' + profileStorageKey(profile)).get(key);
        return value ? std::optional(value->toString()) : std::nullopt;
    }

    void signOut()
    {
        test::ShellActivationSteps steps(session, [this](const QString& location) { navigated.append(location); });
        test::run(signOutToS3Login(steps, *manager));
    }

    void expectSignedOut(const StorageProfile& gone)
    {
        EXPECT_FALSE(session.activeProfile());
        EXPECT_FALSE(test::run(readActiveCredentials()));
        EXPECT_FALSE(legacyCredentials());
        for (const StorageProfile& left : session.profiles().value_or(QList<StorageProfile>()))
            EXPECT_NE(left.bucketName, gone.bucketName);
        EXPECT_TRUE(manager->transfers().isEmpty());
        EXPECT_TRUE(manager->waitingQueue().isEmpty());
        EXPECT_EQ(navigated, QStringList{QStringLiteral("/loginS3")});
    }

    QTemporaryDir boxDir;
    QTemporaryDir files;
    test::MemoryAppEnvironment env;
    MemoryPreferences& preferences = env.preferences;
    AppSettings& settings = env.settings;
    ProfileSession& session = env.session;
    AppDirectories directories;
    NotificationService notifications;
    DriveService drive;
    SyncStateRepository syncState{directories};
    DownloadService downloads{session};
    SyncStateRecorder syncRecorder{syncState};
    UploadService uploads{syncRecorder};
    std::unique_ptr<TransferManager> manager;
    QStringList navigated;
};

} // namespace

TEST_F(SignOutTest, LeavesNoActiveProfileAndNoQueueAndKeepsTheOtherProfiles)
{
    const StorageProfile kept = test::placeholderProfile(QStringLiteral("kept"));
    const StorageProfile active = test::placeholderProfile(QStringLiteral("active"));
    test::run(saveProfileToList(session, kept));
    test::run(saveAndActivateProfile(session, active));
    queueWithPendingSaves();

    signOut();

    expectSignedOut(active);
    ASSERT_EQ(session.profiles()->size(), 1);
    EXPECT_EQ(session.profiles()->first().bucketName, kept.bucketName);

    // The pending saves were written to the signed-out profile's boxes before it went, and no
    // later save empties them.
    const auto transfers = stored(active, QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey"));
    const auto waiting = stored(active, QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey"));
    ASSERT_TRUE(transfers && waiting);
    EXPECT_TRUE(transfers->contains(QStringLiteral("a.txt")));
    EXPECT_TRUE(waiting->contains(QStringLiteral("w.txt")));
    const UploadTransfer late = queuedUpload(QStringLiteral("late.txt"));
    manager->addTransfer(*late.fileUpload.fingerprint, late);
    manager->clearWaitingQueue();
    EXPECT_THROW(test::waitUntil([] { return false; }, TransferManager::transfersSaveDelay * 2), std::runtime_error);
    EXPECT_EQ(stored(active, QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey")), transfers);
    EXPECT_EQ(stored(active, QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey")), waiting);
}

TEST_F(SignOutTest, AProfileOnlyInTheOlderPreferencesIsSignedOutToo)
{
    const StorageProfile legacy = test::placeholderProfile(QStringLiteral("legacy"));
    preferences.setValue(QStringLiteral("s3Credentials"), profileToJsonText(legacy));
    preferences.setValue(QStringLiteral("masterEncryptionKey"), QStringLiteral("c2VjcmV0"));
    test::run(loadStoredProfiles(session));
    ASSERT_TRUE(session.activeProfile());

    signOut();

    expectSignedOut(legacy);
    EXPECT_FALSE(legacyMasterKey());
}
