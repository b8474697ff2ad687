// Download and decryption of a large rclone-format object from the S3 test server, next to
// `rclone cat` of the same object in the same run. Run under scripts/with-test-peers.
// Usage: download_bench [size in MiB, default 256]. Each side runs in a child process of its own,
// so that its peak memory is its own: ours streams through one block and must stay far below the
// object's size.
#include "crypto/KeyMaterial.h"
#include "storage/PresignObjectUrl.h"
#include "transfers/DownloadObject.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 mib = 1024 * 1024;

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Child: our download into a file. Prints "<seconds> <peak RSS KiB> <sha256>".
int runOurs(const QString& bucket, const QString& key, const QString& out)
{
    const StorageProfile profile = downloadProfile(S3Peer::get(), bucket, true);
    const QByteArray url = presignObjectUrl(key, std::nullopt, false, std::nullopt, profile);
    QElapsedTimer timer;
    timer.start();
    run(downloadObject(out, nullptr, url, [](TransferEventCode, int, qint64, const std::optional<QString>&,
                                             const std::optional<AppError>&) {}, nullptr, profile));
    const double secs = timer.nsecsElapsed() / 1e9;
    std::printf("%.3f %ld %s\n", secs, selfPeakRssKiB(), fileDigest(out).constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--ours"))
        return runOurs(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == QLatin1String("--rclone"))
        return runRcloneCatChild(args[2], args[3]);

    const qint64 size = (args.size() > 1 ? args[1].toLongLong() : 256) * mib;
    QTemporaryDir dir;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    {
        const QString source = dir.filePath(QStringLiteral("source"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the source file");
        const QByteArray chunk = randomBytes(int(mib));
        for (qint64 written = 0; written < size; written += mib)
            file.write(chunk.constData(), std::min(mib, size - written));
        file.close();
        Rclone rclone(downloadPassword(), "s3:" + bucket, false);
        rclone.addS3Remote(peer);
        // One PUT: the test server's multipart handling is not what is measured here.
        const ProcessResult put = rclone.run(
            {QStringLiteral("copyto"), QStringLiteral("--s3-upload-cutoff"), QStringLiteral("5G"), source, QStringLiteral("secret:big")});
        if (put.exitCode != 0)
            qFatal("rclone upload failed: %s", put.err.constData());
        QFile::remove(source);
    }

    const QStringList ours = runBenchChild({QStringLiteral("--ours"), bucket, QStringLiteral("big.bin"), dir.filePath(QStringLiteral("ours"))});
    QFile::remove(dir.filePath(QStringLiteral("ours")));
    const QStringList theirs = runBenchChild({QStringLiteral("--rclone"), bucket, QStringLiteral("big")});
    if (ours.value(2) != theirs.value(2))
        qFatal("the two downloads differ");

    const double oursSecs = ours.value(0).toDouble();
    const double theirsSecs = theirs.value(0).toDouble();
    std::printf("object: %lld MiB in rclone's format on the S3 test server\n", size / mib);
    std::printf("downloadObject  %7.3f s  %8.1f MiB/s  peak RSS %6.1f MiB\n", oursSecs, size / double(mib) / oursSecs,
                ours.value(1).toDouble() / 1024);
    std::printf("rclone cat      %7.3f s  %8.1f MiB/s  peak RSS %6.1f MiB\n", theirsSecs,
                size / double(mib) / theirsSecs, theirs.value(1).toDouble() / 1024);
    std::printf("time ratio (ours / rclone): %.2f\n", oursSecs / theirsSecs);
    return 0;
}
