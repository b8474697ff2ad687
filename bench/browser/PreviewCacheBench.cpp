// Filling the preview cache: 200 pictures of 1 MiB in rclone's format on the S3 test server,
// downloaded and decrypted by the cache manager (ten at a time, its own limit), next to
// `rclone copy --transfers 10` of the same objects through the crypt remote in the same run.
// Run under scripts/with-test-peers. Usage: preview_cache_bench [count, default 200]. Each side
// runs in a child process of its own, so that its peak memory is its own.
#include "browser/preview/PreviewCacheManager.h"
#include "crypto/KeyMaterial.h"
#include "storage/PresignObjectUrl.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 mib = 1024 * 1024;

QString pictureName(int index)
{
    return QStringLiteral("picture-%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
}

// Child: the cache manager fills a cache folder. Prints "<seconds> <peak RSS KiB> <files>".
int runOurs(const QString& bucket, int count, const QString& folder)
{
    const StorageProfile profile = downloadProfile(S3Peer::get(), bucket, true);
    setPreviewCacheDirectory(folder);
    const std::shared_ptr<PreviewCacheManager> manager = previewCacheManager(profile);
    int done = 0;
    int failed = 0;
    auto fetch = [&](QByteArray url, QString key) -> QCoro::Task<> {
        try {
            co_await manager->file(url, key);
        } catch (const std::exception&) {
            ++failed;
        }
        ++done;
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // rclone keeps names in the clear only with ".bin" after them.
        const QString key = "pictures/" + pictureName(i) + QStringLiteral(".bin");
        fetch(presignObjectUrl(key, std::nullopt, false, std::nullopt, profile), key);
    }
    waitUntil([&] { return done == count; }, std::chrono::minutes(30));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (failed)
        qFatal("%d downloads failed", failed);
    std::printf("%.3f %ld %d\n", seconds, selfPeakRssKiB(), manager->store().entryCount());
    return 0;
}

// Child: rclone copies the same objects, decrypted, into a folder. Prints "<seconds> <peak RSS KiB> <files>".
int runRclone(const QString& bucket, const QString& folder)
{
    Rclone rclone(downloadPassword(), "s3:" + bucket, false);
    rclone.addS3Remote(S3Peer::get());
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result =
        rclone.run({QStringLiteral("copy"), QStringLiteral("--transfers"), QStringLiteral("10"),
                    QStringLiteral("secret:pictures"), folder});
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result.exitCode != 0)
        qFatal("rclone failed: %s", result.err.constData());
    std::printf("%.3f %ld %lld\n", seconds, childrenPeakRssKiB(), qint64(QDir(folder).entryList(QDir::Files).size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--ours"))
        return runOurs(args[2], args[3].toInt(), args[4]);
    if (args.size() == 4 && args[1] == QLatin1String("--rclone"))
        return runRclone(args[2], args[3]);

    const int count = args.size() > 1 ? args[1].toInt() : 200;
    QTemporaryDir dir;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    {
        const QString source = dir.filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        for (int i = 0; i < count; ++i) {
            QFile file(source + "/" + pictureName(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(randomBytes(int(mib))) != mib)
                qFatal("cannot write the pictures");
        }
        Rclone rclone(downloadPassword(), "s3:" + bucket, false);
        rclone.addS3Remote(peer);
        const ProcessResult put = rclone.run({QStringLiteral("copy"), source, QStringLiteral("secret:pictures")});
        if (put.exitCode != 0)
            qFatal("rclone upload failed: %s", put.err.constData());
        QDir(source).removeRecursively();
    }

    const QStringList ours = runBenchChild({QStringLiteral("--ours"), bucket, QString::number(count), dir.filePath("ours")});
    const QStringList theirs = runBenchChild({QStringLiteral("--rclone"), bucket, dir.filePath("theirs")});
    if (ours.value(2).toInt() != count || theirs.value(2).toInt() != count)
        qFatal("not every picture arrived: %s and %s", qPrintable(ours.value(2)), qPrintable(theirs.value(2)));

    printBenchComparison(QStringLiteral("%1 pictures of 1 MiB in rclone's format on the S3 test server, 10 at a time").arg(count),
                         {{QStringLiteral("preview cache"), ours.value(0).toDouble(), ours.value(1).toLong()},
                          {QStringLiteral("rclone copy --transfers 10"), theirs.value(0).toDouble(), theirs.value(1).toLong()}});
    return 0;
}
