/*
 * Runs a transfer manager against box storage in a temporary directory and checks what it holds in
 * memory, what it writes for which profile, and when. Changes go in through the manager's own
 * calls, and saves happen when a test fires a debounce timer by hand or makes a call that flushes.
 * The stored text is then read straight from the boxes, without the manager. Restart tests dispose
 * the first manager, so its pending saves are written, and then load a second one from the same
 * boxes.
 */
#include "storage/ProfileSession.h"
#include "transfers/TransferManager.h"

#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/S3Transport.h"
#include "transfers/DownloadService.h"
#include "transfers/UploadService.h"

#include "support/Async.h"
#include "support/PlaceholderProfile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using Json = nlohmann::ordered_json;

namespace {

// Debounce timers that only run when the test fires them, recording the delay they were given.
struct ManualTimers {
    // start() replaces a pending action just as a restarted timer would, and counts the call, so
    // starts tells restarts apart from a single run. Stopping drops the action but keeps the delay
    // and the count for later checks.
    struct Timer : DebounceTimer {
        std::chrono::milliseconds delay{};
        std::function<void()> action;
        int starts = 0;
        void start(std::chrono::milliseconds d, std::function<void()> a) override
        {
            delay = d;
            action = std::move(a);
            ++starts;
        }
        void stop() override { action = nullptr; }
        bool isActive() const override { return static_cast<bool>(action); }
        void fire()
        {
            // The action is taken out before it runs, so the timer already counts as inactive
            // while saving, and an action that starts the timer again is not wiped afterwards.
            auto run = std::move(action);
            // A moved-from std::function has no guaranteed state; the explicit null is what makes
            // isActive() return false.
            action = nullptr;
            // A failed assertion here only leaves fire(); the calling test carries on with its
            // next line.
            ASSERT_TRUE(run) << "no save pending";
            run();
        }
    };
    // In construction order: the transfer map's delay and deadline, then the waiting queue's.
    std::vector<Timer*> made;

    // The factory captures this object and records raw pointers while the caller owns the timers.
    // This object must outlive the use of the factory, and the pointers are valid only as long as
    // the manager that received the timers.
    DebounceTimerFactory factory()
    {
        return [this] {
            auto timer = std::make_unique<Timer>();
            made.push_back(timer.get());
            return std::unique_ptr<DebounceTimer>(std::move(timer));
        };
    }
    // The three accessors rely on the order in which the manager asks for its timers. Reordering
    // that creation makes the tests check the wrong timer; at() throws if too few were made.
    Timer& transfers() { return *made.at(0); }
    Timer& transfersDeadline() { return *made.at(1); }
    Timer& waitingQueue() { return *made.at(2); }
};

// test::run never returns when the task fails (QCoro's waitFor does not carry exceptions), so a
// task expected to fail is run through this, which rethrows its failure.
struct Outcome {
    // Null when the task finished normally.
    std::exception_ptr failure;
};

// Turns a failure into an ordinary result, so the outer task itself completes and can be waited
// for. The task is taken by value, which keeps it alive in the coroutine frame across the await.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

void runRethrowing(QCoro::Task<> task)
{
    if (auto outcome = test::run(outcomeOf(std::move(task))); outcome.failure)
        std::rethrow_exception(outcome.failure);
}

// Collects log records as level and message, such as "INFO Flushed queue", from construction until
// the end of the scope. lines is declared before id, so the list exists before the listener can be
// called, and the destructor unregisters the listener before the list goes away.
struct LogCapture {
    QStringList lines;
    int id = RootLogger::addListener([this](const LogRecord& record) {
        lines.append(record.level.name + QLatin1Char(' ') + record.message);
    });
    ~LogCapture() { RootLogger::removeListener(id); }
};

// Gives each test its own box directory, profile session and manager, with profile alpha active.
// The members are built in declaration order, so the session, services and timers the manager is
// given are declared before it and destroyed after it.
class TransferManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(boxDir.isValid());
        // The box store is a single shared instance, so boxes left open by an earlier test are
        // closed before it is pointed at this test's directory.
        BoxStore::instance().closeAll();
        BoxStore::instance().init(boxDir.path());
        // Uploads record this version; the restart test expects to read "2.0.0" back from the
        // stored queue.
        setAppVersion(QStringLiteral("2.0.0"));
        session.setActiveProfile(profileA);
        manager = std::make_unique<TransferManager>(notifications, downloads, uploads, session, timers.factory());
    }

    void TearDown() override
    {
        // The manager goes first, while the boxes it saves to are still open.
        manager.reset();
        BoxStore::instance().closeAll();
        // A test may have installed a clock that reads one of its local variables, which no longer
        // exists at this point.
        Clock::reset();
        Platform::resetOverride();
    }

    // The content is filler and only the size matters: the default of 100 bytes is what a
    // published entry later reports as its file size.
    QString writeFile(const QString& name, qint64 size = 100)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // Builds an upload aimed at a folder key, with the file reference's fingerprint as its
    // identity. An empty parent stands for the top level.
    UploadTransfer queuedUpload(const QString& name, const QString& parentId = QStringLiteral("docs/"))
    {
        LocalFileRef ref(writeFile(name), UploadDestination::intoFolderKey(parentId));
        return UploadTransfer(ref, *ref.fingerprint, appVersion());
    }

    // Aimed at a plain folder instead of a folder key, and identified by the file's path where
    // queuedUpload uses the fingerprint. The restart test relies on such an upload being
    // recognised as direct after a reload.
    UploadTransfer directUpload(const QString& name, FileTransferType type = FileTransferType::sync_upload)
    {
        LocalFileRef ref(writeFile(name), UploadDestination::intoPlainFolder(QStringLiteral("Plain Folder/")));
        UploadTransfer::Options options;
        options.type = type;
        return UploadTransfer(ref, *ref.path, appVersion(), options);
    }

    // The name is the part after the last slash, so "docs/b.pdf" gives "b.pdf". The identifiers
    // are plain prefixed text and not path hashes, so such a download matches no download place
    // unless a test replaces them. By default it counts as running.
    DownloadTransfer download(const QString& id, TransferQueueStatus status = TransferQueueStatus::inProgress)
    {
        RemoteEntry entry;
        entry.id = id;
        entry.name = id.section(u'/', -1);
        entry.filePath = id;
        entry.fileSize = 4096;
        DownloadTransfer::Options options;
        options.status = status;
        return DownloadTransfer(entry, QStringLiteral("dl-") + id, QStringLiteral("task-") + id, options);
    }

    // The map is keyed by fingerprint, so the upload must have one.
    void put(const UploadTransfer& upload) { manager->addTransfer(*upload.fileUpload.fingerprint, upload); }

    // Reads the box directly. The profile's storage key is part of the box name, which keeps the
    // profiles apart, and an empty result means that nothing was stored under the key, as opposed
    // to an empty text.
    std::optional<QString> stored(const StorageProfile& profile, const QString& box, const QString& key)
    {
        const auto value = BoxStore::instance().openBox(box + u'_' + profileStorageKey(profile)).get(key);
        return value ? std::optional(value->toString()) : std::nullopt;
    }
    std::optional<QString> storedTransfers(const StorageProfile& profile)
    {
        return stored(profile, QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey"));
    }
    std::optional<QString> storedQueue(const StorageProfile& profile)
    {
        return stored(profile, QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey"));
    }
    // Plants a stored text for profile alpha behind the manager's back, including text the manager
    // would not write itself.
    void store(const QString& box, const QString& key, const QString& text)
    {
        BoxStore::instance().openBox(box + u'_' + profileStorageKey(profileA)).put(key, text);
    }

    // A manager built from scratch over the same boxes, as after a restart.
    std::unique_ptr<TransferManager> restarted()
    {
        // The second manager gets its own timer set. Sharing one would append three more timers,
        // and the accessors would still point at the first manager's.
        return std::make_unique<TransferManager>(notifications, downloads, uploads, session, restartTimers.factory());
    }

    QTemporaryDir boxDir;
    QTemporaryDir files;
    StorageProfile profileA = test::placeholderProfile(QStringLiteral("alpha"));
    StorageProfile profileB = test::placeholderProfile(QStringLiteral("beta"));
    ProfileSession session;
    AppDirectories directories;
    NotificationService notifications;
    DriveService drive;
    DownloadService downloads{session};
    UploadService uploads;
    ManualTimers timers;
    ManualTimers restartTimers;
    std::unique_ptr<TransferManager> manager;
};

} // namespace

TEST_F(TransferManagerTest, savesAreDebouncedAndWriteTheStoredFormInOrder)
{
    const auto first = queuedUpload(QStringLiteral("a.txt"));
    const auto dl = download(QStringLiteral("docs/b.pdf"));
    put(first);
    manager->addTransfer(dl.fingerprint, dl);
    EXPECT_EQ(timers.transfers().delay, std::chrono::milliseconds(300));
    // Two additions give two starts of the same timer, each replacing the save that was pending.
    EXPECT_EQ(timers.transfers().starts, 2); // a burst restarts one timer
    EXPECT_FALSE(storedTransfers(profileA)) << "nothing is written before the timer runs";

    timers.transfers().fire();
    // The ordered JSON type keeps insertion order, so comparing the dumped text also checks that
    // the upload is stored before the download.
    Json expected = Json::object();
    expected[first.fileUpload.fingerprint->toStdString()] = first.toJson();
    expected[dl.fingerprint.toStdString()] = dl.toJson();
    EXPECT_EQ(storedTransfers(profileA)->toStdString(), expected.dump());

    const auto queued = queuedUpload(QStringLiteral("c.txt"));
    // Only the file reference is handed over. The stored text can match queued.toJson() only if
    // the manager builds the transfer with the same task id and app version as the helper.
    manager->enqueueUploads({queued.fileUpload});
    EXPECT_EQ(timers.waitingQueue().delay, std::chrono::milliseconds(100));
    timers.waitingQueue().fire();
    EXPECT_EQ(storedQueue(profileA)->toStdString(), Json::array({queued.toJson()}).dump());
}

TEST_F(TransferManagerTest, aStreamOfChangesIsSavedAtMostOneSecondAfterTheFirst)
{
    // Every finished upload restarts the delay; the deadline the first change started does not move.
    QList<UploadTransfer> uploads;
    // With the delay alone, changes arriving every 250 ms would keep pushing a 300 ms timer back
    // and nothing would be saved. The deadline, started once, limits the wait to 1000 ms from the
    // first change.
    for (int i = 0; i < 6; ++i) {
        uploads.append(queuedUpload(QStringLiteral("f%1.txt").arg(i)));
        put(uploads.last());
    }
    EXPECT_EQ(timers.transfers().starts, 6);
    EXPECT_EQ(timers.transfersDeadline().starts, 1);
    EXPECT_EQ(timers.transfersDeadline().delay, std::chrono::milliseconds(1000));

    // The deadline fires while the short delay is still pending. It has to write all six uploads
    // and stop the delay, or the same map would be written a second time.
    timers.transfersDeadline().fire();
    ASSERT_TRUE(storedTransfers(profileA));
    EXPECT_EQ(Json::parse(storedTransfers(profileA)->toStdString()).size(), 6u);
    EXPECT_FALSE(timers.transfers().isActive()) << "the burst is written once";

    // The save ends the burst, so this change starts the deadline again instead of counting as
    // covered by the old one.
    put(queuedUpload(QStringLiteral("later.txt")));
    EXPECT_EQ(timers.transfersDeadline().starts, 2) << "the next unsaved change has a deadline of its own";
}

TEST_F(TransferManagerTest, aBatchTakenFromTheQueueIsStoredInTheMapWhenItLeavesTheStoredQueue)
{
    QList<LocalFileRef> files;
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
        files.append(queuedUpload(name).fileUpload);
    manager->enqueueUploads(files);
    timers.waitingQueue().fire();
    ASSERT_EQ(Json::parse(storedQueue(profileA)->toStdString()).size(), 3u);

    // A copy, because taking the batch changes the manager's queue while the checks below still
    // need all three uploads.
    const QList<UploadTransfer> queue = manager->waitingQueue();
    manager->takeUploadBatch({{*queue[0].fileUpload.fingerprint, queue[0]}, {*queue[1].fileUpload.fingerprint, queue[1]}});

    // Written at once, without waiting for a timer.
    const Json map = Json::parse(storedTransfers(profileA)->toStdString());
    // Three uploads were queued: two are now in the stored map and one is left in the stored
    // queue. A restart at this moment would find each of them in exactly one place.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.contains(queue[1].fileUpload.fingerprint->toStdString()));
    const Json stored = Json::parse(storedQueue(profileA)->toStdString());
    ASSERT_EQ(stored.size(), 1u);
    // The upload left behind is the third one, so exactly the given uploads were removed.
    EXPECT_EQ(stored[0]["fileUpload"]["path"], queue[2].fileUpload.path->toStdString());
    // Neither collection has a save left to do, since the batch call wrote both.
    EXPECT_FALSE(timers.transfers().isActive());
    EXPECT_FALSE(timers.waitingQueue().isActive());
}

TEST_F(TransferManagerTest, aRestartReloadsBothCollectionsInOrderAndAppliesTheLoadRules)
{
    auto running = queuedUpload(QStringLiteral("running.txt"));
    running.status = TransferQueueStatus::inProgress;
    const auto taken = queuedUpload(QStringLiteral("taken.txt")); // taken by the runner, not yet started
    auto done = queuedUpload(QStringLiteral("done.txt"));
    done.status = TransferQueueStatus::completed;
    const auto gone = queuedUpload(QStringLiteral("gone.txt"));
    // A direct upload that failed without an error message: the reload must keep the status and
    // must not invent a message.
    auto failedSync = directUpload(QStringLiteral("synced.txt"));
    failedSync.status = TransferQueueStatus::error;
    // Built in a lambda called on the spot, so that the finished value can be const.
    const auto offline = [&] {
        RemoteEntry entry;
        entry.id = QStringLiteral("o.txt");
        entry.fileSize = 3;
        DownloadTransfer::Options options;
        options.type = FileTransferType::offline;
        options.status = TransferQueueStatus::completed;
        return DownloadTransfer(entry, QStringLiteral("off"), QStringLiteral("off"), options);
    }();
    const auto dl = download(QStringLiteral("z.bin"));
    // The order of these calls is the order expected after the reload. With the upload whose file
    // is deleted left out, the download moves to index 3, the sync upload to 4 and the offline one
    // to 5, which the index lookups below depend on.
    put(running);
    put(taken);
    put(done);
    put(gone);
    manager->addTransfer(dl.fingerprint, dl);
    put(failedSync);
    manager->addTransfer(offline.fingerprint, offline);
    // Writes the pending map now; no timer is fired in this test, so without this the second
    // manager would find nothing.
    test::run(manager->dispose());
    // The queue text is planted only after dispose, so that the flush done there cannot replace
    // it.
    const auto q1 = queuedUpload(QStringLiteral("q1.txt"));
    const auto q2 = queuedUpload(QStringLiteral("q2.txt"), QString());
    // A sync upload never belongs in the queue: its plain parent would be taken for an object key.
    store(QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey"),
          QString::fromStdString(
              Json::array({q1.toJson(), directUpload(QStringLiteral("strayed.txt")).toJson(), q2.toJson()}).dump()));
    // An upload whose local file no longer exists is dropped on load, so this one is missing from
    // the expected keys.
    QFile::remove(*gone.fileUpload.path);

    auto next = restarted();
    // Attached before the loads, so that a notification sent during either of them would be
    // counted.
    QSignalSpy notified(next.get(), &TransferManager::changed);
    test::run(next->loadTransfers());
    test::run(next->loadWaitingQueue());
    EXPECT_EQ(notified.count(), 0) << "loads do not notify";

    const QString interrupted = QStringLiteral("Interrupted: the app was closed while this transfer ran");
    // An empty error means the restored transfer must carry no error at all, which differs from an
    // error with an empty message.
    struct Restored {
        QString key;
        TransferQueueStatus status;
        std::optional<QString> error;
    };
    // Whatever ran when the app stopped comes back failed; nothing runs it any more.
    const QList<Restored> expected{
        {*running.fileUpload.fingerprint, TransferQueueStatus::error, interrupted},
        {*taken.fileUpload.fingerprint, TransferQueueStatus::error, interrupted},
        {*done.fileUpload.fingerprint, TransferQueueStatus::completed, std::nullopt},
        {dl.fingerprint, TransferQueueStatus::error, interrupted},
        {*failedSync.fileUpload.fingerprint, TransferQueueStatus::error, std::nullopt},
        {offline.fingerprint, TransferQueueStatus::completed, std::nullopt},
    };
    QList<QString> expectedKeys;
    for (const Restored& restored : expected)
        expectedKeys.append(restored.key);
    // Comparing the whole key list checks the order and the missing upload in one step.
    EXPECT_EQ(next->transfers().keys(), expectedKeys);
    for (const Restored& restored : expected) {
        SCOPED_TRACE(restored.key.toStdString());
        const Transfer& transfer = transferBase(*next->transfers().find(restored.key));
        EXPECT_EQ(transfer.status, restored.status);
        EXPECT_EQ(transfer.backendError ? std::optional(transfer.backendError->message) : std::nullopt, restored.error);
    }
    const auto& restoredRunning = std::get<UploadTransfer>(*next->transfers().find(expectedKeys[0]));
    // An interrupted upload to a folder key can be tried again, unlike the direct one checked
    // next.
    EXPECT_TRUE(restoredRunning.canRetry());
    const auto& restoredSync = std::get<UploadTransfer>(*next->transfers().find(expectedKeys[4]));
    EXPECT_TRUE(restoredSync.isDirectUpload()) << "a sync upload must never be retried through the queue";
    EXPECT_FALSE(restoredSync.canRetry());
    // Every download is stored as "download", so an offline download reads back as one.
    EXPECT_EQ(std::get<DownloadTransfer>(*next->transfers().find(expectedKeys[5])).type, FileTransferType::download);

    // Three texts were planted and two come back: the sync upload is left out and the other two
    // keep their order.
    ASSERT_EQ(next->waitingQueue().size(), 2);
    EXPECT_EQ(next->waitingQueue()[0].taskId, q1.taskId);
    EXPECT_EQ(next->waitingQueue()[1].fileUpload, q2.fileUpload);
    EXPECT_EQ(next->waitingQueue()[0].appVersion, "2.0.0");
}

// The stored form keeps neither a download's file nor its kind: a restored download gets them back
// from the download place whose hash is its fingerprint, and only then offers Retry.
TEST_F(TransferManagerTest, aRestoredDownloadIsFoundAgainAmongTheDownloadPlaces)
{
    // No file is created at any of the download paths in this test, so a match can only come from
    // comparing hashes, not from finding a file on disk.
    const QString folder = files.path();
    const QString offlineFolder = files.filePath(QStringLiteral("offline"));
    // Gives the transfer the identity of a download written to this path: the SHA-256 of the UTF-8
    // path, used as both fingerprint and task id.
    const auto at = [](DownloadTransfer transfer, const QString& path) {
        transfer.fingerprint = transfer.taskId = sha256Hex(path.toUtf8());
        return transfer;
    };
    // An empty localPath means that no place should match; the transfer is then still expected,
    // but without a file and without Retry.
    struct Case {
        const char* what;
        DownloadTransfer stored;
        std::optional<QString> localPath;
        FileTransferType type;
    };
    // The ZIP member's hash is made from its id, which is not one of the candidate paths. The last
    // case keeps its plain "dl-" fingerprint and has ".." as its name.
    const QList<Case> cases{
        {"into the download folder", at(download(QStringLiteral("docs/a.pdf")), folder + QStringLiteral("/a.pdf")),
         folder + QStringLiteral("/a.pdf"), FileTransferType::download},
        {"under a numbered name", at(download(QStringLiteral("docs/b.pdf")), folder + QStringLiteral("/b (2).pdf")),
         folder + QStringLiteral("/b (2).pdf"), FileTransferType::download},
        {"an offline copy", at(download(QStringLiteral("docs/c.pdf")), offlineFolder + QStringLiteral("/c.pdf")),
         offlineFolder + QStringLiteral("/c.pdf"), FileTransferType::offline},
        {"a ZIP member (keyed by its id)", at(download(QStringLiteral("docs/d.pdf")), QStringLiteral("docs/d.pdf")),
         std::nullopt, FileTransferType::download},
        {"a name no download writes under", download(QStringLiteral("docs/..")), std::nullopt, FileTransferType::download},
    };
    for (const Case& c : cases)
        manager->addTransfer(c.stored.fingerprint, c.stored);
    test::run(manager->dispose());

    auto next = restarted();
    // Must be set before loadTransfers, because the lookup happens while the stored entries are
    // being restored.
    next->setDownloadPlaces([&](const RemoteEntry& entry) {
        QList<DownloadPlace> places = downloadFolderPlaces(folder, entry);
        places.append({offlineFolder + u'/' + entry.name.value_or(QString()), FileTransferType::offline});
        return places;
    });
    test::run(next->loadTransfers());
    ASSERT_EQ(next->transfers().size(), cases.size()) << "a download whose place is not found is still restored";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& restored = std::get<DownloadTransfer>(*next->transfers().find(c.stored.fingerprint));
        EXPECT_EQ(restored.localPath, c.localPath);
        // The stored form says "download" for all of these, so an offline type can only come from
        // the place that matched.
        EXPECT_EQ(restored.type, c.type);
        // Retry needs to know where the file goes, so it is offered exactly when a place was
        // found.
        EXPECT_EQ(restored.canRetry(), c.localPath.has_value());
    }
}

TEST_F(TransferManagerTest, aBadEntryIsSkippedAndAnUnreadableWholeIsKeptUntilTheQueueChanges)
{
    const auto good = queuedUpload(QStringLiteral("good.txt"));
    const auto dl = download(QStringLiteral("d.bin"));
    // Each bad entry stands before a good one, so a load that stopped at the first failure would
    // lose entries that can be read.
    Json map = Json::object();
    map["bad"] = Json::parse(R"({"fileEntry":null,"status":"Running","taskId":"t","fileUpload":{"path":"/x"},"type":"upload"})");
    map[good.fileUpload.fingerprint->toStdString()] = good.toJson();
    // The entry has no id, which reading a remote entry requires.
    map["broken-download"] = Json::parse(R"({"fileEntry":{"name":"no id"},"status":"waiting","type":"download"})");
    map[dl.fingerprint.toStdString()] = dl.toJson();
    store(QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey"), QString::fromStdString(map.dump()));
    store(QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey"),
          QString::fromStdString(Json::array({Json::object(), good.toJson()}).dump()));

    LogCapture log;
    test::run(manager->loadTransfers());
    test::run(manager->loadWaitingQueue());
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    EXPECT_EQ(manager->transfers().keys(), (QList<QString>{*good.fileUpload.fingerprint, dl.fingerprint}));
    EXPECT_EQ(manager->waitingQueue().size(), 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("WARNING Skipped a stored transfer that cannot be read: bad")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("WARNING Skipped a stored transfer that cannot be read: broken-download")));

    // JSON cut off in the middle: no entry can be picked out of it, so the text fails as a whole.
    const QString unreadable = QStringLiteral("{\"truncated\": [");
    store(QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey"), unreadable);
    test::run(manager->loadTransfers());
    EXPECT_TRUE(manager->transfers().isEmpty());
    // Dispose flushes the collections. The empty map left by the failed load must not be written
    // over the text, which is still the only copy of those transfers.
    test::run(manager->dispose());
    EXPECT_EQ(storedTransfers(profileA), unreadable) << "an unreadable text is not replaced by nothing";

    // A real change ends that protection: the next save replaces the unreadable text with the one
    // upload now in memory.
    put(good); // the user changes the queue
    timers.transfers().fire();
    EXPECT_EQ(manager->transfers().size(), 1);
    EXPECT_NE(storedTransfers(profileA), unreadable);
}

TEST_F(TransferManagerTest, aPendingSaveIsWrittenToTheProfileItBelongsTo)
{
    const auto ofA = queuedUpload(QStringLiteral("of-a.txt"));
    put(ofA);
    // Both collections now have an unsaved change for alpha, and neither timer is fired before the
    // switch.
    manager->enqueueUploads({queuedUpload(QStringLiteral("queued-a.txt")).fileUpload});

    // The profile switch: the new profile becomes active, then its collections are loaded.
    session.setActiveProfile(profileB);
    // The session already names beta here, so the pending saves have to go to the profile the data
    // was loaded or made under, not to the active one, before the collections are replaced.
    test::run(manager->loadTransfers());
    test::run(manager->loadWaitingQueue());
    EXPECT_TRUE(manager->transfers().isEmpty());
    EXPECT_TRUE(manager->waitingQueue().isEmpty());

    // The full text is compared, so the late save has to be complete and not just present.
    Json expected = Json::object();
    expected[ofA.fileUpload.fingerprint->toStdString()] = ofA.toJson();
    EXPECT_EQ(storedTransfers(profileA)->toStdString(), expected.dump());
    EXPECT_EQ(Json::parse(storedQueue(profileA)->toStdString()).size(), 1u);
    EXPECT_FALSE(storedTransfers(profileB)) << "the old profile's transfers never reach the new profile's box";

    // Once loaded, the collections belong to the new profile.
    const auto ofB = queuedUpload(QStringLiteral("of-b.txt"));
    put(ofB);
    // From here on the same timer writes to beta's box, and alpha's stored text stays as it was.
    timers.transfers().fire();
    EXPECT_TRUE(storedTransfers(profileB)->contains(*ofB.fileUpload.fingerprint));
    EXPECT_FALSE(storedTransfers(profileA)->contains(*ofB.fileUpload.fingerprint));
}

TEST_F(TransferManagerTest, flushBeforeSignOutAndNoSaveWithoutAnActiveProfile)
{
    const auto upload = queuedUpload(QStringLiteral("a.txt"));
    put(upload);
    // The pending save is written before the memory is emptied. In the other order the upload
    // would be lost, or an empty map stored in its place.
    test::run(manager->clearForSignOut());
    EXPECT_TRUE(storedTransfers(profileA)->contains(*upload.fileUpload.fingerprint));
    EXPECT_TRUE(manager->transfers().isEmpty());

    session.setActiveProfile(std::nullopt);
    // With no active profile there is no box to write to, so the change stays in memory and the
    // fired save has to do nothing instead of failing.
    put(upload);
    timers.transfers().fire();
    // Has to finish without an exception, because test::run would not return from a failing task.
    test::run(manager->saveWaitingQueue());
    // Loading, unlike saving, reports the missing profile as an error, hence the helper that
    // rethrows it.
    EXPECT_THROW(runRethrowing(manager->loadTransfers()), NoActiveProfileError);
    session.setActiveProfile(profileA);
    EXPECT_TRUE(storedTransfers(profileA)->contains(*upload.fileUpload.fingerprint));
    EXPECT_FALSE(storedQueue(profileA));
}

TEST_F(TransferManagerTest, removalsSwapInACopyAndScheduleTheMatchingSave)
{
    const auto inMap = queuedUpload(QStringLiteral("a.txt"));
    const auto waiting = queuedUpload(QStringLiteral("w.txt"));
    put(inMap);
    manager->enqueueUploads({waiting.fileUpload});
    // Both saves are run first, so a timer found active below can only have been started by a
    // removal.
    timers.transfers().fire();
    timers.waitingQueue().fire();
    // Copied before the removal, as code walking over the entries would do; removing must leave
    // this copy untouched.
    const TransferMap before = manager->transfers();

    manager->removeQueuedUpload(waiting);
    EXPECT_TRUE(manager->waitingQueue().isEmpty());
    // Only the collection that changed is saved: removing from the queue leaves the map's timer
    // alone.
    EXPECT_TRUE(timers.waitingQueue().isActive());
    EXPECT_FALSE(timers.transfers().isActive());

    manager->removeTransfers({*inMap.fileUpload.fingerprint});
    EXPECT_TRUE(manager->transfers().isEmpty());
    EXPECT_EQ(before.size(), 1) << "a copy that is being iterated keeps its entries";
    EXPECT_TRUE(timers.transfers().isActive());
}

TEST_F(TransferManagerTest, progressIsThrottledAcrossTransfersAndNeverSaved)
{
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    // The clock reads the local variable each time, so assigning to it moves the manager's time
    // forward without waiting.
    Clock::setForTesting([&] { return now; });
    const auto a = queuedUpload(QStringLiteral("a.txt"));
    const auto b = queuedUpload(QStringLiteral("b.txt"));
    put(a);
    put(b);
    // Clears the save scheduled by the two additions, so the last check can show that progress
    // updates schedule none.
    timers.transfers().fire();
    const QString keyA = *a.fileUpload.fingerprint;
    const QString keyB = *b.fileUpload.fingerprint;
    QSignalSpy notified(manager.get(), &TransferManager::changed);
    // Looks the transfer up again on every call, since an update may have replaced the entry in
    // the map.
    auto progressOf = [&](const QString& key) { return transferBase(*manager->transfers().find(key)).progress; };

    manager->updateProgress(keyA, TransferProgress::init(100, 10));
    EXPECT_EQ(progressOf(keyA).percentage, 10);
    EXPECT_EQ(transferBase(*manager->transfers().find(keyA)).status, TransferQueueStatus::inProgress);
    // The limit is shared: 200 ms after the update of the first transfer, the first update of the
    // second one is still dropped.
    now = now.addMSecs(200);
    manager->updateProgress(keyB, TransferProgress::init(100, 12));
    EXPECT_EQ(progressOf(keyB).percentage, 0) << "dropped updates are not stored";
    // At 210 ms after the first shown update, 100 percent gets through for the transfer whose 12
    // percent was just dropped.
    now = now.addMSecs(10);
    manager->updateProgress(keyB, TransferProgress::init(100, 100));
    EXPECT_EQ(progressOf(keyB).percentage, 100);
    // Five seconds rule out the time limit. The update is dropped because its 100 percent equals
    // the last one shown, even though that belonged to the other transfer, so this one stays at
    // 10.
    now = now.addMSecs(5000);
    manager->updateProgress(keyA, TransferProgress::init(100, 100));
    EXPECT_EQ(progressOf(keyA).percentage, 10) << "equal to the last shown one, from another transfer";
    // An unknown key is ignored. The two notifications counted next are the first transfer at 10
    // percent and the second at 100.
    manager->updateProgress(QStringLiteral("unknown"), TransferProgress::init(100, 50));
    EXPECT_EQ(notified.count(), 2);
    EXPECT_FALSE(timers.transfers().isActive());
}

TEST_F(TransferManagerTest, reportsEndTransfersOnceAndPublishTheUploadedEntry)
{
    // The extension is in capitals, so the "image" type expected below also shows that case does
    // not matter.
    const auto upload = queuedUpload(QStringLiteral("a.JPG"));
    const QString key = *upload.fileUpload.fingerprint;
    put(upload);
    timers.transfers().fire();
    QList<RemoteEntry> published;
    QObject::connect(manager.get(), &TransferManager::uploadedEntry, [&](const RemoteEntry& e) { published.append(e); });

    test::run(manager->onTransferFinished(key, QStringLiteral("photos/2024/a.JPG")));
    // The second report finds the transfer already ended and must not publish the entry again.
    test::run(manager->onTransferFinished(key, QStringLiteral("photos/2024/a.JPG")));
    // The entry may arrive after the task has returned, so the test waits for it and then runs the
    // event loop once more, giving a wrong second one the chance to show up before counting.
    test::waitUntil([&] { return !published.isEmpty(); });
    QCoreApplication::processEvents();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].id, "photos/2024/a.JPG");
    // The parent is the key up to and including its last slash.
    EXPECT_EQ(published[0].parentId, "photos/2024/");
    EXPECT_EQ(published[0].name, "a.JPG");
    EXPECT_EQ(published[0].filePath, "photos/2024/a.JPG");
    EXPECT_EQ(published[0].fileSize, 100);
    EXPECT_EQ(published[0].type, "image") << "typed by the listings' own media kinds";
    EXPECT_EQ(transferBase(*manager->transfers().find(key)).status, TransferQueueStatus::completed);
    EXPECT_TRUE(timers.transfers().isActive());

    // A key without a slash has an empty parent, not an unset one.
    const auto root = queuedUpload(QStringLiteral("r.txt"));
    put(root);
    test::run(manager->onTransferFinished(*root.fileUpload.fingerprint, QStringLiteral("r.txt")));
    test::waitUntil([&] { return published.size() == 2; });
    EXPECT_EQ(published[1].parentId, "");
    EXPECT_EQ(published[1].type, "text");

    // The download takes the same finishing call as an upload; the final count shows that it adds
    // no published entry.
    const auto dl = download(QStringLiteral("d.bin"));
    manager->addTransfer(dl.fingerprint, dl);
    test::run(manager->onTransferFinished(dl.fingerprint, QStringLiteral("d.bin")));
    // Reporting an error for a key not in the map has to be harmless.
    manager->markError(QStringLiteral("unknown"), initAppError(QStringLiteral("x")));
    const auto failing = queuedUpload(QStringLiteral("f.txt"));
    put(failing);
    manager->markError(*failing.fileUpload.fingerprint, initAppError(QStringLiteral("Upload cancelled")));
    const auto& failed = transferBase(*manager->transfers().find(*failing.fileUpload.fingerprint));
    EXPECT_EQ(failed.status, TransferQueueStatus::error);
    EXPECT_EQ(failed.backendError->message, "Upload cancelled");
    // Lets queued signals be delivered first, otherwise an entry wrongly published for the
    // download could be missed.
    QCoreApplication::processEvents();
    EXPECT_EQ(published.size(), 2) << "downloads publish no entry";
}

TEST_F(TransferManagerTest, cancelLeavesTheStatusAndFiresTheRequestToken)
{
    auto dl = download(QStringLiteral("d.bin"));
    // The token is shared, so the test's copy of the transfer sees the cancellation made through
    // the manager's entry.
    dl.cancelToken = std::make_shared<S3CancelToken>();
    manager->addTransfer(dl.fingerprint, dl);
    // Clears the save from the addition, so the active timer checked at the end comes from the
    // cancel.
    timers.transfers().fire();
    manager->cancelTransfer(dl.fingerprint);
    EXPECT_TRUE(dl.cancelToken->isCancelled());
    // Cancelling only asks the request to stop; the transfer still counts as running right after
    // the call.
    EXPECT_EQ(transferBase(*manager->transfers().find(dl.fingerprint)).status, TransferQueueStatus::inProgress);
    EXPECT_TRUE(timers.transfers().isActive());
}

TEST_F(TransferManagerTest, disposeFlushesBothCollectionsAndLogsEachStep)
{
    const auto upload = queuedUpload(QStringLiteral("a.txt"));
    put(upload);
    manager->enqueueUploads({queuedUpload(QStringLiteral("b.txt")).fileUpload});
    // Started after the changes, so the exact comparison below covers only what dispose logs.
    LogCapture log;
    test::run(manager->dispose());
    // The list fixes the order, waiting queue before the map, and one extra log line would fail it
    // too.
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("INFO Transfer queue dispose"),
                                      QStringLiteral("INFO Flushed waiting queue"),
                                      QStringLiteral("INFO Flushed queue")}));
    // Neither timer was fired, so both stored texts can only come from dispose.
    EXPECT_TRUE(storedTransfers(profileA)->contains(*upload.fileUpload.fingerprint));
    EXPECT_EQ(Json::parse(storedQueue(profileA)->toStdString()).size(), 1u);
}

