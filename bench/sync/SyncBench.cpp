// Folder sync of many small files against rclone, both on the S3 test server in the same run:
// - a two-way whole-pair run of a pair already in step against `rclone sync --dry-run
//   --size-only` of the same folder and prefix (the target: at most 2x; one listing of the
//   prefix, one walk, one indexed row query per entry);
// - the first run into an empty prefix (every file uploaded, one at a time) against
//   `rclone sync --transfers 1`.
// Prints the wall times, their ratios and the peak memory of each side (each side runs in a child
// of its own, so its peak is its own, and in a bucket of its own; see the note it prints).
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
    UploadService uploads_{recorder_};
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
        // Ten thousand uploads one at a time take minutes.
        result = rclone.run(QStringList{"sync", args[1], "s3:" + args[0] + "/" + args[2]} + args.mid(3), {},
                            60 * 60 * 1000);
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

// A benchmark child: our two runs of the pair (into an empty prefix, then in step) over the tree
// into a bucket of their own; prints "<first seconds> <in-step seconds> <peak RSS KiB>".
int runOursChild(const QString& bucket, const QString& tree, const QString& folder)
{
    const test::S3Peer peer = test::S3Peer::get();
    SyncSide side(test::upload::uploadProfile(peer, quint16(peer.port), bucket), folder);
    SyncFolder pair;
    pair.localPath = tree;
    pair.remotePath = QStringLiteral("ours/");
    pair.mode = SyncMode::twoway;
    const double first = side.sync(pair);
    const double inStep = side.sync(pair);
    std::printf("%.3f %.3f %ld\n", first, inStep, test::selfPeakRssKiB());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const QStringList args = app.arguments().mid(1);
        if (args.size() >= 4 && args[0] == QLatin1String("rclone-sync"))
            return runRcloneSyncChild(args.mid(1));
        if (args.size() == 4 && args[0] == QLatin1String("ours"))
            return runOursChild(args[1], args[2], args[3]);
        const int files = std::max(1, args.isEmpty() ? 10000 : args[0].toInt());
        const test::S3Peer peer = test::S3Peer::get();
        QTemporaryDir folder;
        const QString tree = QDir(folder.path()).filePath("tree");
        writeTree(tree, files);
        ::sync();

        // The test server reads every key of a bucket for each listing page, so a page costs
        // in proportion to the bucket, not to the page: each side gets a bucket of its own
        // holding only its own copy.
        const QString theirsBucket = peer.freshBucket(true);
        const RcloneRun rcloneFirst = rcloneSync(theirsBucket, tree, "theirs/", {"--transfers", "1"});
        const RcloneRun rcloneInStep = rcloneSync(theirsBucket, tree, "theirs/", {"--dry-run", "--size-only"});
        const QStringList ours =
            test::runBenchChild({QStringLiteral("ours"), peer.freshBucket(true), tree, QDir(folder.path()).filePath("ours")});

        const QString shape = QStringLiteral("%1 files of 200 to 500 bytes in folders of %2, two-way pair").arg(files).arg(filesPerFolder);
        test::printBenchComparison(shape + QStringLiteral(", first run into an empty prefix"),
                                   {{QStringLiteral("sync run"), ours.value(0).toDouble(), ours.value(2).toLong()},
                                    {QStringLiteral("rclone sync --transfers 1"), rcloneFirst.seconds, rcloneFirst.peakKiB}});
        test::printBenchComparison(shape + QStringLiteral(", run of a pair in step (target: ratio <= 2)"),
                                   {{QStringLiteral("sync run"), ours.value(1).toDouble(), ours.value(2).toLong()},
                                    {QStringLiteral("rclone sync --dry-run --size-only"), rcloneInStep.seconds,
                                     rcloneInStep.peakKiB}});
        std::printf("The test server (moto) reads the whole bucket for every listing page: listings cost more\n"
                    "the larger the bucket, which a real S3 service does not do. Each side has its own bucket, so\n"
                    "both pay the same; the in-step figures (listing-bound) are inflated on both sides alike.\n"
                    "Our peak RSS covers both of our runs (one child process).\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sync_bench: %s\n", error.what());
        return 2;
    }
}
