// Queued uploads through the upload runner (batches of ten on its worker threads) against
// `aws s3 cp --recursive` of the same folder, both to the S3 test server in the same run: 200
// files of 64 KiB and 4 of 64 MiB. Prints the wall time of each side and their ratio.
// Usage (with the test peers up, e.g. scripts/bench upload_runner_bench): upload_runner_bench
// [rounds, default 2]; each side's best round counts.
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"
#include "transfers/UploadService.h"
#include "transfers/UploadWorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace tessary;

namespace {

constexpr qint64 kib = 1024;
constexpr qint64 mib = 1024 * kib;

// The files one round uploads; bytes is their summed size, from which the MiB/s figures are worked
// out.
struct Workload {
    QString folder;
    QStringList files;
    qint64 bytes = 0;
};

// Small files come first and one index runs through both sizes: with 200 and 4 the names go from
// small-000.bin to small-199.bin, then large-200.bin to large-203.bin. The index also seeds the
// pattern, so each file has a seed of its own.
Workload writeWorkload(const QString& folder, int smallFiles, int largeFiles)
{
    Workload workload{folder, {}, 0};
    QDir().mkpath(folder);
    for (int i = 0; i < smallFiles + largeFiles; ++i) {
        const bool large = i >= smallFiles;
        const qint64 size = large ? 64 * mib : 64 * kib;
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1-%2.bin").arg(large ? "large" : "small").arg(i, 3, 10, QLatin1Char('0')));
        test::upload::writePatternFile(path, size, quint32(i + 1));
        workload.files.append(path);
        workload.bytes += size;
    }
    return workload;
}

// The runner of a manager of its own, for one profile, over boxes in a temporary folder.
class RunnerSide {
public:
    // The members are already built when this body runs; the box store and the active profile are
    // set here, before the first upload.
    RunnerSide(const test::S3Peer& peer, const QString& bucket, const QString& boxes)
    {
        BoxStore::instance().init(boxes);
        setAppVersion(QStringLiteral("bench"));
        session_.setActiveProfile(test::upload::uploadProfile(peer, static_cast<quint16>(peer.port), bucket));
    }

    // Queues the whole workload under the prefix, runs the runner to its end and returns the
    // seconds that took. It can be called repeatedly on one object, as the warm-up and the rounds
    // do.
    double upload(const Workload& workload, const QString& prefix)
    {
        QList<LocalFileRef> files;
        for (const QString& path : workload.files)
            files.append(LocalFileRef(path, UploadDestination::intoFolderKey(prefix)));
        // Queueing stays outside the timed part, which covers the run alone.
        manager_.enqueueUploads(files);
        QElapsedTimer timer;
        timer.start();
        test::run(manager_.uploadRunner().run());
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The end of the run is not taken as success: any transfer in the manager that is not
        // completed throws, so a partial upload never yields a time.
        for (const QString& key : manager_.transfers().keys()) {
            const Transfer& transfer = transferBase(*manager_.transfers().find(key));
            if (transfer.status != TransferQueueStatus::completed)
                throw std::runtime_error("an upload of the runner failed: " +
                                         (transfer.backendError ? transfer.backendError->message : QString()).toStdString());
        }
        return seconds;
    }

private:
    // The order matters: downloads_ and manager_ are built from references to members declared
    // above them, and destruction goes in reverse.
    ProfileSession session_;
    AppDirectories directories_;
    NotificationService notifications_;
    DownloadService downloads_{session_};
    UploadService uploads_;
    TransferManager manager_{notifications_, downloads_, uploads_, session_};
};

// The time spans the whole aws process, its start-up included, while the runner is timed inside
// this process. A non-zero exit throws instead of returning a time.
double uploadWithAws(const test::S3Peer& peer, const QString& bucket, const Workload& workload, const QString& prefix)
{
    QElapsedTimer timer;
    timer.start();
    const test::ProcessResult result = test::runProcess(
        QStringLiteral("/usr/bin/aws"),
        {QStringLiteral("s3"), QStringLiteral("cp"), QStringLiteral("--recursive"), QStringLiteral("--only-show-errors"),
         QStringLiteral("--endpoint-url"), peer.endpoint, workload.folder, "s3://" + bucket + "/" + prefix},
        {}, test::upload::awsEnvironment(peer), 600000);
    if (result.exitCode != 0)
        throw std::runtime_error("aws s3 cp failed: " + result.err.toStdString());
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // No argument gives 2 rounds; "0", a negative number or text that is no number gives 1, so the
    // best times below are always measured ones.
    const int rounds = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 2);
    try {
        const test::S3Peer peer = test::S3Peer::get();
        const QString bucket = peer.freshBucket();
        QTemporaryDir folder;
        const Workload workload = writeWorkload(QDir(folder.path()).filePath(QStringLiteral("files")), 200, 4);
        const Workload warmUp = writeWorkload(QDir(folder.path()).filePath(QStringLiteral("warm-up")), 10, 0);
        ::sync(); // written back before timing starts
        // Declared after the temporary folder, so it is destroyed before the folder with its boxes
        // is removed.
        RunnerSide runner(peer, bucket, QDir(folder.path()).filePath(QStringLiteral("boxes")));

        // One untimed upload of ten small files per side, so first-use costs stay out of the
        // rounds. The same runner object then serves every round.
        runner.upload(warmUp, QStringLiteral("warm-runner/"));
        uploadWithAws(peer, bucket, warmUp, QStringLiteral("warm-aws/"));
        // Alternating rounds, the best of each side: the shared machine and server are noisy.
        double ours = 1e9;
        // Starts above any real time, so the first round replaces it.
        double aws = 1e9;
        for (int round = 0; round < rounds; ++round) {
            // Each side and round has its own prefix, so no upload overwrites objects of an
            // earlier one.
            aws = std::min(aws, uploadWithAws(peer, bucket, workload, QStringLiteral("aws-%1/").arg(round)));
            ours = std::min(ours, runner.upload(workload, QStringLiteral("runner-%1/").arg(round)));
        }

        // 200 x 64 KiB is 12.5 MiB and 4 x 64 MiB is 256 MiB, 268.5 MiB in all.
        const double totalMiB = double(workload.bytes) / mib;
        std::printf("200 x 64 KiB + 4 x 64 MiB (%.1f MiB), %d upload workers, best of %d\n", totalMiB,
                    UploadWorkerPool::defaultParallelism(), rounds);
        std::printf("  upload runner        %7.2f s  %6.1f MiB/s\n", ours, totalMiB / ours);
        std::printf("  aws s3 cp --recursive %6.2f s  %6.1f MiB/s\n", aws, totalMiB / aws);
        // Below 1 the runner was faster. The ratio is only printed: the exit status is 0 whatever
        // it is, and 2 when an exception ended the run.
        std::printf("  time ratio (runner / aws) %.2f\n", ours / aws);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upload_runner_bench: %s\n", error.what());
        return 2;
    }
}
