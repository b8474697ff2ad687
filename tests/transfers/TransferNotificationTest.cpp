// The transfer notification: its content per kind from the transfer map and the waiting queue, and
// that only Android shows or cancels it.
#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/TransferNotification.h"
#include "transfers/UploadService.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// shown() puts this text into each expected notification, whatever the kind. It is compared as a
// plain string, so spacing and key order inside it matter.
const QString payload = QStringLiteral(R"({"notifId":"L01"})");

// A waiting upload starts with its whole size left; others carry the progress given.
UploadTransfer upload(const QString& name, TransferQueueStatus status, int percentage, qint64 bytesLeft,
                      FileTransferType type = FileTransferType::upload)
{
    LocalFileRef ref;
    ref.path = "/nowhere/" + name;
    ref.name = name;
    ref.fingerprint = "fp-" + name;
    // The path is made up, so the size has to come from this cached value rather than from the
    // disk.
    ref.cachedSize = bytesLeft;
    UploadTransfer::Options options;
    options.status = status;
    options.type = type;
    UploadTransfer transfer(ref, *ref.path, QStringLiteral("1.0"), options);
    // The constructor has already set the progress of a waiting upload. For the other statuses
    // both numbers are overwritten directly, so a case can pair a percentage with bytes left that
    // need not agree with each other.
    if (status != TransferQueueStatus::waiting) {
        transfer.progress.percentage = percentage;
        transfer.progress.bytesLeft = bytesLeft;
    }
    return transfer;
}

// The entry is given 1000 bytes and no progress is set afterwards, so the downloads of the table
// differ only in name and status. The fingerprint doubles as the task id.
DownloadTransfer download(const QString& name, TransferQueueStatus status)
{
    RemoteEntry entry;
    entry.id = "docs/" + name;
    entry.name = name;
    entry.fileSize = 1000;
    DownloadTransfer::Options options;
    options.status = status;
    return DownloadTransfer(entry, "fp-" + name, "fp-" + name, options);
}

// Transfers are keyed by their name here, not by fingerprint. The names inside one case must
// therefore differ, or two transfers would compete for the same key.
TransferMap mapOf(const QList<AnyTransfer>& transfers)
{
    TransferMap map;
    for (const AnyTransfer& transfer : transfers)
        map.put(transferName(transfer), transfer);
    return map;
}

// The names run from w0.bin upwards, so they stay apart from the b0.bin names of the running batch
// and no file is both in the map and in the queue.
QList<UploadTransfer> waiting(int count, qint64 size)
{
    QList<UploadTransfer> queue;
    for (int i = 0; i < count; ++i)
        queue.append(upload(QStringLiteral("w%1.bin").arg(i), TransferQueueStatus::waiting, 0, size));
    return queue;
}

// The defaults leave body and progress unset, which is what a finished or failed group is expected
// to have. Because whole notifications are compared, an unexpected body or progress bar fails a
// case just as a wrong title does.
TransferNotification shown(std::optional<int> id, const QString& title, std::optional<QString> body = std::nullopt,
                           std::optional<int> progress = std::nullopt)
{
    return {.id = id, .title = title, .body = body, .progress = progress, .payload = payload};
}

constexpr int uploadId = 19648471;
constexpr int downloadId = 59658458;

} // namespace

TEST(TransferNotificationContent, summarisesTheTransfersOfOneKind)
{
    using S = TransferQueueStatus;
    // Four uploads at 50 % with 100 bytes left each. With six waiting ones of 1000 bytes the
    // expected percentage is 4 * 50 / 10 = 20, and the bytes left are 400 + 6000 = 6400, shown as
    // 6.25 KB.
    QList<AnyTransfer> batchOfFour;
    for (int i = 0; i < 4; ++i)
        batchOfFour.append(upload(QStringLiteral("b%1.bin").arg(i), S::inProgress, 50, 100));
    struct Case {
        const char* what;
        FileTransferType type;
        TransferMap transfers;
        QList<UploadTransfer> queue;
        std::optional<TransferNotification> expected;
    };
    // Sizes are divided by 1024: the two uploads leave 800 + 390 = 1190 bytes, shown as 1.16 KB,
    // and their mean of 40.5 becomes 40. Paused groups replace the size with a word but keep a
    // progress of 0. Queued uploads count only beside an upload in the map, and a sync kind still
    // yields a notification, just without an id.
    const std::vector<Case> cases{
        {"one upload running", FileTransferType::upload, mapOf({upload("a.txt", S::inProgress, 40, 600)}), {},
         shown(uploadId, QStringLiteral("Uploading \"a.txt\""), QStringLiteral("600 B"), 40)},
        {"two uploads: mean percentage rounded down", FileTransferType::upload,
         mapOf({upload("a.txt", S::inProgress, 20, 800), upload("b.txt", S::inProgress, 61, 390)}), {},
         shown(uploadId, QStringLiteral("Uploading 2 files"), QStringLiteral("1.16 KB"), 40)},
        {"three downloads done", FileTransferType::download,
         mapOf({download("a.pdf", S::completed), download("b.pdf", S::completed), download("c.pdf", S::completed)}),
         {}, shown(downloadId, QStringLiteral("Downloaded 3 files"))},
        {"one done, one failed: only the failed one counts", FileTransferType::download,
         mapOf({download("a.pdf", S::completed), download("b.pdf", S::error)}), {},
         shown(downloadId, QStringLiteral("Could not download \"b.pdf\""))},
        {"batch of 4 and 6 waiting", FileTransferType::upload, mapOf(batchOfFour), waiting(6, 1000),
         shown(uploadId, QStringLiteral("Uploading 10 files"), QStringLiteral("6.25 KB"), 20)},
        {"restored stopped upload", FileTransferType::upload, mapOf({upload("a.txt", S::stopped, 0, 1000)}), {},
         shown(uploadId, QStringLiteral("Uploading \"a.txt\""), QStringLiteral("Paused"), 0)},
        {"paused wins over failed", FileTransferType::backup,
         mapOf({upload("a.jpg", S::error, 0, 10, FileTransferType::backup),
                upload("b.jpg", S::stopped, 0, 10, FileTransferType::backup)}),
         {}, shown(19648571, QStringLiteral("Backing up 2 files"), QStringLiteral("Paused"), 0)},
        {"waiting uploads alone show nothing", FileTransferType::upload, {}, waiting(3, 1000), std::nullopt},
        {"other kinds do not count", FileTransferType::upload, mapOf({download("a.pdf", S::inProgress)}), {},
         std::nullopt},
        {"sync kinds have no fixed id", FileTransferType::sync_upload,
         mapOf({upload("s.txt", S::completed, 100, 10, FileTransferType::sync_upload)}), {},
         shown(std::nullopt, QStringLiteral("Offlined \"s.txt\""))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildTransferNotification(c.type, c.transfers, c.queue), c.expected) << c.what;
}

namespace {

// Stands in for the system's notification plugin and keeps the calls in order. Only id and title
// are recorded on show, so body, payload and Android details are covered by the content test
// alone.
struct RecordingPlugin : NotificationPlugin {
    std::vector<std::pair<int, QString>> shown;
    std::vector<int> cancelled;

    void initialize(std::function<void(const QString&)>) override {}
    QCoro::Task<> show(int id, QString title, std::optional<QString>, std::optional<QString>,
                       AndroidNotificationDetails) override
    {
        // A QCoro task runs as soon as it is called, up to its first suspension. With nothing
        // awaited here, the record exists when the call returns and no event loop is needed.
        shown.emplace_back(id, title);
        co_return;
    }
    QCoro::Task<> cancel(int id) override
    {
        cancelled.push_back(id);
        co_return;
    }
};

class TransferNotificationDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to come first, since init() looks at the platform. It is global state,
        // so TearDown removes it again for the tests that follow.
        Platform::overrideForTesting(PlatformKind::Android);
        notifications.init(); // mobile only: the service then reaches the plugin
    }
    void TearDown() override { Platform::resetOverride(); }

    // Declaration order matters: the service holds a pointer to the plugin, and the manager is
    // built from the members above it. Destruction runs in reverse, so the manager goes first.
    RecordingPlugin plugin;
    NotificationService notifications{&plugin};
    ProfileSession session;
    AppDirectories directories;
    DownloadService downloads{session};
    UploadService uploads;
    TransferManager manager{notifications, downloads, uploads, session};
};

} // namespace

TEST_F(TransferNotificationDispatch, androidShowsAndCancelsOtherPlatformsDoNothing)
{
    // The key equals the fingerprint that upload() derives from the name. Adding must not show
    // anything by itself, as exactly one shown notification is expected after the explicit update
    // below.
    manager.addTransfer(QStringLiteral("fp-a.txt"), upload("a.txt", TransferQueueStatus::inProgress, 40, 600));
    manager.updateNotification(FileTransferType::upload);
    manager.updateNotification(FileTransferType::download); // none in the map: cancelled
    EXPECT_EQ(plugin.shown, (std::vector<std::pair<int, QString>>{{uploadId, QStringLiteral("Uploading \"a.txt\"")}}));
    EXPECT_EQ(plugin.cancelled, std::vector<int>{downloadId});

    for (PlatformKind other : {PlatformKind::Linux, PlatformKind::Windows, PlatformKind::MacOS, PlatformKind::IOS,
                               PlatformKind::Web}) {
        // The upload stays in the map and the service stays initialised from the Android setup. On
        // Android each pass would show and cancel once more, so the unchanged counts prove that
        // the current platform is checked at every update.
        Platform::overrideForTesting(other);
        manager.updateNotification(FileTransferType::upload);
        manager.updateNotification(FileTransferType::download);
    }
    EXPECT_EQ(plugin.shown.size(), 1u);
    EXPECT_EQ(plugin.cancelled.size(), 1u);
}
