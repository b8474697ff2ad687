/*
 * Runs uploads from the waiting queue to stored objects and checks the results in the manager's
 * map, the saved boxes, the log and the signals. Most tests queue files, call runUploads and then
 * look at the outcome; callbacks on the proxy's requests let them act in the middle of an upload,
 * to cancel, queue more files or switch the profile. Two tests let a child process upload and kill
 * it at a named moment, then load its boxes into a new manager here. The worker pool is also
 * tested by itself.
 */
#include "storage/ProfileSession.h"
#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "platform/BoxStore.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "storage/RemotePath.h"
#include "transfers/TransfersScreenActions.h"
#include "transfers/UploadRunner.h"
#include "transfers/UploadWorkerPool.h"

#include "support/Async.h"
#include "support/LoopbackServer.h"
#include "support/ShortIdleTimeout.h"
#include "support/UploadRunnerFixture.h"

#include "helper/UploadKillMoments.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QCoro/QCoroTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// Worker threads log too: the lines are taken under a lock.
struct LogCapture {
    std::mutex mutex;
    QStringList lines;
    // Registering comes last among the members: a worker may log as soon as the listener exists,
    // and by then the mutex and the list must be constructed.
    int id = RootLogger::addListener([this](const LogRecord& record) {
        const std::lock_guard lock(mutex);
        lines.append(record.level.name + QLatin1Char(' ') + record.message);
    });
    // The destructor body runs before the members are destroyed, so the listener is gone before
    // the list it writes to.
    ~LogCapture() { RootLogger::removeListener(id); }
};

// Matches the whole line, level prefix included, so the same text logged at another level does not
// count.
int countOf(const QStringList& lines, const QString& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int countWithStatus(const TransferManager& manager, TransferQueueStatus status)
{
    int count = 0;
    for (const QString& key : manager.transfers().keys())
        count += transferBase(*manager.transfers().find(key)).status == status;
    return count;
}

// The box name ends in the profile's storage key, so the profile passed in decides whose data is
// read. A key that was not stored gives a null Json.
Json storedJson(const StorageProfile& profile, const QString& box, const QString& key)
{
    const auto stored = BoxStore::instance().openBox(box + u'_' + profileStorageKey(profile)).get(key);
    return stored ? Json::parse(stored->toString().toStdString()) : Json();
}

// Reads the saved form, not the manager's memory, and so also works for a profile that is no
// longer active.
Json storedTransfers(const StorageProfile& profile)
{
    return storedJson(profile, QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey"));
}

// Runs the helper as a child process that uploads until a moment, and kills it there.
using kill::KillMoment;
using kill::killMomentNamed;

class UploadRunnerKillTest : public UploadRunnerTest {
protected:
    // Kills the child at its moment of uploading the files of the folder into folderKey with the
    // profile and the boxes, then loads the boxes into a restarted manager of this process.
    void killChildAt(const KillMoment& moment, const QString& files, const QString& folderKey,
                     const StorageProfile& profile, const QString& boxes);
};

} // namespace

// Twelve jobs are more than either pool size, so the pool has to fill up and then hold the rest
// back. The peak must equal the worker count: lower means idle workers, higher means the limit is
// broken.
TEST(UploadWorkerPool, runsAtMostItsWorkersAtOnceOnThreadsOfTheirOwn)
{
    for (int workers : {2, 5}) {
        SCOPED_TRACE(workers);
        UploadWorkerPool pool(workers);
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        std::atomic<int> finished{0};
        std::mutex mutex;
        std::set<QThread*> threads;
        QList<UploadWorkerPool::Job> jobs;
        for (int i = 0; i < 12; ++i)
            jobs.append([&, i]() -> QCoro::Task<> {
                const int now = ++running;
                // Raises peak to now unless another thread has already recorded as much. A failed
                // exchange reloads seen with the current peak, so the loop ends once peak is at
                // least now.
                for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
                }
                {
                    const std::lock_guard lock(mutex);
                    threads.insert(QThread::currentThread());
                }
                // Suspends the job long enough for the others to overlap. A suspended job still
                // counts as running, so its worker must not start another one meanwhile.
                co_await QCoro::sleepFor(std::chrono::milliseconds(40));
                --running;
                ++finished;
                // Thrown after the counters are updated, so finished still reaches 12, provided
                // that the failure does not stop the jobs behind it.
                if (i == 3)
                    throw std::runtime_error("a job that fails ends like any other");
            });
        test::run(pool.execute(std::move(jobs)));
        EXPECT_EQ(finished, 12);
        EXPECT_EQ(peak, workers);
        EXPECT_EQ(pool.peakRunning(), workers);
        EXPECT_LE(threads.size(), size_t(workers));
        // The application object's thread is the UI thread, which the jobs must stay off.
        EXPECT_FALSE(threads.contains(QCoreApplication::instance()->thread()));
        pool.close();
    }
}

TEST_F(UploadRunnerTest, twentyQueuedFilesGoInTwoBatchesOfTenAndArriveByteExact)
{
    // A snapshot of the manager taken as an object's first PUT arrives. It shows afterwards what
    // was waiting, completed or running at that moment.
    struct SeenPut {
        QString target;
        qsizetype waiting;
        int completed;
        int running; // started (first progress applied) and not yet ended
    };
    QList<SeenPut> puts;
    proxy_->setOnRequest([&](const UploadProxy::Request& request) {
        // The query is cut off so that a repeated request compares equal to the first even if its
        // parameters differ.
        const QString target = QString::fromLatin1(request.target).section(u'?', 0, 0);
        // The HTTP client may send a request again on a fresh connection: the first one counts.
        const bool seen = std::any_of(puts.begin(), puts.end(), [&](const SeenPut& put) { return put.target == target; });
        if (request.method == "PUT" && !seen)
            puts.append({target, manager_->waitingQueue().size(),
                         countWithStatus(*manager_, TransferQueueStatus::completed),
                         countWithStatus(*manager_, TransferQueueStatus::inProgress)});
    });
    QStringList names;
    QStringList keys;
    for (int i = 0; i < 20; ++i) {
        // Two digits with a leading zero make name order equal to number order, f00 to f19, which
        // the comparison with the stored keys relies on.
        names.append(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')));
        // The seed i + 1 gives the files different contents, so bytes stored under the wrong name
        // would be noticed.
        keys.append(enqueue(patternFile(names.last(), 64 * KiB, i + 1), QStringLiteral("docs/")));
    }
    // The spies and the log capture are set up before the run, since signals emitted earlier would
    // be lost to them.
    QSignalSpy published(manager_.get(), &TransferManager::uploadedEntry);
    QSignalSpy snacks(&Feedback::instance(), &Feedback::snackRequested);
    LogCapture log;

    runUploads();

    for (const QString& key : keys)
        EXPECT_EQ(upload(key).status, TransferQueueStatus::completed) << errorMessage(key).toStdString();
    QStringList expectedKeys;
    for (const QString& name : names)
        expectedKeys.append("docs/" + name);
    EXPECT_EQ(storedKeys(), expectedKeys);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(storedBytes(expectedKeys[i]), upload::patternBytes(64 * KiB, i + 1)) << names[i].toStdString();

    // The first ten went while the other ten still waited; the second ten only after the first
    // ten had all ended.
    ASSERT_EQ(puts.size(), 20);
    std::set<QString> firstBatch;
    for (int i = 0; i < 20; ++i) {
        // With 20 files and batches of ten, a PUT of the first batch sees 20 - 10 = 10 files
        // waiting, and one of the second sees 0.
        EXPECT_EQ(puts[i].waiting, i < 10 ? 10 : 0) << i;
        // At least ten, not exactly ten, because files of the second batch may already have
        // completed as well.
        if (i >= 10)
            EXPECT_GE(puts[i].completed, 10) << i;
        else
            firstBatch.insert(puts[i].target);
    }
    // Membership is checked and not position: the workers run in parallel, so the order within a
    // batch is not fixed.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(firstBatch.contains("/" + bucket_ + "/" + expectedKeys[i])) << i;
    // A worker's next upload starts only after its last one's end was applied, so the uploads in
    // progress at any request are those running at once.
    const int mostAtOnce =
        std::max_element(puts.begin(), puts.end(), [](const SeenPut& a, const SeenPut& b) { return a.running < b.running; })
            ->running;
    EXPECT_LE(mostAtOnce, UploadWorkerPool::defaultParallelism());
    // With a single worker no two uploads can overlap, so the lower bound applies only where there
    // are more.
    if (UploadWorkerPool::defaultParallelism() > 1) {
        EXPECT_GE(mostAtOnce, 2) << "the uploads ran one after the other";
    }
    EXPECT_TRUE(manager_->waitingQueue().isEmpty());

    ASSERT_EQ(published.size(), 20);
    for (const auto& arguments : published)
        EXPECT_EQ(arguments.at(0).value<RemoteEntry>().parentId, QStringLiteral("docs/"));
    // One line for two batches: the finish is reported when the queue is empty, not after each
    // batch.
    EXPECT_EQ(countOf(log.lines, QStringLiteral("INFO No more items in the queue. Uploads have finished.")), 1);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0].at(0).toString(), QStringLiteral("Uploads have finished"));
    EXPECT_EQ(snacks[0].at(2).toInt(), 4000);
    EXPECT_EQ(snacks[0].at(3).toString(), QStringLiteral("View"));
    EXPECT_FALSE(manager_->uploadRunner().isActive());
}

// The folder key is handed over already encrypted, so only the file name may still be encrypted on
// the way. The published entry carries the encrypted key as its id and the readable path beside
// it.
TEST_F(UploadRunnerTest, anEncryptedUploadGoesUnderTheFolderKeyAndRcloneDecryptsIt)
{
    const QString password = QStringLiteral("runner password");
    const StorageProfile encrypted = profile(password);
    activate(encrypted);
    const QString folderKey = encryptRemotePath(QStringLiteral("Docs"), encrypted) + u'/';
    // rclone's crypt format works in blocks of 64 KiB, so this size makes three full blocks and a
    // shorter last one.
    const QString local = patternFile(QStringLiteral("a.txt"), 200 * KiB + 7, 9);
    const QString key = enqueue(local, folderKey);
    QSignalSpy published(manager_.get(), &TransferManager::uploadedEntry);

    runUploads();

    ASSERT_EQ(upload(key).status, TransferQueueStatus::completed) << errorMessage(key).toStdString();
    const QString objectKey = folderKey + encryptRemotePath(QStringLiteral("a.txt"), encrypted);
    EXPECT_EQ(storedKeys(), QStringList{objectKey}) << "the folder key is not encrypted a second time";
    expectStoredEncrypted(password, QStringLiteral("Docs/a.txt"), local);
    ASSERT_EQ(published.size(), 1);
    const auto entry = published[0].at(0).value<RemoteEntry>();
    EXPECT_EQ(entry.id, objectKey);
    EXPECT_EQ(entry.filePath, QStringLiteral("Docs/a.txt"));
    EXPECT_EQ(entry.parentId, folderKey);
}

TEST_F(UploadRunnerTest, cancelDuringAPartEndsWithUploadCancelledAndLeavesNothingBehind)
{
    // A queued upload runs on a worker, a streamed drop on the UI loop: a cancel stops both forms.
    const qint64 size = 100 * MiB + 3;
    // The buffer reads from this array without owning it, so the array has to outlive the streamed
    // round.
    QByteArray dropped = upload::patternBytes(size, 5);
    QBuffer droppedBody(&dropped);
    droppedBody.open(QIODevice::ReadOnly);
    const QString droppedKey = QStringLiteral("dropped.bin");
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "queued");
        proxy_->clearRequests();
        // The cancel below needs the map key before the upload has started. For a dropped file
        // that key is the SHA-256 of the object key in hex, for a queued file it is what enqueue
        // returns.
        const QString key = streamed ? QString::fromLatin1(QCryptographicHash::hash(droppedKey.toUtf8(),
                                                                                     QCryptographicHash::Sha256).toHex())
                                     : enqueue(patternFile(QStringLiteral("big.bin"), size, 4));
        bool sent = false;
        proxy_->setOnRequest([&](const UploadProxy::Request& request) {
            // Waiting for part 3 makes sure that a multipart upload is under way and has to be
            // cleaned up. The flag keeps a repeated request from cancelling again.
            if (!sent && request.method == "PUT" && request.queryValue(QStringLiteral("partNumber")) == QStringLiteral("3")) {
                sent = true;
                manager_->cancelTransfer(key); // the transfers screen's cancel
            }
        });

        if (streamed)
            test::run(manager_->uploadDroppedFile(&droppedBody, size, QStringLiteral("bin"), droppedKey));
        else
            runUploads();

        ASSERT_TRUE(sent);
        EXPECT_EQ(upload(key).status, TransferQueueStatus::error);
        EXPECT_EQ(errorMessage(key), QStringLiteral("Upload cancelled"));
        // Leaves room for one part request beyond the third, which may have been on its way when
        // the cancel took effect.
        EXPECT_LE(proxy_->partUploads(), 4) << "the upload went on after the cancel";
        EXPECT_TRUE(storedKeys().isEmpty());
        // Parts of an unfinished multipart upload do not show up as objects, so an empty key list
        // alone would not prove the cleanup.
        EXPECT_EQ(unfinishedMultipartUploads(), 0);
    }
}

// The failure is reported twice, first by status code and then as the worker's final error. The
// second text replaces the first in the transfer, so the test records the message at each change
// instead of reading it at the end.
TEST_F(UploadRunnerTest, aRefusedPutEndsWithTheWorkersSecondMessage)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
    });
    activate(upload::uploadProfile(peer_, server.port(), bucket_));
    const QString key = enqueue(patternFile(QStringLiteral("a.txt"), 1000, 2));
    QStringList messages;
    QObject::connect(manager_.get(), &TransferManager::changed, [&] {
        if (const auto* found = manager_->transfers().find(key); found && transferBase(*found).backendError)
            messages.append(transferBase(*found).backendError->message);
    });

    runUploads();

    EXPECT_EQ(upload(key).status, TransferQueueStatus::error);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("HTTP status code: 403"),
                                     QStringLiteral("Error: Exception: fileUploadPut HTTP status code: 403")}));
}

TEST_F(UploadRunnerTest, aStalledServerFailsTheWorkersUploadWithRetryNamingTheHost)
{
    // Shortens the idle limit so that the stall is noticed quickly. The same 300 ms reappear in
    // the expected message.
    const ShortIdleTimeout idle(std::chrono::milliseconds(300));
    LoopbackServer server([](const LoopbackServer::Request&) {
        LoopbackServer::Response response = LoopbackServer::xml(200, QByteArray(2000, 'x'));
        // The reply announces 2000 bytes and stops after 500. The connection stays open but
        // silent, which only an idle timeout can detect.
        response.stallAfterBytes = 500;
        return response;
    });
    activate(upload::uploadProfile(peer_, server.port(), bucket_));
    const QString key = enqueue(patternFile(QStringLiteral("a.txt"), 1000, 2));

    runUploads();

    EXPECT_EQ(upload(key).status, TransferQueueStatus::error);
    EXPECT_EQ(errorMessage(key).toStdString(), "Error: SorviError: Request to 127.0.0.1:" + std::to_string(server.port())
                                                   + " timed out: nothing sent or received for 300 ms");
    // A timeout has to leave the row retryable, since the same upload may succeed later.
    EXPECT_TRUE(canRetry(TransferRow{key, *manager_->transfers().find(key), false}));
}

TEST_F(UploadRunnerTest, aStreamedUploadThatIsRefusedReturnsNothingAndEndsInError)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
    });
    const StorageProfile refused = upload::uploadProfile(peer_, server.port(), bucket_);
    activate(refused);
    QBuffer body;
    body.setData(QByteArray(3000, 'x'));
    body.open(QIODevice::ReadOnly);
    const QString objectKey = QStringLiteral("inbox/note.txt");

    const std::optional<UploadResult> result =
        test::run(manager_->uploadDroppedFile(&body, 3000, QStringLiteral("txt"), objectKey));

    // The refusal is not thrown at the caller: the result is empty and the reason is found in the
    // transfer map.
    EXPECT_FALSE(result);
    // Must hold before the next line, because first() on an empty list is undefined.
    ASSERT_EQ(manager_->transfers().size(), 1);
    const QString key = manager_->transfers().keys().first();
    // The name is the last segment of the object key inbox/note.txt.
    EXPECT_EQ(upload(key).fileUpload.name, QStringLiteral("note.txt"));
    EXPECT_EQ(upload(key).status, TransferQueueStatus::error);
    EXPECT_EQ(errorMessage(key), QStringLiteral("Error: Exception: fileUploadPut HTTP status code: 403"));
}

// The missing file is the middle one of three, so the test shows that the uploads queued before
// and after it are unaffected.
TEST_F(UploadRunnerTest, aFileDeletedBeforeItsTurnFailsAloneWhileTheRestUpload)
{
    const QString a = enqueue(patternFile(QStringLiteral("a.txt"), 5000, 1));
    const QString goneFile = patternFile(QStringLiteral("b.txt"), 5000, 2);
    const QString b = enqueue(goneFile);
    const QString c = enqueue(patternFile(QStringLiteral("c.txt"), 5000, 3));
    // Removed after queueing, because the file has to exist when its fingerprint is taken.
    ASSERT_TRUE(QFile::remove(goneFile));
    LogCapture log;

    runUploads();

    EXPECT_EQ(upload(a).status, TransferQueueStatus::completed) << errorMessage(a).toStdString();
    EXPECT_EQ(upload(c).status, TransferQueueStatus::completed) << errorMessage(c).toStdString();
    EXPECT_EQ(upload(b).status, TransferQueueStatus::error);
    EXPECT_EQ(errorMessage(b), "Error: The file to upload no longer exists: " + goneFile);
    EXPECT_EQ(countOf(log.lines, "WARNING Upload transfer failed, file: b.txt; Error: The file to upload no longer exists: " +
                                     goneFile),
              1);
    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
}

// The second file is queued from inside the first file's PUT, when the runner is certainly busy.
// The second run must give way, and the active one must find the new file when it looks at the
// queue again.
TEST_F(UploadRunnerTest, aSecondRunWhileOneRunsReturnsAtOnceAndTheRunningOneTakesTheNewFile)
{
    const QString first = enqueue(patternFile(QStringLiteral("a.txt"), 5000, 1));
    QString second;
    proxy_->setOnRequest([&](const UploadProxy::Request& request) {
        // Once second is set, later PUTs, among them the one for b.txt itself, queue nothing more.
        if (request.method != "PUT" || !second.isEmpty())
            return;
        second = enqueue(patternFile(QStringLiteral("b.txt"), 5000, 2));
        runRethrowing(manager_->uploadRunner().run()); // returns without waiting for anything
    });
    LogCapture log;

    runUploads();

    EXPECT_EQ(upload(first).status, TransferQueueStatus::completed);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(upload(second).status, TransferQueueStatus::completed);
    EXPECT_EQ(countOf(log.lines, QStringLiteral("INFO Upload is already running")), 1);
    // A single finish line shows that both files went through the same run.
    EXPECT_EQ(countOf(log.lines, QStringLiteral("INFO No more items in the queue. Uploads have finished.")), 1);
}

// Covers the gap between the runner seeing an empty queue and becoming inactive. A file queued
// there gets "already running" from its own run call, so the closing runner has to look at the
// queue once more.
TEST_F(UploadRunnerTest, aFileQueuedWhileTheWorkersCloseIsStillUploadedByTheRunningRunner)
{
    const QString first = enqueue(patternFile(QStringLiteral("a.txt"), 5000, 1));
    const QString late = patternFile(QStringLiteral("b.txt"), 5000, 2);
    QString second;
    // The end of the last batch is logged just before the workers close.
    const int listener = RootLogger::addListener([&](const LogRecord& record) {
        // The same line may be logged again after the late file, so the check on second keeps the
        // file from being queued twice.
        if (second.isEmpty() && record.message == QLatin1String("No more items in the queue. Uploads have finished.")) {
            second = enqueue(late);
            runRethrowing(manager_->uploadRunner().run()); // "already running": returns at once
        }
    });

    runUploads();
    // The listener refers to locals of this test and must not outlive them.
    RootLogger::removeListener(listener);

    EXPECT_EQ(upload(first).status, TransferQueueStatus::completed);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(upload(second).status, TransferQueueStatus::completed) << "left waiting for a run nobody starts";
    EXPECT_TRUE(manager_->waitingQueue().isEmpty());
}

// The missing profile has to be noticed before a batch is taken. Otherwise files would have left
// the queue for the map without being uploaded.
TEST_F(UploadRunnerTest, withoutAnActiveProfileTheRunnerStopsAndEverythingStaysQueued)
{
    const QString a = enqueue(patternFile(QStringLiteral("a.txt"), 100, 1));
    const QString b = enqueue(patternFile(QStringLiteral("b.txt"), 100, 2));
    activate(std::nullopt);

    EXPECT_THROW(runUploads(), NoActiveProfileError);
    EXPECT_EQ(manager_->waitingQueue().size(), 2);
    EXPECT_TRUE(manager_->transfers().isEmpty());
    // A runner left active by the exception would turn away the later run as already running, and
    // the two files would stay queued.
    EXPECT_FALSE(manager_->uploadRunner().isActive());

    activate(profile());
    runUploads();
    EXPECT_EQ(upload(a).status, TransferQueueStatus::completed);
    EXPECT_EQ(upload(b).status, TransferQueueStatus::completed);
}

TEST_F(UploadRunnerTest, workerProgressIsStoredEveryTimeButShownAtMostOncePer350ms)
{
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // The time stands still between steps, so the limit can be tested to the millisecond without
    // waiting.
    Clock::setForTesting([&] { return now; });
    const StorageProfile active = *session_.activeProfile();
    QStringList keys;
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
        // These uploads go straight into the map, because the test plays the worker itself and
        // sends the runner its messages by hand.
        LocalFileRef ref(patternFile(name, 1000, 1));
        manager_->addTransfer(*ref.fingerprint, UploadTransfer(ref, *ref.fingerprint, appVersion()));
        keys.append(*ref.fingerprint);
    }
    // Created after the transfers were added, so those changes are not counted.
    QSignalSpy shown(manager_.get(), &TransferManager::changed);
    const auto progress = [&](int index, int percentage, qint64 atMs) {
        now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + atMs);
        TransferProgress message = TransferProgress::init(1000, percentage);
        // The fingerprint tells the runner which upload a message belongs to.
        message.fingerprint = keys[index];
        manager_->uploadRunner().onWorkerEvent(message, active);
    };

    struct Step {
        int index;
        int percentage;
        qint64 atMs;
        int shownAfter;
    };
    // The limit is shared by the uploads. Upload 0 is shown at 0 ms, so upload 1 stays hidden at
    // 100 ms and also at 350 ms, where exactly 350 have passed. At 351 ms it is shown. At 360 ms
    // only 9 ms have gone by, but 100 percent is shown regardless, which makes 3.
    for (const Step& step : {Step{0, 10, 0, 1}, Step{1, 20, 100, 1}, Step{1, 30, 350, 1}, Step{1, 40, 351, 2},
                             Step{0, 100, 360, 3}}) {
        progress(step.index, step.percentage, step.atMs);
        const Transfer& transfer = upload(keys[step.index]);
        EXPECT_EQ(transfer.progress.percentage, step.percentage) << step.atMs << " ms: every update is stored";
        // Holds at 100 percent too: the last progress message does not complete the transfer.
        EXPECT_EQ(transfer.status, TransferQueueStatus::inProgress);
        EXPECT_EQ(shown.size(), step.shownAfter) << step.atMs << " ms";
    }
    // The fake clock reads a local variable, so the real one is restored before that goes out of
    // scope.
    Clock::reset();
}

// Both profiles hold an upload under the same key, so the key alone cannot tell whose message
// arrived. The runner has to go by the profile under which the upload started.
TEST_F(UploadRunnerTest, aMessageArrivingAfterAProfileSwitchLandsInTheUploadsOwnProfile)
{
    const StorageProfile first = *session_.activeProfile();
    StorageProfile other = first;
    other.bucketName = bucket_ + QStringLiteral("-other");
    const QString local = patternFile(QStringLiteral("a.txt"), 64 * KiB, 3);
    const QString key = enqueue(local);
    bool switched = false;
    proxy_->setOnRequest([&](const UploadProxy::Request& request) {
        if (switched || request.method != "PUT")
            return;
        // Set before the switch begins, so a PUT arriving during it does not start another one.
        switched = true;
        // What an activation does: flush, switch, load the other profile's transfers. The other
        // profile happens to hold an upload of the same file.
        runRethrowing(manager_->flushPendingSaves());
        // Comes after the flush, so that pending changes are saved while their own profile is
        // still active.
        activate(other);
        runRethrowing(manager_->loadTransfers());
        manager_->addTransfer(key, UploadTransfer(LocalFileRef(local), key, appVersion()));
    });
    QSignalSpy published(manager_.get(), &TransferManager::uploadedEntry);

    runUploads();

    ASSERT_TRUE(switched);
    EXPECT_EQ(upload(key).status, TransferQueueStatus::waiting) << "the other profile's upload was touched";
    // The finished object belongs to the first profile and must not be announced while the other
    // one is active.
    EXPECT_TRUE(published.isEmpty());
    // Memory now holds the other profile's transfers, so the completion can only be seen in the
    // first profile's box.
    EXPECT_EQ(storedTransfers(first)[key.toStdString()]["status"], "completed");
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("a.txt")});
}

// Runs the child until its moment, kills it, and loads its boxes into a restarted manager.
void UploadRunnerKillTest::killChildAt(const KillMoment& moment, const QString& files, const QString& folderKey,
                                   const StorageProfile& profile, const QString& boxes)
{
    // The manager goes first and then the boxes are closed, so this process no longer uses them
    // when the child starts and the store can be opened anew afterwards.
    manager_.reset();
    BoxStore::instance().closeAll();
    QProcess child;
    // Some moments name a file whose PUT the proxy is to hold. The lambda keeps its own copy of
    // the name because the filter is used long after this statement.
    if (moment.heldFile)
        proxy_->setHoldFilter([held = '/' + QByteArray(moment.heldFile)](const UploadProxy::Request& request) {
            return request.method == "PUT" && request.target.left(request.target.indexOf('?')).endsWith(held);
        });
    // Clears the filter on every way out, including the early returns of the ASSERT macros. A
    // filter left behind would also hold uploads made after the kill.
    const auto released = qScopeGuard([this] { proxy_->setHoldFilter({}); });
    child.start(QStringLiteral(TRANSFERS_TEST_HELPER),
                {QStringLiteral("upload"), boxes, files, folderKey, profile.bucketName,
                 QString::number(profile.port.value_or(0)), QString::fromLatin1(moment.name)});
    ASSERT_TRUE(child.waitForStarted());
    // The event loop runs meanwhile: the child uploads through this process's proxy.
    QByteArray output;
    test::waitUntil(
        [&] {
            // Output arrives in pieces, so it is accumulated; the marker could otherwise be split
            // between two reads and missed.
            output += child.readAllStandardOutput();
            // Also stops when the child ends by itself, so a broken helper fails at the next
            // assertion and not after two minutes.
            return output.contains("\nkilling\n") || child.state() != QProcess::Running;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(output.contains("\nkilling\n")) << output.toStdString() << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // Tells a killed child from one that finished normally before the kill reached it, in which
    // case nothing would have been interrupted.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The order matters: the boxes are opened and the profile is activated before the new manager
    // loads, because the loads read the active profile's boxes.
    BoxStore::instance().init(boxes);
    activate(profile);
    restartManager();
    runRethrowing(manager_->loadTransfers());
    runRethrowing(manager_->loadWaitingQueue());
}

// A kill at any moment of a run of many small files: before the map's first debounced save, while
// a batch runs, between two batches. Each file is then uploaded and listed as completed, or still
// queued, or listed as failed with Retry; and retried, every file arrives.
TEST_F(UploadRunnerKillTest, aKillAtAnyMomentOfAManyFileRunLosesNoFile)
{
    QTemporaryDir sources;
    QStringList names;
    // Sixty files make six batches of ten, enough for moments within, between and at the end of
    // batches. Sizes and seeds differ per file, so mixed-up contents cannot pass as equal.
    for (int i = 0; i < 60; ++i) {
        names.append(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')));
        upload::writePatternFile(sources.filePath(names.last()), 1000 + 37 * i, i + 1);
    }
    const StorageProfile shared = upload::uploadProfile(peer_, proxy_->port(), bucket_);
    for (const char* name : {"batchTaken", "runningLeftStoredQueue", "firstDone", "betweenBatches", "midBatch", "lastBatch"}) {
        SCOPED_TRACE(name);
        // The rounds share one bucket. A folder per moment keeps objects of an earlier round from
        // hiding a file lost in this one.
        const QString folderKey = QString::fromLatin1(name) + u'/';
        QTemporaryDir boxes;
        killChildAt(*killMomentNamed(QString::fromLatin1(name)), sources.path(), folderKey, shared, boxes.path());
        // An ASSERT that fails inside the helper returns from the helper alone, so the test has to
        // check for it and stop here.
        if (HasFatalFailure())
            return;

        const QStringList stored = storedKeys().filter(QRegularExpression(u'^' + folderKey));
        for (const QString& file : names) {
            // The sources have not changed, so the fingerprint computed here is the key the child
            // used.
            const QString key = *LocalFileRef(sources.filePath(file)).fingerprint;
            const AnyTransfer* listed = manager_->transfers().find(key);
            const bool queued = std::any_of(manager_->waitingQueue().begin(), manager_->waitingQueue().end(),
                                            [&](const UploadTransfer& item) { return item.fileUpload.fingerprint == key; });
            // The map is consulted before the queue: a completed entry needs its object in the
            // bucket, any other entry must offer Retry, and a file without an entry has to be
            // waiting in the queue.
            if (listed && transferBase(*listed).status == TransferQueueStatus::completed)
                EXPECT_TRUE(stored.contains(folderKey + file)) << file.toStdString() << " is listed as uploaded";
            else if (listed)
                EXPECT_TRUE(std::get<UploadTransfer>(*listed).canRetry()) << file.toStdString() << " is stranded";
            else
                EXPECT_TRUE(queued) << file.toStdString() << " is gone";
        }

        // What the user does next: the restored queue runs, the failed ones are retried.
        for (const QString& key : manager_->transfers().keys())
            manager_->requeueFailedUpload(key);
        runUploads();
        QStringList expected;
        for (const QString& file : names)
            expected.append(folderKey + file);
        EXPECT_EQ(storedKeys().filter(QRegularExpression(u'^' + folderKey)), expected);
        // The last file has i = 59, hence 1000 + 37 * 59 = 3183 bytes with seed 60.
        EXPECT_EQ(storedBytes(folderKey + names.last()), upload::patternBytes(1000 + 37 * 59, 60));
        // The manager and the boxes are closed before the temporary directory they use is deleted
        // at the end of the round.
        manager_.reset();
        BoxStore::instance().closeAll();
    }
}

// An upload cut off by the kill is listed as interrupted with Retry; the retry continues its
// multipart upload instead of sending every part again.
TEST_F(UploadRunnerKillTest, anUploadCutOffByAKilledProcessIsShownInterruptedAndItsRetryResumesIt)
{
    QTemporaryDir sources;
    const QString local = sources.filePath(QStringLiteral("big.bin"));
    const qint64 size = 120 * MiB + 5;
    upload::writePatternFile(local, size, 5);
    // The empty folder key puts the object at the top of the bucket as big.bin, the name checked
    // after the retry.
    killChildAt(*killMomentNamed(QStringLiteral("partsStored")), sources.path(), QString(),
                upload::uploadProfile(peer_, proxy_->port(), bucket_), boxDir_.path());
    ASSERT_FALSE(HasFatalFailure());

    const QString key = *LocalFileRef(local).fingerprint;
    ASSERT_TRUE(manager_->transfers().contains(key)) << "the cut-off upload is gone";
    EXPECT_EQ(upload(key).status, TransferQueueStatus::error);
    EXPECT_EQ(errorMessage(key), QStringLiteral("Interrupted: the app was closed while this transfer ran"));
    EXPECT_EQ(upload(key).fileUpload.path, local);
    // An interrupted upload is not queued again by loading; it waits for the user's Retry.
    EXPECT_TRUE(manager_->waitingQueue().isEmpty());

    // Forgets the child's requests, so the part count below covers the retry alone.
    proxy_->clearRequests();
    // The start callback runs the uploads to their end, so the result can be checked as soon as
    // retryUpload returns.
    EXPECT_TRUE(retryUpload(*manager_, key, [this](TransferManager&) { runUploads(); })); // the row's Retry
    EXPECT_EQ(upload(key).status, TransferQueueStatus::completed) << errorMessage(key).toStdString();
    expectStoredPlain(QStringLiteral("big.bin"), local);
    // In parts of 5 MiB the file needs 25: 24 full ones and one of 5 bytes. Fewer part requests
    // than that mean stored parts were reused.
    EXPECT_LT(proxy_->partUploads(), (size + 5 * MiB - 1) / (5 * MiB)) << "the stored parts were sent again";
}

// The map is saved a little after an upload ends, so a kill in between brings back an upload
// whose object is stored as "Interrupted". Its Retry looks at the object first and sends nothing
// when it holds what this upload writes; an object of other bytes (of the same size too, which for
// encrypted content also carries the same metadata), of another size, or none is uploaded again.
TEST_F(UploadRunnerTest, aRetryOfAnInterruptedUploadWhoseObjectIsStoredSendsNothing)
{
    enum class Stored { asWritten, otherBytes, otherSize, nothing };
    const struct {
        const char* name;
        bool encrypted;
        bool md5; // with MD5 verification a file above 5 MiB goes in parts
        qint64 size;
        Stored stored;
    } cases[] = {
        {"plain, stored", false, false, 200 * KiB + 7, Stored::asWritten},
        {"plain in parts, stored", false, true, 6 * MiB + 3, Stored::asWritten},
        {"plain, other bytes", false, false, 200 * KiB + 7, Stored::otherBytes},
        {"plain in parts, other bytes", false, true, 6 * MiB + 3, Stored::otherBytes},
        {"plain, other size", false, false, 200 * KiB + 7, Stored::otherSize},
        {"plain, nothing stored", false, false, 200 * KiB + 7, Stored::nothing},
        {"encrypted, stored", true, false, 200 * KiB + 7, Stored::asWritten},
        {"encrypted in parts, stored", true, true, 6 * MiB + 3, Stored::asWritten},
        {"encrypted, other bytes", true, false, 200 * KiB + 7, Stored::otherBytes},
        {"encrypted in parts, other bytes", true, true, 6 * MiB + 3, Stored::otherBytes},
        {"encrypted, other size", true, false, 200 * KiB + 7, Stored::otherSize},
    };
    const QString password = QStringLiteral("retry password");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageProfile used = profile(c.encrypted ? std::optional(password) : std::nullopt, c.md5);
        activate(used);
        restartManager();
        // The round number gives each case its own object name and its own content seed, so cases
        // do not meet in the shared bucket.
        const QString name = QStringLiteral("f%1.bin").arg(++round);
        const QString local = patternFile(name, c.size, round);
        // What the server holds: this file as the app uploads it, or another file of that name.
        if (c.stored != Stored::nothing) {
            QString source = local;
            if (c.stored != Stored::asWritten) {
                ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("other")));
                // The subfolder lets another file carry the same name, and with it the same object
                // key. The comparison adds 0 or 1 to the size, so otherSize stores 204808 bytes
                // against 204807, and the seed shifted by 100 changes the content.
                source = patternFile(QStringLiteral("other/") + name, c.size + (c.stored == Stored::otherSize), round + 100);
            }
            const QString storedKey = enqueue(source);
            runUploads();
            ASSERT_EQ(upload(storedKey).status, TransferQueueStatus::completed) << errorMessage(storedKey).toStdString();
            // Drops the entry of the preparing upload, so that the upload queued next starts
            // without a finished one in the map.
            manager_->removeTransfers({storedKey});
        }
        // The upload as a kill leaves it: taken from the queue into the map, not saved since.
        const QString key = enqueue(local);
        // Moves the upload from the queue into the map without running it, as the runner does when
        // it takes a batch.
        manager_->takeUploadBatch({{key, manager_->waitingQueue().first()}});
        runRethrowing(manager_->saveTransfers());
        runRethrowing(manager_->saveWaitingQueue());
        // The new manager knows only what was saved. Loading finds an upload marked as running
        // that nobody runs and turns it into an interrupted one.
        restartManager();
        runRethrowing(manager_->loadTransfers());
        ASSERT_EQ(errorMessage(key), QStringLiteral("Interrupted: the app was closed while this transfer ran"));

        proxy_->clearRequests();
        EXPECT_TRUE(retryUpload(*manager_, key, [this](TransferManager&) { runUploads(); }));

        EXPECT_EQ(upload(key).status, TransferQueueStatus::completed) << errorMessage(key).toStdString();
        const auto requests = proxy_->requests();
        // PUT sends an object or a part, and POST starts or completes a multipart upload. Requests
        // that merely read the object are allowed, since the retry has to look at it.
        const bool sent = std::any_of(requests.begin(), requests.end(), [](const UploadProxy::Request& request) {
            return request.method == "PUT" || request.method == "POST";
        });
        // Works in both directions: a matching object must not be sent again, and a differing or
        // missing one must be.
        EXPECT_EQ(sent, c.stored != Stored::asWritten);
        // Checked whether or not something was sent, so the object must end up with the local
        // file's content in every case.
        if (c.encrypted)
            expectStoredEncrypted(password, name, local);
        else
            expectStoredPlain(name, local);
    }
}
