// Folder listings of the same keys with and without filename decryption, the peak memory of the
// recent list, and `aws s3api list-objects-v2` over the same folder as an outer reference. Run
// under scripts/with-test-peers.
// Usage: drive_listing_bench [number of keys, default 10000]. The keys are the encrypted names of
// one folder's files: listed by a profile without filename encryption they stay as they are, so
// the two runs read the same pages and differ only in the decryption. The recent list runs in a
// child process of its own, so that its peak memory is its own.
#include "browser/listing/DriveService.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/DownloadPeers.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr int rounds = 3;

StorageProfile benchProfile(const S3Peer& peer, const QString& bucket, bool decryptNames)
{
    StorageProfile profile = downloadProfile(peer, bucket, decryptNames);
    profile.filepathEncryptionEnabled = decryptNames;
    return profile;
}

// Every page of the folder; returns the number of entries listed.
qsizetype listWholeFolder(const DriveService& drive, const QString& folderKey)
{
    QueryMap query{{QStringLiteral("folderId"), folderKey}};
    PageInfo page;
    qsizetype entries = 0;
    do {
        const RemotePage result = run(drive.listFolderPage(query, page, nullptr, true));
        entries += result.data.size();
        page = result.pageInfo;
    } while (page.hasNext.value_or(false));
    return entries;
}

// The best of a few rounds, in seconds.
double bestSeconds(const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, secondsOf(work));
    return best;
}

// Child: the recent list of the bucket. Prints "<seconds> <entries> <RSS before KiB> <peak RSS KiB>".
int runRecent(const QString& bucket)
{
    ProfileSession session;
    setProfileSession(&session);
    session.setActiveProfile(benchProfile(S3Peer::get(), bucket, true));
    const DriveService drive;
    const long before = procStatusKiB("VmRSS:");
    QList<RemoteEntry> recent;
    const double seconds = secondsOf([&] { recent = run(drive.listRecent({})); });
    std::printf("%.3f %lld %ld %ld\n", seconds, qlonglong(recent.size()), before, procStatusKiB("VmHWM:"));
    setProfileSession(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--recent"))
        return runRecent(args[2]);

    const int count = args.size() > 1 ? args[1].toInt() : 10000;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const StorageProfile decrypting = benchProfile(peer, bucket, true);
    const QString folderKey = encryptRemotePath(QStringLiteral("Camera roll"), decrypting) + u'/';
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(encryptRemotePath(QStringLiteral("Camera roll/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')), decrypting));
    std::fprintf(stderr, "putting %d keys...\n", count);
    putObjectsUnsigned(peer, bucket, keys);

    ProfileSession session;
    setProfileSession(&session);
    const DriveService drive;
    const StorageProfile keeping = benchProfile(peer, bucket, false);
    // Rounds alternate between the two, so that a drift of the server's speed weighs on both.
    double plainSecs = 1e9;
    double decryptSecs = 1e9;
    for (int i = 0; i < rounds; ++i) {
        for (const StorageProfile* profile : {&keeping, &decrypting}) {
            session.setActiveProfile(*profile);
            qsizetype listed = 0;
            double& best = profile == &keeping ? plainSecs : decryptSecs;
            best = std::min(best, secondsOf([&] { listed = listWholeFolder(drive, folderKey); }));
            if (listed != count)
                qFatal("listed %lld of %d keys", qlonglong(listed), count);
        }
    }
    setProfileSession(nullptr);

    const QStringList recent = runBenchChild({QStringLiteral("--recent"), bucket});
    if (recent.value(1).toInt() != count)
        qFatal("the recent list holds %s of %d keys", qPrintable(recent.value(1)), count);
    const double awsSecs = bestSeconds([&] {
        awsListObjects(peer, bucket,
                       {QStringLiteral("--prefix"), folderKey, QStringLiteral("--delimiter"), QStringLiteral("/")});
    });

    std::printf("folder of %d keys on the S3 test server, best of %d rounds\n", count, rounds);
    std::printf("listFolderPage, names kept      %7.3f s  %8.0f keys/s\n", plainSecs, count / plainSecs);
    std::printf("listFolderPage, names decrypted %7.3f s  %8.0f keys/s\n", decryptSecs, count / decryptSecs);
    std::printf("decryption ratio (decrypted / kept): %.2f\n", decryptSecs / plainSecs);
    std::printf("aws s3api list-objects-v2 %7.3f s (outer reference, one process per listing)\n", awsSecs);
    std::printf("listRecent, names decrypted     %7.3f s  peak RSS %.1f MiB (%.1f MiB above the start)\n",
                recent.value(0).toDouble(), recent.value(3).toDouble() / 1024,
                (recent.value(3).toDouble() - recent.value(2).toDouble()) / 1024);
    return 0;
}
