// The cross-isolate lock and the background isolate, on two threads of this process: the test
// thread plays the UI isolate, a BackgroundIsolate the background one, and a test host stands on
// the background channel.
#include "backup/BackgroundBackupService.h"
#include "backup/BackupBoxes.h"
#include "backup/HiveUploadedAssets.h"
#include "core/CrashReporter.h"
#include "backup/background_service/BackgroundIsolate.h"
#include "backup/background_service/IsolateNameRegistry.h"
#include "platform/BoxStore.h"
#include "platform/MethodChannelBridge.h"
#include "platform/Platform.h"
#include "storage/ProfileBox.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/PlaceholderProfile.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

using namespace std::chrono_literals;

void idleEntry() {}

// The next message of the port within `limit`, waited for on the test thread's loop.
std::optional<QVariant> nextWithin(ReceivePort& port, std::chrono::milliseconds limit)
{
    SystemQuietTimer timer;
    return run(port.next(limit, timer));
}

// A second isolate with a BackgroundBackupService of its own, made, used and destroyed on its
// thread.
class OtherIsolate {
public:
    OtherIsolate()
    {
        thread_.start(IsolateEntryPoints::callbackHandle(&idleEntry));
        thread_.post([this] { service_ = std::make_unique<BackgroundBackupService>(QString(), std::nullopt); });
    }
    ~OtherIsolate() { end(); }

    // Asks for the lock there; the answer goes to `answers`.
    void acquire(SendPort answers)
    {
        thread_.post([this, answers] {
            startReported(QStringLiteral("acquire"),
                          [](BackgroundBackupService& service, SendPort answers) -> QCoro::Task<> {
                              const bool acquired = co_await service.acquireLock();
                              answers.send(acquired);
                          }(*service_, answers));
        });
    }
    void release()
    {
        thread_.post([this] { service_->releaseLock(); });
    }
    // The isolate ends without releasing anything, as one that dies.
    void end()
    {
        thread_.post([this] { service_.reset(); });
        thread_.stop();
    }

private:
    BackgroundIsolate thread_{QStringLiteral("other isolate")};
    std::unique_ptr<BackgroundBackupService> service_;
};

class CrossIsolateLock : public ::testing::Test {
protected:
    void SetUp() override { Platform::overrideForTesting(PlatformKind::Android); }
    void TearDown() override
    {
        ui.releaseLock();
        IsolateNameRegistry::removePortNameMapping(BackgroundBackupService::lockName);
        Platform::resetOverride();
    }

    BackgroundBackupService ui{QString(), std::nullopt};
    ReceivePort answers;
};

TEST_F(CrossIsolateLock, ASecondAcquireOnTheHolderAnswersTrueWithAWarning)
{
    ASSERT_TRUE(run(ui.acquireLock()));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(run(ui.acquireLock()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: [acquireLock] called more than once\n");
    EXPECT_TRUE(ui.holdsLock());
}

TEST_F(CrossIsolateLock, AWaiterGetsTheLockOnceTheHolderReleasesIt)
{
    ASSERT_TRUE(run(ui.acquireLock()));
    OtherIsolate other;
    other.acquire(answers.sendPort());
    // It waits while the holder keeps answering "still held", across several windows.
    EXPECT_FALSE(nextWithin(answers, 7s).has_value());

    ui.releaseLock();
    const std::optional<QVariant> answer = nextWithin(answers, 2s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->toBool());
    EXPECT_FALSE(ui.holdsLock());

    // And back: the UI isolate waits for the other one in turn.
    auto waiting = [](BackgroundBackupService& ui) -> QCoro::Task<bool> { co_return co_await ui.acquireLock(); }(ui);
    other.release();
    EXPECT_TRUE(run(std::move(waiting)));
}

TEST_F(CrossIsolateLock, AHolderWhoseIsolateEndedLosesTheNameAfterOneWindow)
{
    OtherIsolate other;
    other.acquire(answers.sendPort());
    ASSERT_EQ(nextWithin(answers, 5s), QVariant(true));
    other.end();

    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(run(ui.acquireLock()));
    EXPECT_GE(waited.elapsed(), 2850); // a window, less the 5 % by which a coarse timer may fire early
    EXPECT_EQ(IsolateNameRegistry::lookupPortByName(BackgroundBackupService::lockName).has_value(), true);
}

TEST_F(CrossIsolateLock, ReleasingDuringAWaitEndsItWithFalse)
{
    OtherIsolate other;
    other.acquire(answers.sendPort());
    ASSERT_EQ(nextWithin(answers, 5s), QVariant(true));

    auto waiting = [](BackgroundBackupService& ui) -> QCoro::Task<bool> { co_return co_await ui.acquireLock(); }(ui);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(nextWithin(answers, 500ms).has_value()); // the wait is under way
    ui.releaseLock();
    EXPECT_FALSE(run(std::move(waiting)));
    EXPECT_LT(waited.elapsed(), 3000); // at once, not at the end of a window
    // The holder keeps the lock.
    EXPECT_TRUE(IsolateNameRegistry::lookupPortByName(BackgroundBackupService::lockName).has_value());
    other.release();
}

// The test host on the background channel, answering as told and recording every call (which
// arrive on the isolate's thread).
class BackgroundHost {
public:
    BackgroundHost()
    {
        MethodChannelBridge::instance().attachHost(BackgroundBackupService::backgroundChannelName,
                                                   [this](QString method, QVariant) -> QCoro::Task<QVariant> {
                                                       const QMutexLocker lock(&mutex_);
                                                       calls_.append(method);
                                                       co_return answers_.value(method);
                                                   });
    }
    ~BackgroundHost() { MethodChannelBridge::instance().detachHost(BackgroundBackupService::backgroundChannelName); }

    QStringList calls() const
    {
        const QMutexLocker lock(&mutex_);
        return calls_;
    }
    // A call of the host into the background isolate.
    static bool call(const QString& method)
    {
        return run(MethodChannelBridge::instance().callApp(BackgroundBackupService::backgroundChannelName, method, {}))
            .toBool();
    }

private:
    mutable QMutex mutex_;
    QStringList calls_;
    const QHash<QString, QVariant> answers_{{QStringLiteral("clearErrorNotifications"), true},
                                            {QStringLiteral("hasContentChanged"), false}};
};

// The background isolate started by the host at the entry point's handle, over the same box
// folder as the UI thread's store, with the profile "home" active in its own graph.
class BackgroundIsolateRun : public CrossIsolateLock {
protected:
    void SetUp() override
    {
        CrossIsolateLock::SetUp();
        ASSERT_TRUE(folder.isValid());
        BoxStore::instance().init(folder.path());
        if (!BoxStore::instance().isAdapterRegistered(HiveUploadedAssets::typeId))
            BoxStore::instance().registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId,
                                                                     std::make_unique<HiveUploadedAssetsAdapter>());
        environment.session.setActiveProfile(home);
        // The UI thread's own boxes, which no background call may close.
        openProfileBox(backupBoxes::infoBox, home);
        BoxStore::instance().openBox(QStringLiteral("transferQueueBox"));
        entryHandle = BackgroundBackupService::backgroundEntryHandle(
            {.boxDirectory = folder.path(), .loadProfiles = [profile = home](ProfileSession& session) -> QCoro::Task<> {
                 session.setActiveProfile(profile);
                 co_return;
             }});
        startIsolate();
    }
    void TearDown() override
    {
        isolate.reset();
        BoxStore::instance().closeAll();
        CrossIsolateLock::TearDown();
    }

    void startIsolate()
    {
        isolate.reset();
        const qsizetype announced = host.calls().count(QStringLiteral("initialized"));
        isolate = std::make_unique<BackgroundIsolate>(QStringLiteral("background isolate"));
        ASSERT_TRUE(isolate->start(entryHandle));
        test::waitUntil([&] { return host.calls().count(QStringLiteral("initialized")) > announced; });
    }

    // What a call printed and answered; afterwards the lock is free and the UI's boxes open.
    std::pair<bool, std::string> callPrinting(const QString& method)
    {
        testing::internal::CaptureStdout();
        const bool answer = BackgroundHost::call(method);
        std::pair<bool, std::string> result{answer, testing::internal::GetCapturedStdout()};
        EXPECT_TRUE(BoxStore::instance().isBoxOpen(profileBoxName(backupBoxes::infoBox, home)));
        EXPECT_TRUE(BoxStore::instance().isBoxOpen(QStringLiteral("transferQueueBox")));
        return result;
    }
    std::optional<QVariant> failedSince() { return profileBox(backupBoxes::infoBox, home).get(backupBoxes::failedSinceKey); }

    QTemporaryDir folder;
    qint64 entryHandle = 0;
    test::MemoryAppEnvironment environment;
    StorageProfile home = test::placeholderProfile(QStringLiteral("home"));
    BackgroundHost host;
    std::unique_ptr<BackgroundIsolate> isolate;
};

TEST_F(BackgroundIsolateRun, EachCallEndsWithItsBoxesClosedAndTheLockFree)
{
    struct Case {
        const char* name;
        const char* method;
        bool stopFirst;
        bool failureStored;
        bool expected;
        const char* printed;
    };
    const Case cases[] = {
        {"an unfinished pass fails the run", "backgroundProcessing", false, false, false,
         "Implement asset canidates, check front-end backup functions e.g. startBackupProcess / getBackupInfo"},
        {"after systemStop the first failure answers false", "onAssetsChanged", true, false, false, ""},
        {"with a failure stored it answers true", "backgroundProcessing", true, true, true, ""},
        {"an unknown method", "reticulate", false, false, false, "Unknown method reticulate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startIsolate(); // a fresh isolate: no stop flag
        profileBox(backupBoxes::infoBox, home).remove(backupBoxes::failedSinceKey);
        if (c.failureStored)
            profileBox(backupBoxes::infoBox, home).put(backupBoxes::failedSinceKey, QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        if (c.stopFirst) {
            EXPECT_TRUE(BackgroundHost::call(QStringLiteral("systemStop")));
        }

        const auto [answer, printed] = callPrinting(QString::fromLatin1(c.method));
        EXPECT_EQ(answer, c.expected);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_FALSE(IsolateNameRegistry::lookupPortByName(BackgroundBackupService::lockName));
        // The first failure since the last success is recorded; a stored one stays.
        if (c.stopFirst) {
            EXPECT_TRUE(failedSince());
        }
        if (c.failureStored) {
            EXPECT_EQ(failedSince(), QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4))));
        }
    }
    EXPECT_TRUE(host.calls().contains(QStringLiteral("clearErrorNotifications")));
    EXPECT_TRUE(host.calls().contains(QStringLiteral("hasContentChanged")));
}

TEST_F(BackgroundIsolateRun, ACallWaitsWhileTheUiHoldsTheLockAndOnIosGivesUp)
{
    ASSERT_TRUE(run(ui.acquireLock()));
    Platform::overrideForTesting(PlatformKind::IOS);
    QElapsedTimer waited;
    waited.start();
    const auto [answer, printed] = callPrinting(QStringLiteral("backgroundProcessing"));
    EXPECT_FALSE(answer);
    EXPECT_GE(waited.elapsed(), 4750); // the limit, less the 5 % by which a coarse timer may fire early
    EXPECT_NE(printed.find("[_callHandler] could not acquire lock, exiting"), std::string::npos) << printed;
    EXPECT_TRUE(ui.holdsLock());
    EXPECT_TRUE(IsolateNameRegistry::lookupPortByName(BackgroundBackupService::lockName));

    // Released by the UI, the next call gets the lock.
    ui.releaseLock();
    const auto [again, printedAgain] = callPrinting(QStringLiteral("backgroundProcessing"));
    EXPECT_EQ(printedAgain.find("could not acquire lock"), std::string::npos) << printedAgain;
}

} // namespace
