// A ZIP download's pipeline (each object downloaded into a member file, then the archive written
// from those files) of 4 objects next to `aws s3 cp --recursive` of the same objects in the same
// run. Run under scripts/with-test-peers. Usage: zip_download_bench [object size in MiB, default
// 64]. Each side runs in a child process of its own, so its peak memory is its own: ours must stay
// flat (under 64 MiB) whatever the objects' sizes.
#include "storage/PresignObjectUrl.h"
#include "transfers/DownloadObject.h"
#include "transfers/ZipDownload.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr int objectCount = 4;

QString objectKey(int i) { return QStringLiteral("zip/object-%1.bin").arg(i); }

// Child: the members downloaded side by side, then the archive. Prints "<seconds> <peak RSS KiB>".
int runOurs(const QString& bucket, const QString& folder)
{
    const StorageProfile profile = downloadProfile(S3Peer::get(), bucket, false);
    QElapsedTimer timer;
    timer.start();
    ZipDownloadArchive archive;
    std::vector<QCoro::Task<DownloadResult>> downloads;
    for (int i = 0; i < objectCount; ++i) {
        const QString member = folder + QStringLiteral("/member-") + QString::number(i);
        archive.addMember(objectKey(i), member);
        const QByteArray url = presignObjectUrl(objectKey(i), std::nullopt, false, std::nullopt, profile);
        downloads.push_back(downloadObject(member, nullptr, url, [](const TransferEvent&) {}, nullptr, profile));
    }
    for (QCoro::Task<DownloadResult>& download : downloads)
        run(std::move(download));
    archive.writeTo(folder + QStringLiteral("/download.zip"));
    std::printf("%.3f %ld\n", timer.nsecsElapsed() / 1e9, selfPeakRssKiB());
    return 0;
}

// Child: aws s3 cp --recursive of the same objects. Prints "<seconds> <aws's peak RSS KiB>".
int runAws(const QString& bucket, const QString& folder)
{
    const S3Peer peer = S3Peer::get();
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result = runProcess(QStringLiteral("/usr/bin/aws"),
                                            {QStringLiteral("--endpoint-url"), peer.endpoint, QStringLiteral("s3"),
                                             QStringLiteral("cp"), QStringLiteral("--recursive"), "s3://" + bucket + "/zip",
                                             folder},
                                            {}, upload::awsEnvironment(peer));
    if (result.exitCode != 0)
        qFatal("aws failed: %s", result.err.constData());
    std::printf("%.3f %ld\n", timer.nsecsElapsed() / 1e9, childrenPeakRssKiB());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--ours"))
        return runOurs(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("--aws"))
        return runAws(args[2], args[3]);

    const qint64 size = (args.size() > 1 ? args[1].toLongLong() : 64) * mib;
    QTemporaryDir dir;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    for (int i = 0; i < objectCount; ++i) {
        const QString source = dir.filePath(QStringLiteral("source"));
        upload::writePatternFile(source, size, quint32(i + 1));
        const ProcessResult put = runProcess(QStringLiteral("/usr/bin/aws"),
                                             {QStringLiteral("--endpoint-url"), peer.endpoint, QStringLiteral("s3"),
                                              QStringLiteral("cp"), source, "s3://" + bucket + u'/' + objectKey(i)},
                                             {}, upload::awsEnvironment(peer));
        if (put.exitCode != 0)
            qFatal("aws upload failed: %s", put.err.constData());
        QFile::remove(source);
    }
    QTemporaryDir oursDir;
    QTemporaryDir awsDir;
    const QStringList ours = runBenchChild({QStringLiteral("--ours"), bucket, oursDir.path()});
    const QStringList theirs = runBenchChild({QStringLiteral("--aws"), bucket, awsDir.path()});
    const double oursSecs = ours.value(0).toDouble();
    const double theirsSecs = theirs.value(0).toDouble();
    std::printf("objects: %d x %lld MiB on the S3 test server\n", objectCount, size / mib);
    std::printf("ZIP download      %7.3f s  peak RSS %6.1f MiB\n", oursSecs, ours.value(1).toDouble() / 1024);
    std::printf("aws s3 cp -r      %7.3f s  peak RSS %6.1f MiB\n", theirsSecs, theirs.value(1).toDouble() / 1024);
    std::printf("time ratio (ours / aws): %.2f\n", oursSecs / theirsSecs);
    return 0;
}
