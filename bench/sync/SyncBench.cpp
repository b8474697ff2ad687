// Folder sync of many small files against rclone, both on the S3 test server in the same run:
// - a two-way whole-pair run of a pair already in step against `rclone sync --dry-run
//   --size-only` of the same folder and prefix (the target: at most 2x; one listing of the
//   prefix, one walk, one indexed row query per entry);
// - the first run into an empty prefix (every file uploaded, one at a time) against
//   `rclone sync --transfers 1`.
// Prints the wall times, their ratios and the peak memory of each side (rclone runs in a child of
// its own, so its peak is its own).
// Usage (with the test peers up, e.g. scripts/bench sync_bench): sync_bench [files, default 10000]
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRecorder.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace tessary;

namespace {

constexpr int filesPerFolder = 100;

void writeTree(const QString& root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(i / filesPerFolder, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/f%2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the tree");
        file.write(test::upload::patternBytes(200 + i % 300, quint32(i)));
    }
}

// The services of a sync run as start-up builds them, for one profile.
class SyncSide {
public:
    SyncSide(const StorageProfile& profile, const QString& folder)
    {
        BoxStore::instance().init(QDir(folder).filePath("boxes"));
        setAppVersion(QStringLiteral("bench"));
        session_.setActiveProfile(profile);
        setProfileSession(&session_);
        directories_.data = AppDirectory{QDir(folder).filePath("data")};
        downloads_.setSyncDownloadRecorder(
            [this](DownloadService::SyncDownload download) { return recorder_.recordDownload(std::move(download)); });
    }
    ~SyncSide() { setProfileSession(nullptr); }

    double sync(const SyncFolder& pair)
    {
        return test::secondsOf([&] {
            if (test::run(engine_.syncFolder(pair)))
                throw std::runtime_error("the run stopped");
        });
    }

private:
    ProfileSession session_;
    AppDirectories directories_;
    NotificationService notifications_;
    SyncStateRepository state_{directories_};
    SyncStateRecorder recorder_{state_};
    DownloadService downloads_{session_};
    UploadService uploads_{recorder_, session_};
    TransferManager manager_{notifications_, downloads_, uploads_, session_};
    SyncSettingsRepository settings_{directories_};
    SyncEngine engine_{state_, settings_, manager_, session_};
};

// A benchmark child: `rclone sync <folder> s3:<bucket>/<prefix>` with the options, on the S3
// test server; prints "<seconds> <rclone's peak RSS KiB>".
int runRcloneSyncChild(const QStringList& args)
{
    const test::S3Peer peer = test::S3Peer::get();
    test::Rclone rclone(QStringLiteral("unused"), "s3:" + args[0]);
    rclone.addS3Remote(peer);
    test::ProcessResult result;
    const double seconds = test::secondsOf([&] {
        result = rclone.run(QStringList{"sync", args[1], "s3:" + args[0] + "/" + args[2]} + args.mid(3));
    });
    if (result.exitCode != 0)
        throw std::runtime_error("rclone sync failed: " + result.err.toStdString());
    std::printf("%.3f %ld\n", seconds, test::childrenPeakRssKiB());
    return 0;
}

struct RcloneRun {
    double seconds = 0;
    long peakKiB = 0;
};

RcloneRun rcloneSync(const QString& bucket, const QString& folder, const QString& prefix, const QStringList& options)
{
    const QStringList out = test::runBenchChild(QStringList{"rclone-sync", bucket, folder, prefix} + options);
    return {out.value(0).toDouble(), out.value(1).toLong()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const QStringList args = app.arguments().mid(1);
        if (args.size() >= 4 && args[0] == QLatin1String("rclone-sync"))
            return runRcloneSyncChild(args.mid(1));
        const int files = std::max(1, args.isEmpty() ? 10000 : args[0].toInt());
        const test::S3Peer peer = test::S3Peer::get();
        const QString bucket = peer.freshBucket(true);
        QTemporaryDir folder;
        const QString tree = QDir(folder.path()).filePath("tree");
        writeTree(tree, files);
        ::sync();

        SyncSide side(test::upload::uploadProfile(peer, quint16(peer.port), bucket), folder.path());
        SyncFolder pair;
        pair.localPath = tree;
        pair.remotePath = QStringLiteral("ours/");
        pair.mode = SyncMode::twoway;

        const RcloneRun rcloneFirst = rcloneSync(bucket, tree, "theirs/", {"--transfers", "1"});
        const double oursFirst = side.sync(pair);
        const RcloneRun rcloneInStep = rcloneSync(bucket, tree, "theirs/", {"--dry-run", "--size-only"});
        const double oursInStep = side.sync(pair);

        std::printf("%d files of 200 to 500 bytes in folders of %d, two-way pair\n", files, filesPerFolder);
        std::printf("  first run into an empty prefix  %8.2f s   rclone sync --transfers 1            %8.2f s   ratio %.2f\n",
                    oursFirst, rcloneFirst.seconds, oursFirst / rcloneFirst.seconds);
        std::printf("  in-step run                     %8.2f s   rclone sync --dry-run --size-only    %8.2f s   ratio %.2f (target <= 2)\n",
                    oursInStep, rcloneInStep.seconds, oursInStep / rcloneInStep.seconds);
        std::printf("  peak memory: sync %ld KiB, rclone %ld KiB\n", test::selfPeakRssKiB(), rcloneInStep.peakKiB);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sync_bench: %s\n", error.what());
        return 2;
    }
}
