// Moving a folder of many small objects (copyOrMoveEntries: one listing, one server-side copy at
// a time, DeleteObjects of 1000 keys per request) against `rclone move` of identical folders
// through an S3 remote (server-side copies too), once with --transfers 1 and once with rclone's
// default, in the same run on the S3 test server. Run under scripts/with-test-peers.
// Usage: drive_move_bench [number of objects, default 2000].
#include "BenchFolders.h"
#include "browser/listing/DriveService.h"
#include "storage/ProfileSession.h"
#include "storage/S3Listings.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

// Zero-padded to six digits, so 7 gives note_000007.txt. folderKeys calls it with 0 to count - 2,
// as the marker takes one of the count.
QString noteName(int i) { return QStringLiteral("note_%1.txt").arg(i, 6, 10, QLatin1Char('0')); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 2000;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    // A move empties its source, so each of the three runs needs a folder of its own with the same
    // contents.
    const QStringList sources = {QStringLiteral("ours/"), QStringLiteral("rclone1/"), QStringLiteral("rclone/")};
    std::fprintf(stderr, "putting 3 x %d objects...\n", count);
    for (const QString& source : sources)
        putObjectsUnsigned(peer, bucket, folderKeys(source, count, noteName));
    // The destination's marker is put before any timing starts, so that dest/ is already there as
    // a folder for all three runs.
    putObjectsUnsigned(peer, bucket, {QStringLiteral("dest/")});

    ProfileSession session;
    setProfileSession(&session);
    StorageProfile profile = peer.profile(bucket);
    profile.supportVersioning = false;
    session.setActiveProfile(profile);
    const DriveService drive;
    // The folder moves into dest/ under its own name, so its files end up below dest/ours/, where
    // the check further down looks for them.
    const double ours = secondsOf([&] {
        run(drive.copyOrMoveEntries({folderEntry(QStringLiteral("ours/"))}, folderEntry(QStringLiteral("dest/")),
                                    EntryMoveType::move, false));
    });
    setProfileSession(nullptr);

    // The password does not matter here: the moves below address the plain s3: remote, so nothing
    // is encrypted with it.
    Rclone rclone(QStringLiteral("unused"), "s3:" + bucket);
    rclone.addS3Remote(peer);
    // rclone moves the contents of the source into the destination and does not add the source's
    // name. The name is therefore repeated after dest/, which gives the same layout as
    // copyOrMoveEntries.
    const auto rcloneMove = [&](const QString& source, const QStringList& options) {
        return secondsOf([&] {
            const ProcessResult result = rclone.run(QStringList{QStringLiteral("move"), "s3:" + bucket + "/" + source,
                                                                "s3:" + bucket + "/dest/" + source}
                                                    + options);
            // A failed move ends the program, so a partial run never gets a time.
            if (result.exitCode != 0)
                qFatal("rclone move failed: %s", result.err.constData());
        });
    };
    // One transfer at a time is the closest match to copyOrMoveEntries, which also copies one
    // object after another.
    const double rcloneOne = rcloneMove(QStringLiteral("rclone1"), {QStringLiteral("--transfers"), QStringLiteral("1")});
    // With no options rclone keeps its default number of parallel transfers.
    const double rcloneDefault = rcloneMove(QStringLiteral("rclone"), {});
    for (const QString& source : sources) {
        if (const qsizetype left = objectsUnder(peer, bucket, source, Markers::skipped))
            qFatal("%lld objects left under %s", qlonglong(left), qPrintable(source));
        // The marker is left out of this count, so 2000 objects put must show up as 1999 files.
        if (objectsUnder(peer, bucket, "dest/" + source, Markers::skipped) != count - 1)
            qFatal("not every object arrived under dest/%s", qPrintable(source));
    }

    std::printf("folder of %d small objects on the S3 test server, one run each\n", count);
    std::printf("copyOrMoveEntries            %7.3f s  %8.0f objects/s\n", ours, count / ours);
    std::printf("rclone move --transfers 1    %7.3f s  %8.0f objects/s\n", rcloneOne, count / rcloneOne);
    std::printf("rclone move (default 4)      %7.3f s  %8.0f objects/s\n", rcloneDefault, count / rcloneDefault);
    // Both ratios divide our time by rclone's, so a value below 1 means copyOrMoveEntries was
    // faster.
    std::printf("ratio (ours / rclone --transfers 1): %.2f\n", ours / rcloneOne);
    std::printf("ratio (ours / rclone default):       %.2f\n", ours / rcloneDefault);
    return 0;
}
