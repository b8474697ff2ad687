// A download the app was killed in: after the restart it is listed as failed with the interrupted
// text and a Retry that downloads it again through the transfer manager, and no Cancel.
#include "transfers/DownloadPaths.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersScreenActions.h"

#include "platform/BoxStore.h"
#include "platform/Hashes.h"

#include "support/Async.h"
#include "support/DownloadPeers.h"
#include "support/TestFiles.h"
#include "support/UploadRunnerFixture.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 objectSize = 8 * 1024 * 1024;
const QString storedName = QStringLiteral("big.bin");

QStringList folderEntries(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    entries.sort();
    return entries;
}

class DownloadKillTest : public UploadRunnerTest {
protected:
    void SetUp() override
    {
        UploadRunnerTest::SetUp();
        putObjectWithHeaders(peer_, bucket_, storedName, patternBytes(objectSize, 7));
    }

    // Runs the helper's download into folder until the moment, kills it there, and loads its boxes
    // into a restarted manager that finds downloads of the entry in that folder.
    void killChildAt(const char* moment, const QString& folder, const QString& boxes)
    {
        manager_.reset();
        BoxStore::instance().closeAll();
        // The reply is held from its start, or after its first megabyte, so the moment stays.
        const QByteArray name(moment);
        if (name != "doneUnsaved")
            proxy_->setHoldFilter([](const UploadProxy::Request& request) { return request.method == "GET"; },
                                  name == "bodyWritten" ? 1024 * 1024 : 0);
        const auto released = qScopeGuard([this] { proxy_->setHoldFilter({}); });
        QProcess child;
        child.start(QStringLiteral(TRANSFERS_TEST_HELPER),
                    {QStringLiteral("download"), boxes, folder, storedName, QString::number(objectSize), bucket_,
                     QString::number(proxy_->port()), QString::fromLatin1(moment)});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains("\nkilling\n") || child.state() != QProcess::Running;
            },
            std::chrono::seconds(120));
        ASSERT_TRUE(output.contains("\nkilling\n")) << output.toStdString() << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        BoxStore::instance().init(boxes);
        activate(upload::uploadProfile(peer_, proxy_->port(), bucket_)); // the child's
        restartManager();
        manager_->setDownloadPlaces([folder](const RemoteEntry& entry) { return downloadFolderPlaces(folder, entry); });
        runRethrowing(manager_->loadTransfers());
    }

    const DownloadTransfer* download(const QString& key) const
    {
        const AnyTransfer* found = manager_->transfers().find(key);
        return found ? std::get_if<DownloadTransfer>(found) : nullptr;
    }
};

} // namespace

// Killed before any byte came back, with part of the body in the temporary file, and after the
// file was complete but before the map said so: each time the download comes back failed with
// Retry and no Cancel, and the retry leaves the whole file and nothing else. A complete file is
// never replaced: the retry takes the next free name.
TEST_F(DownloadKillTest, aDownloadCutOffByAKillComesBackInterruptedAndItsRetryDownloadsIt)
{
    const QByteArray expected = patternBytes(objectSize, 7);
    struct Case {
        const char* moment;
        QStringList filesAfterRetry;
    };
    const QList<Case> cases{
        {"requestSent", {QStringLiteral("big.bin")}},
        {"bodyWritten", {QStringLiteral("big.bin")}},
        {"doneUnsaved", {QStringLiteral("big (1).bin"), QStringLiteral("big.bin")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        QTemporaryDir folder;
        QTemporaryDir boxes;
        killChildAt(c.moment, folder.path(), boxes.path());
        if (HasFatalFailure())
            return;

        const QString key = sha256Hex(folder.filePath(storedName).toUtf8());
        const DownloadTransfer* restored = download(key);
        ASSERT_TRUE(restored) << "the download is gone";
        EXPECT_EQ(restored->status, TransferQueueStatus::error);
        ASSERT_TRUE(restored->backendError);
        EXPECT_EQ(restored->backendError->message, QStringLiteral("Interrupted: the app was closed while this transfer ran"));
        const TransferRow row{key, *manager_->transfers().find(key), false};
        EXPECT_TRUE(canRetry(row));
        EXPECT_FALSE(canCancel(row)) << "nothing runs it to cancel";

        ASSERT_TRUE(retryTransfer(*manager_, key)); // the row's Retry
        // The retry registers its download at once, under the name it writes.
        const QString retriedKey = sha256Hex(folder.filePath(c.filesAfterRetry.first()).toUtf8());
        ASSERT_TRUE(download(retriedKey));
        waitUntil([&] { return download(retriedKey)->status != TransferQueueStatus::inProgress; }, std::chrono::seconds(60));
        EXPECT_EQ(download(retriedKey)->status, TransferQueueStatus::completed);
        EXPECT_EQ(folderEntries(folder.path()), c.filesAfterRetry);
        for (const QString& file : c.filesAfterRetry)
            EXPECT_EQ(readFile(folder.filePath(file)), expected) << file.toStdString();
        EXPECT_EQ(manager_->transfers().size(), 1) << "the failed record stays beside its retry";
        manager_.reset();
        BoxStore::instance().closeAll();
    }
}
