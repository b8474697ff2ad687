// Deleting a folder of many objects (deleteEntries: one listing, DeleteObjects of 1000 keys per
// request) against `aws s3 rm --recursive` of an identical folder, in the same run on the S3 test
// server. Run under scripts/with-test-peers.
// Usage: drive_delete_bench [number of objects, default 5000].
#include "BenchFolders.h"
#include "browser/listing/DriveService.h"
#include "storage/ProfileSession.h"
#include "storage/S3Listings.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

// Pads the index to six digits with zeros, so 42 gives IMG_000042.jpg.
QString pictureName(int i) { return QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 5000;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    std::fprintf(stderr, "putting 2 x %d objects...\n", count);
    // Both folders get the same names under different prefixes, so each side has the same work.
    // With a count of 5000 that is the marker plus 4999 files, sub0/IMG_000000.jpg to
    // sub8/IMG_004998.jpg.
    putObjectsUnsigned(peer, bucket, folderKeys(QStringLiteral("ours/"), count, pictureName));
    putObjectsUnsigned(peer, bucket, folderKeys(QStringLiteral("aws/"), count, pictureName));

    ProfileSession session;
    // The session is registered by pointer and lives on this stack frame, so it is unregistered
    // again once the timed call is over.
    setProfileSession(&session);
    StorageProfile profile = peer.profile(bucket);
    profile.supportVersioning = false;
    session.setActiveProfile(profile);
    const DriveService drive;
    const RemoteEntry folder = folderEntry(QStringLiteral("ours/"));
    // The entry's id is the folder's marker key, which is also the prefix of its files. Listing
    // and deleting both fall inside the measured time.
    const double ours = secondsOf([&] { run(drive.deleteEntries({folder}, false)); });
    setProfileSession(nullptr);

    const QProcessEnvironment env = upload::awsEnvironment(peer);
    // This time includes starting the aws process as well as its own listing. With --quiet it
    // prints no line per deleted object, which would otherwise add to the time.
    const double aws = secondsOf([&] {
        const ProcessResult result =
            runProcess(QStringLiteral("/usr/bin/aws"),
                       {QStringLiteral("--endpoint-url"), peer.endpoint, QStringLiteral("s3"), QStringLiteral("rm"),
                        QStringLiteral("--recursive"), QStringLiteral("--quiet"), "s3://" + bucket + "/aws/"},
                       {}, env, 600000);
        if (result.exitCode != 0)
            qFatal("aws s3 rm failed: %s", result.err.constData());
    });
    // Markers are counted here because both sides have to remove the folder's own marker too.
    // Anything left ends the program before a figure is printed.
    for (const QString& prefix : {QStringLiteral("ours/"), QStringLiteral("aws/")})
        if (const qsizetype left = objectsUnder(peer, bucket, prefix, Markers::counted))
            qFatal("%lld objects left under %s", qlonglong(left), qPrintable(prefix));

    std::printf("folder of %d objects on the S3 test server, one run each\n", count);
    // The rate counts the marker as an object: 5000 objects in 2.5 s print as 2000 objects/s.
    std::printf("deleteEntries             %7.3f s  %8.0f objects/s\n", ours, count / ours);
    std::printf("aws s3 rm --recursive     %7.3f s  %8.0f objects/s\n", aws, count / aws);
    // Below 1 means deleteEntries took less time than aws.
    std::printf("ratio (deleteEntries / aws): %.2f\n", ours / aws);
    return 0;
}
