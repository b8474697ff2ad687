// Folder sync of many small files against rclone, both on the S3 test server in the same run, at
// each size given:
// - the first run into an empty prefix (every file uploaded, one at a time) against
//   `rclone sync --transfers 1` (the target: at most 2x);
// - a two-way whole-pair run of a pair already in step against `rclone sync --dry-run
//   --size-only` of the same folder and prefix (the target: at most 2x; one listing of the
//   prefix, one walk, one indexed row query per entry).
// Prints the wall times, their ratios, the peak memory of each side (each run in a child of its
// own, so its peak is its own, and each side in a bucket of its own; see the note it prints), and
// the requests per file each side sent, by kind, counted by a proxy both sides go through.
// Usage (with the test peers up, e.g. scripts/bench sync_bench): sync_bench [files...]
// (default: 1000 10000)
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "ServerRequestTally.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSettingsRepository.h"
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
    // The pair is stored, as the app's are: a run writes rows of stored pairs only.
    SyncSide(const StorageProfile& profile, const QString& folder, const SyncFolder& pair) : profile_(profile)
    {
        BoxStore::instance().init(QDir(folder).filePath("boxes"));
        setAppVersion(QStringLiteral("bench"));
        session_.setActiveProfile(profile);
        setProfileSession(&session_);
        directories_.data = AppDirectory{QDir(folder).filePath("data")};
        test::run(settings_.insert(profile_, pair));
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
    StorageProfile profile_;
    ProfileSession session_;
    AppDirectories directories_;
    NotificationService notifications_;
    SyncStateRepository state_{directories_};
    DownloadService downloads_{session_};
    UploadService uploads_;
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

// A benchmark child: one run of our pair over the tree into the bucket, with the pair's databases
// and boxes in `folder` (a second child finds the first one's); prints "<seconds> <peak RSS KiB>".
int runOursChild(const QString& bucket, const QString& tree, const QString& folder)
{
    const test::S3Peer peer = test::S3Peer::get();
    SyncFolder pair;
    pair.localPath = tree;
    pair.remotePath = QStringLiteral("ours/");
    pair.mode = SyncMode::twoway;
    SyncSide side(test::upload::uploadProfile(peer, quint16(peer.port), bucket), folder, pair);
    const double seconds = side.sync(pair);
    std::printf("%.3f %ld\n", seconds, test::selfPeakRssKiB());
    return 0;
}

test::BenchSide oursSide(const QStringList& out)
{
    return {QStringLiteral("sync run"), out.value(0).toDouble(), out.value(1).toLong()};
}

// The comparison of one run at one size, then the requests per file of each side.
void printRun(const QString& title, int files, const QList<test::BenchSide>& sides,
              const QList<QMap<QString, int>>& requests)
{
    test::printBenchComparison(title, sides);
    std::printf("  requests per file:\n");
    for (qsizetype i = 0; i < sides.size(); ++i)
        std::printf("    %-34s %s\n", qPrintable(sides[i].label), qPrintable(requestsPerFileText(requests[i], files)));
}

void benchSize(const test::S3Peer& server, ServerRequestTally& tally, const QString& scratch, int files)
{
    const QString tree = QDir(scratch).filePath(QStringLiteral("tree-%1").arg(files));
    writeTree(tree, files);
    ::sync();

    // The test server reads every key of a bucket for each listing page, so a page costs in
    // proportion to the bucket, not to the page: each side gets a bucket of its own holding only
    // its own copy.
    const QString theirsBucket = server.freshBucket(true);
    tally.take();
    const RcloneRun rcloneFirst = rcloneSync(theirsBucket, tree, "theirs/", {"--transfers", "1"});
    const QMap<QString, int> rcloneFirstRequests = tally.take();
    const RcloneRun rcloneInStep = rcloneSync(theirsBucket, tree, "theirs/", {"--dry-run", "--size-only"});
    const QMap<QString, int> rcloneInStepRequests = tally.take();

    const QString oursBucket = server.freshBucket(true);
    const QString oursFolder = QDir(scratch).filePath(QStringLiteral("ours-%1").arg(files));
    const QStringList oursArgs{QStringLiteral("ours"), oursBucket, tree, oursFolder};
    const test::BenchSide oursFirst = oursSide(test::runBenchChild(oursArgs));
    const QMap<QString, int> oursFirstRequests = tally.take();
    const test::BenchSide oursInStep = oursSide(test::runBenchChild(oursArgs));
    const QMap<QString, int> oursInStepRequests = tally.take();

    const QString shape = QStringLiteral("%1 files of 200 to 500 bytes in folders of %2, two-way pair").arg(files).arg(filesPerFolder);
    printRun(shape + QStringLiteral(", first run into an empty prefix (target: ratio <= 2)"), files,
             {oursFirst, {QStringLiteral("rclone sync --transfers 1"), rcloneFirst.seconds, rcloneFirst.peakKiB}},
             {oursFirstRequests, rcloneFirstRequests});
    printRun(shape + QStringLiteral(", run of a pair in step (target: ratio <= 2)"), files,
             {oursInStep,
              {QStringLiteral("rclone sync --dry-run --size-only"), rcloneInStep.seconds, rcloneInStep.peakKiB}},
             {oursInStepRequests, rcloneInStepRequests});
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
        QList<int> sizes;
        for (const QString& arg : args)
            sizes.append(std::max(1, arg.toInt()));
        if (sizes.isEmpty())
            sizes = {1000, 10000};

        const test::S3Peer server = test::S3Peer::get();
        ServerRequestTally tally(server);
        // The children (ours and rclone) reach the server through the tally's proxy.
        qputenv("TESSARY_TEST_S3_ENDPOINT", tally.endpoint().toUtf8());
        QTemporaryDir scratch;
        for (int files : sizes)
            benchSize(server, tally, scratch.path(), files);
        std::printf("The test server (moto) reads the whole bucket for every listing page (objects or versions):\n"
                    "a listing costs in proportion to the bucket, not to the page, which a real S3 service does\n"
                    "not do. A client that lists once per file is quadratic here. Each side has its own bucket,\n"
                    "so both pay the same; the in-step figures (listing-bound) are inflated on both sides alike.\n"
                    "Each run is a child process of its own; both sides reach the server through one counting\n"
                    "proxy.\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sync_bench: %s\n", error.what());
        return 2;
    }
}
