/*
 * Checks what the transfers screen is built on: the rows a TransferListModel derives from a
 * TransferManager, the rules for retrying a failed upload, and the mapping between a tab and its
 * location string. The fixture places transfers straight into the manager's map or waiting queue,
 * and the tests read them back through the model's roles and signals. No upload runs here, because
 * retryUpload is handed a counter where a real caller would start the runner.
 */
#include "storage/ProfileSession.h"
#include "transfers/TransferListModel.h"

#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/UploadService.h"

#include "support/Async.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class TransfersScreenModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // BoxStore is one instance for the whole process, so boxes left open by an earlier test
        // are closed before it is pointed at this test's own directory.
        ASSERT_TRUE(boxDir.isValid());
        BoxStore::instance().closeAll();
        BoxStore::instance().init(boxDir.path());
        setAppVersion(QStringLiteral("2.0.0"));
        StorageProfile profile;
        profile.bucketName = QStringLiteral("alpha");
        profile.keyId = QStringLiteral("key");
        profile.endpoint = QStringLiteral("s3.example.test");
        profile.host = QStringLiteral("s3.example.test");
        profile.useSSL = true;
        session.setActiveProfile(profile);
    }
    void TearDown() override
    {
        BoxStore::instance().closeAll();
    }

    // Writes a real file first, because the fingerprint that serves as the map key is taken from
    // the LocalFileRef of that path. With direct set, the destination is a plain folder and the
    // transfer gets the file path where it otherwise gets the fingerprint.
    UploadTransfer upload(const QString& name, TransferQueueStatus status, FileTransferType type = FileTransferType::upload,
                          bool direct = false)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        LocalFileRef ref(path, direct ? UploadDestination::intoPlainFolder(QStringLiteral("Plain Folder/"))
                                : UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        UploadTransfer::Options options;
        options.status = status;
        options.type = type;
        return UploadTransfer(ref, direct ? path : *ref.fingerprint, appVersion(), options);
    }
    QString put(const UploadTransfer& transfer)
    {
        // The key is the fingerprint for direct uploads too, so tests can address both forms the
        // same way.
        manager.addTransfer(*transfer.fileUpload.fingerprint, transfer);
        return *transfer.fileUpload.fingerprint;
    }
    QString putDownload(const QString& name, TransferQueueStatus status, FileTransferType type = FileTransferType::download)
    {
        RemoteEntry entry;
        entry.id = QStringLiteral("docs/") + name;
        entry.name = name;
        entry.fileSize = 100;
        DownloadTransfer::Options options;
        options.status = status;
        options.type = type;
        // The prefix keeps download keys apart from upload fingerprints in the one map both kinds
        // share.
        const QString key = QStringLiteral("dl-") + name;
        manager.addTransfer(key, DownloadTransfer(entry, key, QStringLiteral("task-") + name, options));
        return key;
    }

    QTemporaryDir boxDir;
    QTemporaryDir files;
    AppSettings settings;
    ProfileSession session;
    AppDirectories directories;
    NotificationService notifications;
    DriveService drive;
    DownloadService downloads{session};
    UploadService uploads;
    // Members are constructed in declaration order and destroyed in reverse, so the services and
    // the session passed in here have to stay declared above the manager.
    TransferManager manager{notifications, downloads, uploads, session};
    int runnerStarts = 0;
    // Counts the call and leaves the queue alone, so a test can inspect exactly what retryUpload
    // put there.
    const UploadRunnerStart countStart = [this](TransferManager&) { ++runnerStarts; };
};

// Renders a row as "Section/Name", for example "Uploads/up-1.txt", so one list comparison checks
// grouping and order together.
QStringList namesAndSections(const TransferListModel& model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        shown.append(model.data(index, TransferListModel::SectionRole).toString() + u'/' +
                     model.data(index, TransferListModel::NameRole).toString());
    }
    return shown;
}

} // namespace

// The kinds are added interleaved, with up-1 and up-2 far apart, so neither the section order nor
// the grouping can come from insertion order by chance.
TEST_F(TransfersScreenModelTest, sectionsComeInTheirFixedOrderKeepingTheManagersOrderWithin)
{
    using T = FileTransferType;
    const auto failed = TransferQueueStatus::error;
    put(upload(QStringLiteral("sync-up.txt"), failed, T::sync_upload, true));
    put(upload(QStringLiteral("up-1.txt"), failed));
    putDownload(QStringLiteral("sync-down.bin"), failed, T::sync_download);
    put(upload(QStringLiteral("photo.jpg"), failed, T::backup, true));
    putDownload(QStringLiteral("down.bin"), failed);
    putDownload(QStringLiteral("kept.bin"), failed, T::offline);
    put(upload(QStringLiteral("up-2.txt"), failed));
    // Has a status the failed tab does not show, so it must be missing from the seven expected
    // rows.
    putDownload(QStringLiteral("other-tab.bin"), TransferQueueStatus::completed);

    TransferListModel model(manager);
    model.setTab(static_cast<int>(TransfersTab::failed));
    EXPECT_EQ(namesAndSections(model),
              QStringList({"Downloads/down.bin", "Uploads/up-1.txt", "Uploads/up-2.txt", "Offline/kept.bin",
                           "Media backups/photo.jpg", "Sync downloads/sync-down.bin", "Sync uploads/sync-up.txt"}));

    // Waiting: the map's waiting transfers, then the queue, still grouped by kind.
    put(upload(QStringLiteral("restored.txt"), TransferQueueStatus::waiting));
    // This file exists in the queue alone while restored.txt sits in the map. The model has to
    // merge both sources, map first.
    manager.enqueueUploads({upload(QStringLiteral("queued.txt"), TransferQueueStatus::waiting).fileUpload});
    // Added last but expected first, since the Downloads section precedes Uploads.
    putDownload(QStringLiteral("waiting.bin"), TransferQueueStatus::waiting);
    model.setTab(static_cast<int>(TransfersTab::waiting));
    EXPECT_EQ(namesAndSections(model),
              QStringList({"Downloads/waiting.bin", "Uploads/restored.txt", "Uploads/queued.txt"}));
}

// The five keys in the first half each break one condition: a direct upload, a sync upload, one
// still running, a download, and a key the map does not hold.
TEST_F(TransfersScreenModelTest, onlyFailedUploadsOfTheBrowserAreRetried)
{
    using T = FileTransferType;
    const auto failed = TransferQueueStatus::error;
    const QStringList keys{put(upload(QStringLiteral("direct.txt"), failed, T::upload, true)),
                           put(upload(QStringLiteral("sync.txt"), failed, T::sync_upload, true)),
                           put(upload(QStringLiteral("running.txt"), TransferQueueStatus::inProgress)),
                           putDownload(QStringLiteral("down.bin"), failed), QStringLiteral("no-such-key")};
    for (const QString& key : keys)
        EXPECT_FALSE(retryUpload(manager, key, countStart)) << key.toStdString();
    // A refused retry must have no side effect: nothing queued and no runner started.
    EXPECT_TRUE(manager.waitingQueue().isEmpty());
    EXPECT_EQ(runnerStarts, 0);

    const QString key = put(upload(QStringLiteral("failed.txt"), failed));
    // Progress is set before the error so that the failed entry still carries 40 percent. The
    // assertion below confirms that, which makes the later 0 a real reset and not a leftover
    // default.
    manager.updateProgress(key, TransferProgress::init(7, 40));
    manager.markError(key, AppError(QStringLiteral("Error: timeout")));
    ASSERT_EQ(transferBase(*manager.transfers().find(key)).progress.percentage, 40);
    EXPECT_TRUE(retryUpload(manager, key, countStart));
    EXPECT_FALSE(retryUpload(manager, key, countStart)) << "already waiting in the queue";
    ASSERT_EQ(manager.waitingQueue().size(), 1);
    const UploadTransfer& queued = manager.waitingQueue().first();
    EXPECT_EQ(queued.status, TransferQueueStatus::waiting);
    EXPECT_FALSE(queued.backendError);
    EXPECT_EQ(queued.progress.percentage, 0);
    EXPECT_EQ(queued.taskId, key);
    EXPECT_EQ(transferBase(*manager.transfers().find(key)).status, failed) << "the runner changes it when it takes the upload";
    EXPECT_EQ(runnerStarts, 1);
}

// Progress has to arrive as dataChanged on the existing row. A model reset is reserved for a
// change in which rows the tab shows.
TEST_F(TransfersScreenModelTest, progressUpdatesChangeRowsInPlace)
{
    const QString key = putDownload(QStringLiteral("big.bin"), TransferQueueStatus::inProgress);
    TransferListModel model(manager);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    manager.updateProgress(key, TransferProgress::init(100, 50));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(changes.size(), 1);
    // The role gives a fraction, so 50 percent reads as 0.5.
    EXPECT_DOUBLE_EQ(model.data(model.index(0), TransferListModel::ProgressRole).toDouble(), 0.5);

    // Finishing takes the transfer off the tab shown, so this time one reset is expected and no
    // row remains.
    test::run(manager.onTransferFinished(key, QString()));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.count(), 0);
}

TEST(TransfersNavigationTest, theLocationCarriesTheTab)
{
    for (auto tab : {TransfersTab::waiting, TransfersTab::running, TransfersTab::done, TransfersTab::failed})
        EXPECT_EQ(transfersTabOfLocation(transfersScreenLocation(tab)), tab);
    // A missing, empty, unknown, negative or non-numeric tab falls back to the running tab.
    for (const char* location : {"/transfers", "/transfers?tab=", "/transfers?tab=4", "/transfers?tab=-1", "/transfers?tab=x"})
        EXPECT_EQ(transfersTabOfLocation(QString::fromLatin1(location)), TransfersTab::running) << location;
}
