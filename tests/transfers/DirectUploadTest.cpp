// Direct uploads of folder sync and the media backup (TransferManager::uploadFile through
// UploadService) against the S3 test server: object keys, sync rows, replacement of a transfer,
// cancellation of both upload forms and the texts of failed uploads.
#include "core/AppGlobals.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "transfers/UploadService.h"
#include "transfers/UploadTaskChannel.h"

#include "support/Async.h"
#include "support/DownloadHarness.h"
#include "support/LoopbackServer.h"
#include "support/ShortIdleTimeout.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "support/UploadProxy.h"

#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QString password = QStringLiteral("sync password");

// The columns of one row of the table "sync"; absent values read as none.
class DirectUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        setAppVersion(QStringLiteral("test-1.0"));
        // Every progress report passes the display throttle, so a test can act on the first one.
        Clock::setForTesting([tick = std::make_shared<qint64>(0)] {
            return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + 1000 * ++*tick, Qt::UTC);
        });
    }
    void TearDown() override
    {
        setProfileSession(nullptr);
        Clock::reset();
        Platform::resetOverride();
    }

    void useProfile(const StorageProfile& profile)
    {
        harness.reset(); // one box store at a time
        harness = std::make_unique<DownloadHarness>(profile);
        harness->directories.data = AppDirectory{folder.filePath(QStringLiteral("data"))};
        setProfileSession(&harness->session);
    }
    // A fresh bucket of the S3 test server, optionally with encrypted names and content.
    void useS3Peer(const std::optional<QString>& withPassword = std::nullopt)
    {
        peer = S3Peer::get();
        bucket = peer.freshBucket();
        useProfile(upload::uploadProfile(peer, peer.port, bucket, withPassword));
    }
    TransferManager& manager() { return *harness->manager; }

    QString localFile(const QString& name, qint64 size) const
    {
        const QString path = folder.filePath(name);
        upload::writePatternFile(path, size, 7);
        return path;
    }
    // Runs the upload to its end; the fingerprint of its transfer. What the upload completes with
    // (kept in `stored`) says whether its transfer completed.
    QString upload(const QString& path, const std::optional<QString>& parentId,
                   FileTransferType type = FileTransferType::backup)
    {
        const LocalFileRef ref(path, UploadDestination::intoPlainFolder(parentId.value_or(QString())));
        stored = run(manager().uploadFile(ref, type));
        const QString fingerprint = ref.fingerprint.value_or(QString());
        EXPECT_EQ(stored.has_value(), transfer(fingerprint).status == TransferQueueStatus::completed);
        return fingerprint;
    }
    const UploadTransfer& transfer(const QString& fingerprint) const
    {
        const AnyTransfer* found = std::as_const(*harness->manager).transfers().find(fingerprint);
        if (!found)
            throw std::runtime_error("no transfer under " + fingerprint.toStdString());
        return std::get<UploadTransfer>(*found);
    }
    std::optional<QString> failure(const QString& fingerprint) const
    {
        const auto& error = transfer(fingerprint).backendError;
        return error ? std::optional<QString>(error->message) : std::nullopt;
    }
    // Cancels the transfer once it has reported progress above 0 %, while its request runs. The
    // cancel arrives from the event loop, as a tap on the transfers screen does.
    void cancelOnFirstProgress(const QString& path)
    {
        const QString fingerprint = *LocalFileRef(path).fingerprint;
        TransferManager* manager = harness->manager.get();
        QObject::connect(manager, &TransferManager::changed, manager, [this, manager, fingerprint] {
            const AnyTransfer* running = std::as_const(*manager).transfers().find(fingerprint);
            if (running && transferBase(*running).progress.percentage > 0)
                cancelFromEventLoop(fingerprint);
        });
    }
    // Cancels the transfer as the head of its first PUT reaches the proxy, before any byte of its
    // body has passed on to the server.
    void cancelOnFirstPut(UploadProxy& proxy, const QString& path)
    {
        const QString fingerprint = *LocalFileRef(path).fingerprint;
        proxy.setOnRequest([this, fingerprint](const UploadProxy::Request& request) {
            if (request.method == "PUT")
                cancelFromEventLoop(fingerprint);
        });
    }
    void cancelFromEventLoop(const QString& fingerprint)
    {
        if (cancelled)
            return;
        cancelled = true;
        TransferManager* manager = harness->manager.get();
        QMetaObject::invokeMethod(manager, [manager, fingerprint] { manager->cancelTransfer(fingerprint); },
                                  Qt::QueuedConnection);
    }

    ProcessResult aws(QStringList args) const
    {
        args.prepend(peer.endpoint);
        args.prepend(QStringLiteral("--endpoint-url"));
        const ProcessResult result = runProcess(QStringLiteral("/usr/bin/aws"), args, {}, upload::awsEnvironment(peer));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result;
    }
    QStringList storedKeys() const
    {
        const QByteArray out =
            aws({QStringLiteral("s3api"), QStringLiteral("list-objects-v2"), QStringLiteral("--bucket"), bucket}).out;
        QStringList keys;
        if (out.trimmed().isEmpty())
            return keys; // an empty bucket lists nothing at all
        const auto json = nlohmann::json::parse(out.toStdString());
        for (const auto& object : json.value("Contents", nlohmann::json::array()))
            keys.append(QString::fromStdString(object["Key"].get<std::string>()));
        return keys;
    }
    std::string storedETag(const QString& key) const
    {
        const auto json = nlohmann::json::parse(upload::awsHeadObject(peer, bucket, key).toStdString());
        std::string eTag = json["ETag"].get<std::string>();
        return eTag.substr(1, eTag.size() - 2);
    }
    int unfinishedMultipartUploads() const
    {
        const QByteArray out =
            aws({QStringLiteral("s3api"), QStringLiteral("list-multipart-uploads"), QStringLiteral("--bucket"), bucket}).out;
        if (out.trimmed().isEmpty())
            return 0;
        return static_cast<int>(nlohmann::json::parse(out.toStdString()).value("Uploads", nlohmann::json::array()).size());
    }
    // The rows of the profile's sync-state file, read straight from SQLite.
    QTemporaryDir folder;
    S3Peer peer;
    QString bucket;
    std::unique_ptr<DownloadHarness> harness;
    std::optional<UploadResult> stored;
    bool cancelled = false;
};

} // namespace

TEST_F(DirectUploadTest, syncUploadStoresEncryptedKeyAndCompletesWithItsETag)
{
    useS3Peer(password);
    const QString path = localFile(QStringLiteral("a.txt"), 70'000);
    QList<RemoteEntry> published;
    QObject::connect(harness->manager.get(), &TransferManager::uploadedEntry,
                     [&published](const RemoteEntry& entry) { published.append(entry); });
    const QString fingerprint = upload(path, QStringLiteral("Docs/"), FileTransferType::sync_upload);

    EXPECT_EQ(transfer(fingerprint).status, TransferQueueStatus::completed);
    EXPECT_EQ(transfer(fingerprint).taskId, path);
    EXPECT_EQ(failure(fingerprint), std::nullopt);

    Rclone rclone(password, "s3:" + bucket);
    rclone.addS3Remote(peer);
    const QString objectKey = rclone.encryptName(QStringLiteral("Docs/a.txt"));
    EXPECT_EQ(objectKey.count(u'/'), 1);
    EXPECT_NE(objectKey.section(u'/', 0, 0), QStringLiteral("Docs"));
    EXPECT_EQ(storedKeys(), QStringList{objectKey});
    const ProcessResult content = rclone.run({QStringLiteral("cat"), QStringLiteral("secret:Docs/a.txt")});
    EXPECT_TRUE(content.out == upload::patternBytes(70'000, 7)) << "content differs, " << content.err.toStdString();

    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->eTag, QString::fromStdString(storedETag(objectKey)));

    test::waitUntil([&] { return published.size() == 1; });
    EXPECT_EQ(published[0].id, objectKey);
    EXPECT_EQ(published[0].filePath, QStringLiteral("Docs/a.txt"));
}

TEST_F(DirectUploadTest, samePathTwiceReplacesTheFirstTransferAndMissingFilesAreSkipped)
{
    useS3Peer();
    const QString path = localFile(QStringLiteral("photo.jpg"), 1000);
    const QString first = upload(path, QStringLiteral("Camera/"));
    upload::writePatternFile(path, 2000, 8);
    const QString second = upload(path, QStringLiteral("Camera/"));

    EXPECT_EQ(first, second);
    EXPECT_EQ(manager().transfers().keys(), QList<QString>{first});
    EXPECT_EQ(transfer(second).taskId, path);
    EXPECT_EQ(transfer(second).status, TransferQueueStatus::completed);
    const auto head = nlohmann::json::parse(
        upload::awsHeadObject(peer, bucket, QStringLiteral("Camera/photo.jpg")).toStdString());
    EXPECT_EQ(head["ContentLength"], 2000) << "the second content is stored";

    // A reference made where no file existed has no fingerprint: nothing is registered or sent.
    const LocalFileRef missing(folder.filePath(QStringLiteral("gone.jpg")),
                               UploadDestination::intoPlainFolder(QStringLiteral("Camera/")));
    ASSERT_FALSE(missing.fingerprint.has_value());
    EXPECT_FALSE(run(manager().uploadFile(missing, FileTransferType::backup)));
    EXPECT_EQ(manager().transfers().size(), 1);
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("Camera/photo.jpg")});
}

TEST_F(DirectUploadTest, cancelledSinglePutEndsCancelledWithoutObject)
{
    // Not on progress: the network layer reports it at most every 100 ms, and a fast server may
    // have stored the whole body by the second report.
    useS3Peer();
    UploadProxy proxy(peer.host, static_cast<quint16>(peer.port));
    useProfile(upload::uploadProfile(peer, proxy.port(), bucket));
    const QString path = localFile(QStringLiteral("big.bin"), 40 * MiB);
    cancelOnFirstPut(proxy, path);
    const QString fingerprint = upload(path, std::nullopt);
    // The aborted request may still have a read of its body queued: let it run.
    QTest::qWait(300);

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(transfer(fingerprint).status, TransferQueueStatus::error);
    EXPECT_EQ(failure(fingerprint), QStringLiteral("Upload cancelled"));
    EXPECT_EQ(storedKeys(), QStringList());
}

TEST_F(DirectUploadTest, cancelledMultipartUploadIsAbortedOnTheServer)
{
    useS3Peer();
    const QString path = localFile(QStringLiteral("huge.bin"), 100 * MiB); // the multipart threshold
    cancelOnFirstProgress(path);
    const QString fingerprint = upload(path, QStringLiteral("Backup/"));

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(transfer(fingerprint).status, TransferQueueStatus::error);
    EXPECT_EQ(failure(fingerprint), QStringLiteral("Upload cancelled"));
    EXPECT_EQ(storedKeys(), QStringList());
    EXPECT_EQ(unfinishedMultipartUploads(), 0);
}

TEST_F(DirectUploadTest, refusedPutEndsWithTheUploadsOwnStatusText)
{
    for (const int status : {403, 500}) {
        LoopbackServer server([status](const LoopbackServer::Request&) {
            return LoopbackServer::plain(status, "Refused", "no");
        });
        useProfile(upload::uploadProfile(S3Peer{}, server.port(), QStringLiteral("bucket")));
        const QString path = localFile(QStringLiteral("a.txt"), 100);
        const QString fingerprint = upload(path, QStringLiteral("Docs/"), FileTransferType::sync_upload);

        EXPECT_EQ(transfer(fingerprint).status, TransferQueueStatus::error) << status;
        EXPECT_EQ(failure(fingerprint), "Error: Exception: fileUploadPut HTTP status code: " + QString::number(status));
        EXPECT_EQ(server.requests().size(), 1) << "one PUT, nothing recorded after it";
    }
}

TEST_F(DirectUploadTest, aStalledServerFailsTheUploadAfterTheIdleTimeOutNamingTheHost)
{
    const ShortIdleTimeout idle(std::chrono::milliseconds(300));
    LoopbackServer server([](const LoopbackServer::Request&) {
        LoopbackServer::Response response = LoopbackServer::xml(200, QByteArray(2000, 'x'));
        response.stallAfterBytes = 20;
        return response;
    });
    // Small: one presigned PUT. Past 5 MiB with MD5 verification: signed multipart requests.
    for (const bool multipart : {false, true}) {
        StorageProfile profile = upload::uploadProfile(S3Peer{}, server.port(), QStringLiteral("bucket"));
        profile.md5VerificationEnabled = multipart;
        useProfile(profile);
        const QString path = localFile(QStringLiteral("a.txt"), multipart ? 6 * MiB : 100);
        const QString fingerprint = upload(path, QStringLiteral("Docs/"), FileTransferType::sync_upload);

        EXPECT_EQ(transfer(fingerprint).status, TransferQueueStatus::error) << multipart;
        EXPECT_EQ(server.requests().last().headers.contains("authorization"), multipart) << "signed or presigned";
        EXPECT_EQ(failure(fingerprint).value_or(QString()).toStdString(), "Error: SorviError: Request to 127.0.0.1:" + std::to_string(server.port())
                                                          + " timed out: nothing sent or received for 300 ms")
            << multipart;
    }
}

TEST_F(DirectUploadTest, webPlatformFailsBeforeTheUploadAndLeavesWaitingTransfer)
{
    useS3Peer();
    const QString path = localFile(QStringLiteral("a.txt"), 100);
    const QString fingerprint = *LocalFileRef(path).fingerprint;
    Platform::overrideForTesting(PlatformKind::Web);
    try {
        upload(path, QStringLiteral("Docs/"));
        FAIL() << "the upload went on";
    } catch (const UploadPlatformError& error) {
        EXPECT_STREQ(error.what(), "Web platform is not supported");
    }
    EXPECT_EQ(transfer(fingerprint).status, TransferQueueStatus::waiting);
    Platform::resetOverride();
    EXPECT_EQ(storedKeys(), QStringList());
}

TEST(UploadServiceCancel, firesTheTokenAndTellsAWorkerTask)
{
    UploadService service;
    UploadTransfer running(LocalFileRef(QStringLiteral("/nowhere/a.txt")), QStringLiteral("fp"), QStringLiteral("1.0"));
    running.cancelToken = std::make_shared<S3CancelToken>();
    running.taskChannel = std::make_shared<UploadTaskChannel>();

    run(service.cancelUpload(running));
    EXPECT_TRUE(running.cancelToken->isCancelled());
    EXPECT_EQ(running.taskChannel->takeOldest(), QStringLiteral("cancel"));

    // A queued upload that no task has taken yet has neither handle: nothing to do, no failure.
    run(service.cancelUpload(UploadTransfer(LocalFileRef(QStringLiteral("/nowhere/b.txt")), QStringLiteral("fp2"),
                                            QStringLiteral("1.0"))));
}
