/*
 * Checks how files get into the upload queue and from there into storage, both as local paths and
 * as files dropped on a web page. Queuing and running are separate steps: one call leaves the
 * items waiting, another also starts the runner, and the web drop hands over streams instead of
 * paths. A test opens its target folder before it reads the current folder's id, and waits for the
 * uploads to end before it looks at what is stored.
 */
#include "browser/listing/DriveState.h"

#include "core/AppGlobals.h"
#include "platform/Platform.h"
#include "storage/RemotePath.h"
#include "transfers/FileUploadTask.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"

#include "support/Async.h"
#include "support/UploadRunnerDriveFixture.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <openssl/evp.h>

using namespace tessary;
using namespace tessary::test;

namespace {

QString sha256Hex(const QByteArray& data)
{
    // The buffer fits the largest digest OpenSSL knows, and the call reports how much it used. For
    // SHA-256 that is 32 bytes, hence 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

DroppedWebFile webFile(const QString& name, QByteArray bytes, QString mimeType = QStringLiteral("text/plain"))
{
    DroppedWebFile file;
    file.name = name;
    file.mimeType = std::move(mimeType);
    const qint64 size = bytes.size();
    // A coroutine lambda reads its captures from the lambda object, so this file must outlive the
    // task that length() returns.
    file.length = [size]() -> QCoro::Task<qint64> { co_return size; };
    // The bytes are captured by value and each call makes a new buffer, so every open starts at
    // the first byte.
    file.open = [bytes] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    };
    return file;
}

// A dropped web file whose bytes the browser cannot read any more.
DroppedWebFile unreadableWebFile(const QString& name, const QString& mimeType, const char* failure)
{
    DroppedWebFile file = webFile(name, {}, mimeType);
    // The co_return is never reached, but it makes the lambda a coroutine. The exception then
    // travels in the task and comes out where it is awaited, as a failed read would, and not from
    // the call itself.
    file.length = [failure]() -> QCoro::Task<qint64> {
        throw std::runtime_error(failure);
        co_return 0;
    };
    return file;
}

} // namespace

TEST_F(UploadRunnerDriveTest, enqueueUploadsQueuesAllOrNothingAndNotifiesOnce)
{
    const QString a = patternFile(QStringLiteral("a.txt"), 100, 1);
    const QString b = patternFile(QStringLiteral("b.txt"), 200, 2);
    QSignalSpy changed(manager_.get(), &TransferManager::changed);

    folderUploads_->enqueueUploads({a, b}, QStringLiteral("docs/"));

    ASSERT_EQ(manager_->waitingQueue().size(), 2);
    EXPECT_EQ(changed.size(), 1);
    for (const UploadTransfer& item : manager_->waitingQueue()) {
        EXPECT_EQ(item.fileUpload.destination, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        // The task is identified by the upload's fingerprint, which must be set by the time the
        // item is queued.
        EXPECT_EQ(item.taskId, *item.fileUpload.fingerprint);
        EXPECT_EQ(item.status, TransferQueueStatus::waiting);
        EXPECT_EQ(item.appVersion, appVersion());
    }
    EXPECT_EQ(manager_->waitingQueue()[1].fileUpload.path, b);
    // Waiting items are not transfers yet, as nothing has started the runner.
    EXPECT_TRUE(manager_->transfers().isEmpty());

    // A path that names no file (gone, or a folder) refuses the whole call.
    for (const QString& bad : {QDir(folder_.path()).filePath(QStringLiteral("gone.txt")), folder_.path()}) {
        // The bad path is tried in both places. When it comes second, a.txt has already been
        // accepted as the call fails, and the unchanged count of 2 below proves that it was not
        // queued.
        EXPECT_THROW(folderUploads_->enqueueUploads({a, bad}, QString()), UploadSourceMissingError) << bad.toStdString();
        EXPECT_THROW(folderUploads_->enqueueUploads({bad, a}, QString()), UploadSourceMissingError) << bad.toStdString();
    }
    EXPECT_EQ(manager_->waitingQueue().size(), 2);
}

TEST_F(UploadRunnerDriveTest, enqueueUploadsAndRunSavesTheQueueAndUploadsIntoTheCurrentFolder)
{
    const QString a = patternFile(QStringLiteral("a.txt"), 3000, 1);
    const QString b = patternFile(QStringLiteral("b.txt"), 4000, 2);
    openFolder(QStringLiteral("photos/"));

    folderUploads_->enqueueUploadsAndRun({a, b}, driveState_->currentFolderId());
    // The runner has to be active as soon as the call returns, before the event loop turns.
    EXPECT_TRUE(manager_->uploadRunner().isActive());
    waitForUploads();

    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("photos/a.txt"), QStringLiteral("photos/b.txt")}));
    // The pattern depends on size and seed, so the contents can be made again here, and mixing up
    // the two files would show.
    EXPECT_EQ(storedBytes(QStringLiteral("photos/b.txt")), upload::patternBytes(4000, 2));
}

TEST_F(UploadRunnerDriveTest, webDropsStreamIntoTheCurrentFolderAndUnreadableOnesSayWhy)
{
    Platform::overrideForTesting(PlatformKind::Web);
    const QString password = QStringLiteral("web drop");
    const StorageProfile encrypted = profile(password);
    activate(encrypted);
    // The folder's key is its encrypted name plus the slash, since stored keys are encrypted.
    const QString folderKey = encryptRemotePath(QStringLiteral("Inbox"), encrypted) + u'/';
    openFolder(folderKey);
    const QByteArray bytes = upload::patternBytes(150 * 1024, 7);
    const char* revoked = "Exception: Could not load Blob from its URL. Has it been revoked?";

    // "Folder" is taken for a folder because two signs meet: no MIME type and a revoked blob. The
    // next two have one sign each, a revoked blob with a MIME type and no MIME type with another
    // error, and count as plain failures.
    test::run(folderUploads_->uploadDroppedWebFiles(
        {webFile(QStringLiteral("note.txt"), bytes), unreadableWebFile(QStringLiteral("Folder"), QString(), revoked),
         unreadableWebFile(QStringLiteral("x.txt"), QStringLiteral("text/plain"), revoked),
         unreadableWebFile(QStringLiteral("y.txt"), QString(), "Exception: something else")},
        driveState_->currentFolderId()));
    const QString objectKey = folderKey + encryptRemotePath(QStringLiteral("note.txt"), encrypted);
    // The upload is looked up under the SHA-256 of its full object key, where folder and file name
    // are encrypted separately.
    const QString key = sha256Hex(objectKey.toUtf8());
    waitForUploads();
    // Done before the first ASSERT, which could otherwise leave the test with the override in
    // force.
    Platform::resetOverride();

    ASSERT_TRUE(manager_->transfers().contains(key));
    EXPECT_EQ(upload(key).status, TransferQueueStatus::completed) << errorMessage(key).toStdString();
    EXPECT_EQ(upload(key).fileUpload.name, QStringLiteral("note.txt"));
    const QString local = QDir(folder_.path()).filePath(QStringLiteral("note.txt"));
    // The drop had no file on disk, so the same bytes are written to one for the comparison.
    upload::writePatternFile(local, bytes.size(), 7);
    expectStoredEncrypted(password, QStringLiteral("Inbox/note.txt"), local);
    EXPECT_EQ(snackTexts(), (QStringList{QStringLiteral("Folder upload is not yet supported"),
                                         QStringLiteral("Drag&drop upload has failed"),
                                         QStringLiteral("Drag&drop upload has failed")}));
}

TEST_F(UploadRunnerDriveTest, webDropsDoNothingOnDesktop)
{
    // No override here, so the call sees the desktop the test runs on.
    test::run(folderUploads_->uploadDroppedWebFiles({webFile(QStringLiteral("note.txt"), "abc")}, QString()));
    EXPECT_TRUE(manager_->transfers().isEmpty());
    EXPECT_TRUE(storedKeys().isEmpty());
}
