// The ZIP download a user starts from the entry menu (queueZipDownload: the transfers registered,
// each object downloaded into a member file, the archive written into the download folder) of 4
// objects, next to `aws s3 cp --recursive` of the same objects in the same run. Run under scripts/with-test-peers. Usage: zip_download_bench [object size in MiB, default
// 64]. Each side runs in a child process of its own, so its peak memory is its own: ours must stay
// flat (under 64 MiB) whatever the objects' sizes.
#include "browser/actions/EntryDownloads.h"
#include "browser/listing/Location.h"
#include "core/Router.h"
#include "platform/Platform.h"
#include "shell/AppRoutes.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"

#include <QDir>
#include <QGuiApplication>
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

// Child: the ZIP action over the browser's services, its download folder named by a temporary
// user-dirs.dirs. Prints "<seconds> <peak RSS KiB>".
int runOurs(const QString& bucket, qint64 size, const QString& folder)
{
    Platform::overrideForTesting(PlatformKind::Linux);
    const QString downloads = folder + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    QFile dirs(folder + QStringLiteral("/user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly) || dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n") < 0)
        qFatal("cannot name the download folder");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", folder.toUtf8());

    BrowserStateFixture browser;
    browser.env.session.setActiveProfile(downloadProfile(S3Peer::get(), bucket, false));
    browser.directories.temp = AppDirectory{folder + QStringLiteral("/temp")};
    registerAppRoutes();
    Router router;
    run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
    Location root;
    initRootLocation(root);
    QList<RemoteEntry> entries;
    for (int i = 0; i < objectCount; ++i)
        entries.append(BrowserStateFixture::file(objectKey(i), QStringLiteral("file"), size));

    const double seconds = secondsOf([&] { run(queueZipDownload(EntryActionContext{browser.parts, router, root}, entries)); });
    const QStringList archives = QDir(downloads).entryList({QStringLiteral("download_*.zip")}, QDir::Files);
    if (archives.size() != 1)
        qFatal("no archive was written");
    std::printf("%.3f %ld\n", seconds, selfPeakRssKiB());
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
    // The action's snackbars and toasts go through the app's feedback, which needs a GUI.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--ours"))
        return runOurs(args[2], args[3].toLongLong(), args[4]);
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
    const QStringList ours = runBenchChild({QStringLiteral("--ours"), bucket, QString::number(size), oursDir.path()});
    const QStringList theirs = runBenchChild({QStringLiteral("--aws"), bucket, awsDir.path()});
    printBenchComparison(QStringLiteral("%1 objects of %2 MiB on the S3 test server").arg(objectCount).arg(size / mib),
                         {{QStringLiteral("ZIP download"), ours.value(0).toDouble(), ours.value(1).toLong()},
                          {QStringLiteral("aws s3 cp --recursive"), theirs.value(0).toDouble(), theirs.value(1).toLong()}});
    return 0;
}
