// Switching profiles from the profiles screen: validation against the S3 test server, activation
// that reloads the new profile's transfer queues into a real transfer manager, the "Switch
// anyway" of a failed validation, managed profiles without an account session, and removal.
#include "profiles/ProfilesScreen.h"
#include "storage/ProfileSession.h"

#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "platform/Logger.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "ProfilesFixture.h"
#include "storage/EndpointNormalization.h"
#include "storage/ProfileStore.h"
#include "storage/SecureValues.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include "support/Async.h"
#include "support/TestPeers.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

using namespace tessary;

namespace {

// What one switch's activation steps did; kept by the test, as the steps die with the switch.
struct StepsRecord {
    // One entry is added for each finished activation, so a switch that stopped at validation
    // leaves the list empty.
    QStringList activations; // per finished activation: the active bucket and the location
    // False while the queue loads run and true once both have finished. No caller awaits those
    // loads, so this flag is how a test learns that the queues are in place.
    bool loaded = false;
    int accountInits = 0;
};

// An activation over the test's settings and transfer manager: nothing else to stop or restart,
// and the queue loads are the manager's real ones.
class QueueReloadSteps : public ProfileActivationSteps {
public:
    // The session and the manager are held by reference and must outlive the steps. The record is
    // shared, so it can still be read after the steps are destroyed.
    QueueReloadSteps(ProfileSession& session, TransferManager& manager, std::shared_ptr<StepsRecord> record)
        : session_(session), manager_(manager), record_(std::move(record))
    {
    }

    ProfileSession& session() override { return session_; }
    void stopBackup() override {}
    QCoro::Task<> cancelSyncWatchers() override { co_return; }
    void clearEntryCache() override {}
    // Awaits the manager's real flush, so the caller resumes only when that flush has completed.
    QCoro::Task<> flushTransferSaves() override { co_await manager_.flushPendingSaves(); }
    void clearBrowserState() override {}
    QCoro::Task<> initAccountService() override
    {
        // Counts the call without creating an account, so a managed profile still finds nobody
        // signed in.
        ++record_->accountInits;
        co_return;
    }
    void startQueueLoads() override
    {
        record_->loaded = false;
        // The lambda captures nothing and takes its values as parameters, because a coroutine
        // keeps its parameters alive while captures would vanish with the temporary closure. The
        // copied record pointer lets the load finish after the steps are gone; the manager is only
        // referenced and must outlive the load.
        [](TransferManager& manager, std::shared_ptr<StepsRecord> record) -> QCoro::Task<> {
            co_await manager.loadTransfers();
            co_await manager.loadWaitingQueue();
            // Set after both awaits, so a test that sees true can inspect the transfer list and
            // the waiting queue.
            record->loaded = true;
        }(manager_, record_);
    }
    void scheduleBackupOnResume() override {}
    QCoro::Task<> startSyncWatchers() override { co_return; }
    void restartSyncForProfile() override {}
    void navigate(const QString& location) override
    {
        // The bucket is read from the session at this moment, so an entry such as "photos /" shows
        // that the session already held the new profile when navigation ran. An active profile
        // must exist by then, since it is dereferenced without a check.
        record_->activations.append(session_.activeProfile()->bucketName + u' ' + location);
    }

private:
    ProfileSession& session_;
    TransferManager& manager_;
    std::shared_ptr<StepsRecord> record_;
};

class ProfileSwitching : public test::ProfilesFixture {
protected:
    // Points the process-wide box store at this test's own temporary directory. A failed ASSERT
    // here makes the test framework skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ProfilesFixture::SetUp();
        ASSERT_TRUE(boxes.isValid());
        BoxStore::instance().closeAll();
        BoxStore::instance().init(boxes.path());
        setAppVersion(QStringLiteral("2.0.0"));
    }
    // The boxes are closed while their directory still exists: the fixture's members, and with
    // them the temporary directories, are destroyed only after TearDown.
    void TearDown() override
    {
        BoxStore::instance().closeAll();
        ProfilesFixture::TearDown();
    }

    // A profile of a fresh bucket on the S3 test server, as the connect screen saves it.
    static StorageProfile serverProfile()
    {
        // Each call asks for a fresh bucket, which lets the tests tell two server profiles apart
        // by bucketName alone.
        const test::S3Peer peer = test::S3Peer::get();
        StorageProfile profile = peer.profile(peer.freshBucket());
        normalizeProfileEndpoint(profile);
        return profile;
    }

    // Writes a small real file and wraps it as an upload into the "docs/" folder. Give each upload
    // its own name, as a repeated name would overwrite the earlier file.
    UploadTransfer queuedUpload(const QString& name)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content of " + name.toUtf8());
        // Closing flushes the buffered text, so the reference below is built from the complete
        // file.
        file.close();
        LocalFileRef ref(path, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        return UploadTransfer(ref, *ref.fingerprint, appVersion());
    }

    // Each switch's steps are recorded in `steps`; nobody is signed in.
    ProfilesScreenState screenState()
    {
        return ProfilesScreenState(
            session,
            [this] {
                // Appended before the steps are built, so steps.last() is the record of this very
                // switch. A switch that later fails validation has a record too, with no
                // activations in it.
                steps.append(std::make_shared<StepsRecord>());
                return std::make_unique<QueueReloadSteps>(session, manager, steps.last());
            },
            nullptr);
    }

    // Looks a profile up by bucket, so the tests don't depend on the order of the tiles. A missing
    // bucket is reported as a test failure and yields -1, which is not a valid index for the
    // caller's at().
    int indexOf(const ProfilesScreenState& state, const QString& bucket)
    {
        for (int i = 0; i < state.profiles().size(); ++i)
            if (state.profiles().at(i).bucketName == bucket)
                return i;
        ADD_FAILURE() << "no tile for " << bucket.toStdString();
        return -1;
    }

    QTemporaryDir boxes;
    QTemporaryDir files;
    AppDirectories directories;
    NotificationService notifications;
    DriveService drive;
    DownloadService downloads{session};
    UploadService uploads;
    // Declared after the services it is built from: members are constructed in this order and
    // destroyed in reverse, so the manager goes before they do.
    TransferManager manager{notifications, downloads, uploads, session};
    QList<std::shared_ptr<StepsRecord>> steps; // one per switch, in order
};

} // namespace

TEST_F(ProfileSwitching, SwitchingValidatesActivatesAndLoadsTheNewProfilesQueues)
{
    const StorageProfile first = serverProfile();
    const StorageProfile second = serverProfile();

    // The second profile left an upload waiting and one in its transfer list.
    test::run(saveAndActivateProfile(session, second));
    const UploadTransfer waiting = queuedUpload(QStringLiteral("waiting.txt"));
    const UploadTransfer listed = queuedUpload(QStringLiteral("listed.txt"));
    // One upload goes to the waiting queue and the other to the transfer list, keyed by its
    // fingerprint, so the reload of each can be checked separately.
    manager.enqueueUploads({waiting.fileUpload});
    manager.addTransfer(*listed.fileUpload.fingerprint, listed);
    // Both saves are awaited while the second profile is still active, so that the queues are
    // stored for it and not for the first one.
    test::run(manager.saveWaitingQueue());
    test::run(manager.saveTransfers());

    // The first profile is active with its own (empty) queues.
    test::run(saveAndActivateProfile(session, first));
    test::run(manager.loadTransfers());
    test::run(manager.loadWaitingQueue());
    // With the queue empty here, the upload found after the switch can only have come from the
    // reload and not from leftovers in memory.
    ASSERT_TRUE(manager.waitingQueue().isEmpty());

    ProfilesScreenState state = screenState();
    test::run(state.switchToProfile(state.profiles().at(indexOf(state, second.bucketName))));

    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0]->activations, QStringList({second.bucketName + " /"}));
    // The switch starts the queue loads without awaiting them, so it may return before they are
    // done.
    test::waitUntil([&] { return steps[0]->loaded; });
    ASSERT_EQ(manager.waitingQueue().size(), 1);
    EXPECT_EQ(manager.waitingQueue().at(0).fileUpload.fingerprint, waiting.fileUpload.fingerprint);
    EXPECT_TRUE(manager.transfers().contains(*listed.fileUpload.fingerprint));
    EXPECT_EQ(test::run(readActiveCredentials())->bucketName, second.bucketName);
    // The tile of the new active profile is the highlighted one.
    const QVariantList tiles = state.tiles();
    // Tiles and profiles share one order, so tile i is compared with profile i. The check also
    // covers the tiles that must not be highlighted.
    for (int i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i].toMap().value("active").toBool(), state.profiles().at(i).bucketName == second.bucketName);

    // Tapping the active profile validates and activates it again, reloading its queues.
    test::run(state.switchToProfile(state.profiles().at(indexOf(state, second.bucketName))));
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[1]->activations, QStringList({second.bucketName + " /"}));
    // Waits on the second switch's own record, since the first one already says loaded. A count
    // that is still 1 afterwards shows that reloading replaces the queue instead of appending to
    // it.
    test::waitUntil([&] { return steps[1]->loaded; });
    EXPECT_EQ(manager.waitingQueue().size(), 1);
}

TEST_F(ProfileSwitching, FailedValidationActivatesOnlyThroughSwitchAnyway)
{
    test::run(saveAndActivateProfile(session, serverProfile()));
    StorageProfile gone = serverProfile();
    // Only the bucket name differs from a working server profile, so validation fails on the
    // bucket alone. The current time in milliseconds keeps the name from repeating between runs.
    gone.bucketName = QStringLiteral("no-such-bucket-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // A known old value, so that a new stamp is recognisable as anything greater than 1.
    gone.lastUsed = 1;
    test::run(saveProfileToList(session, gone));

    // Created before the switch, because it records only what is shown while it is alive.
    test::FeedbackRecorder feedback;
    ProfilesScreenState state = screenState();
    test::run(state.switchToProfile(state.profiles().at(indexOf(state, gone.bucketName))));

    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps[0]->activations.isEmpty());
    EXPECT_NE(session.activeProfile()->bucketName, gone.bucketName);
    ASSERT_EQ(feedback.shown.size(), 1);
    EXPECT_EQ(feedback.shown[0].text, "Login has failed.");
    EXPECT_EQ(feedback.shown[0].actionLabel, "Switch anyway");

    // Acts as a tap on the snack's button. The activation lands in steps[0], so it runs on the
    // steps of the failed attempt and not on a new set.
    Feedback::instance().triggerSnackAction(feedback.shown[0].actionId);
    test::waitUntil([&] { return !steps[0]->activations.isEmpty(); });
    EXPECT_EQ(steps[0]->activations, QStringList({gone.bucketName + " /"}));
    // Activated as stored: only lastUsed is stamped anew.
    StorageProfile stored = *test::run(readActiveCredentials());
    EXPECT_GT(stored.lastUsed.value_or(0), 1);
    // Putting the old stamp back lets one comparison cover all the other fields.
    stored.lastUsed = gone.lastUsed;
    EXPECT_EQ(stored, gone);
}

TEST_F(ProfileSwitching, ManagedProfilesWithoutAnAccountSessionDoNotSwitch)
{
    const QString firstUser = QStringLiteral("4f1c2a9e-0000-4000-8000-000000000001");
    const QString secondUser = QStringLiteral("4f1c2a9e-0000-4000-8000-000000000002");
    QStringList logged;
    // Each line is level, logger name and message, as in "WARNING instance ...", the form the
    // expectations below are written in.
    const int listener = RootLogger::addListener([&](const LogRecord& record) {
        logged.append(record.level.name + u' ' + record.loggerName + u' ' + record.message);
    });
    const StorageProfile active = serverProfile();
    test::run(saveAndActivateProfile(session, active));
    // Never fetched: its key pair is empty.
    test::run(saveProfileToList(session, managedProfile(firstUser, QString())));
    // Stored credentials the server refuses (a bucket that does not exist), of another account
    // than the active profile's.
    StorageProfile refused = serverProfile();
    refused.bucketName = QStringLiteral("no-such-bucket-m-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    refused.managedUserId = secondUser;
    test::run(saveProfileToList(session, refused));

    test::FeedbackRecorder feedback;
    ProfilesScreenState state = screenState();
    test::run(state.switchToProfile(state.profiles().at(indexOf(state, "managed-" + firstUser))));
    test::run(state.switchToProfile(state.profiles().at(indexOf(state, refused.bucketName))));
    test::waitUntil([&] { return !feedback.shown.isEmpty(); });
    // Removed before the first ASSERT, which may leave the test early: the listener refers to the
    // local list and must not outlive it.
    RootLogger::removeListener(listener);

    // Exactly one text after two switches: the profile without keys is reported to the user, while
    // the refetch for another user shows up only in the log.
    EXPECT_EQ(feedback.texts(), QStringList({"Invalid session, please delete selected profile and login again"}));
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0]->accountInits, 1);
    EXPECT_TRUE(steps[0]->activations.isEmpty());
    EXPECT_TRUE(steps[1]->activations.isEmpty());
    // Session and keyring must agree, so neither switch changed just one of them.
    EXPECT_EQ(session.activeProfile(), test::run(readActiveCredentials()));
    EXPECT_EQ(session.activeProfile()->bucketName, active.bucketName);
    EXPECT_TRUE(logged.contains(
        "WARNING instance Invalid session, please delete selected profile and login again. UID: null PID: " + firstUser));
    EXPECT_TRUE(logged.contains("WARNING instance Requested refetch for a different user than currently logged in. "
                                "Requested UID: " + secondUser + " Current UID: null"));
    // The filter matches substrings, so this rules out the ordinary login failure at any log
    // level.
    EXPECT_TRUE(logged.filter("Login has failed").isEmpty());
}

TEST_F(ProfileSwitching, RemovingAProfileDropsItsTileAndAFailedRemovalKeepsIt)
{
    test::run(saveAndActivateProfile(session, ownKeyProfile(QStringLiteral("kept"), 1)));
    test::run(saveProfileToList(session, ownKeyProfile(QStringLiteral("dropped"), 2)));
    ProfilesScreenState state = screenState();
    QList<bool> finished;
    QObject::connect(&state, &ProfilesScreenState::removeFinished, [&](bool removed) { finished.append(removed); });

    // Turned on only now, as the saves above need a working keyring.
    keyring.setFailing(true);
    state.remove(indexOf(state, "dropped"));
    test::waitUntil([&] { return finished.size() == 1; });
    EXPECT_FALSE(finished[0]);
    EXPECT_EQ(state.profiles().size(), 2);

    keyring.setFailing(false);
    // The index is looked up again instead of being reused, since it is only valid for the current
    // list.
    state.remove(indexOf(state, "dropped"));
    test::waitUntil([&] { return finished.size() == 2; });
    EXPECT_TRUE(finished[1]);
    ASSERT_EQ(state.profiles().size(), 1);
    EXPECT_EQ(state.profiles().at(0).bucketName, "kept");
    // Reads the stored list too, so a removal that only changed the screen's own list would not
    // pass.
    EXPECT_EQ(profileListFromJsonText(*test::run(readSecureValue(secureKeys::profiles))).profiles.size(), 1);
}
