// The remote trees against the S3 test server: relative paths and implied folders, the exact key
// of a sub path, names encrypted by rclone, the bucket root, and delete markers.
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/QtPrinters.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "sync/RemoteTrees.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;
using test::S3Peer;

namespace {

// "rel=remoteId" and " folder" or " file"; every file must carry its time and, when it comes
// from an object listing (not a delete marker), its ETag without quotes.
QStringList linesOf(const SyncTree& tree, bool listed = true)
{
    QStringList lines;
    for (const auto& [rel, entry] : tree) {
        lines.append(rel + u'=' + entry.remoteId + (entry.isFolder ? " folder" : " file"));
        if (entry.isFolder)
            continue;
        EXPECT_TRUE(entry.remoteServerModified && entry.remoteServerModified->isValid()) << rel.toStdString();
        if (listed) {
            EXPECT_TRUE(entry.remoteETag && !entry.remoteETag->isEmpty() && !entry.remoteETag->contains(u'"'))
                << rel.toStdString();
        }
    }
    return lines;
}

const QString password = QStringLiteral("tree password");

class RemoteTreesTest : public ::testing::Test {
protected:
    S3Peer peer = S3Peer::get();
};

} // namespace

TEST_F(RemoteTreesTest, theTreeHoldsRelativePathsWithTheirImpliedFolders)
{
    struct Case {
        const char* name;
        QStringList keys; // written unsigned, each holding "x"
        std::function<void(const QString& bucket)> writeEncrypted;
        QString root;
        QString subPath;
        QStringList expected;
    };
    const QList<Case> cases{
        {"files under the root with their folders; the root's own object gives nothing",
         {"docs/", "docs/a/b.txt", "docs/e/", "docs/e/f.txt", "docs/p/q/r.txt", "docsX/s.txt", "other/t.txt"},
         {},
         "docs/",
         "",
         {"a/b.txt=docs/a/b.txt file", "a/=a/ folder", "e/=docs/e/ folder", "e/f.txt=docs/e/f.txt file",
          "p/q/r.txt=docs/p/q/r.txt file", "p/q/=p/q/ folder", "p/=p/ folder"}},
        {"a sub path keeps only its exact key",
         {"docs/a/b.txt", "docs/a/b.txt.bak", "docs/a/b.txt/c.txt", "docs/a/c.txt"},
         {},
         "docs/",
         "a/b.txt",
         {"a/b.txt=docs/a/b.txt file", "a/=a/ folder"}},
        {"names rclone encrypted come back plain",
         {},
         [this](const QString& bucket) {
             test::Rclone rclone(password, "s3:" + bucket);
             rclone.addS3Remote(peer);
             const test::ProcessResult result = rclone.run({"rcat", "secret:docs/x/y.txt"}, "content");
             ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
         },
         "docs/",
         "",
         {"x/y.txt=docs/x/y.txt file", "x/=x/ folder"}},
        {"the bucket root lists every key as its own relative path",
         {".aatrash/docs/old.txt", ".tessary_bucket_read_test", "docs/", "top.txt"},
         {},
         "/",
         "",
         {".aatrash/docs/old.txt=.aatrash/docs/old.txt file", ".aatrash/docs/=.aatrash/docs/ folder",
          ".aatrash/=.aatrash/ folder", ".tessary_bucket_read_test=.tessary_bucket_read_test file",
          "docs/=docs/ folder", "top.txt=top.txt file"}},
        {"the bucket root of a profile that encrypts names",
         {},
         [this](const QString& bucket) {
             test::Rclone rclone(password, "s3:" + bucket);
             rclone.addS3Remote(peer);
             const test::ProcessResult result = rclone.run({"rcat", "secret:docs/x.txt"}, "content");
             ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
         },
         "/",
         "",
         {"docs/x.txt=docs/x.txt file", "docs/=docs/ folder"}},
        {"a sub path under the bucket root",
         {"docs/a.txt", "docs/a.txt2", "a.txt"},
         {},
         "/",
         "docs/a.txt",
         {"docs/a.txt=docs/a.txt file", "docs/=docs/ folder"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString bucket = peer.freshBucket();
        StorageProfile profile = peer.profile(bucket);
        if (!each.keys.isEmpty())
            test::putObjectsUnsigned(peer, bucket, each.keys);
        if (each.writeEncrypted) {
            each.writeEncrypted(bucket);
            profile = test::upload::uploadProfile(peer, peer.port, bucket, password);
        }
        EXPECT_EQ(linesOf(run(remoteTree(profile, each.root, each.subPath))), each.expected);
    }
}

// The ETag of a listed file is stored without its quotes: the MD5 of the content for a plain
// upload, which the sync compares with the local file's.
TEST_F(RemoteTreesTest, aFilesETagIsItsContentDigestWithoutQuotes)
{
    const QString bucket = peer.freshBucket();
    test::putObjectsUnsigned(peer, bucket, {"docs/a.txt"}, "content");
    const SyncTree tree = run(remoteTree(peer.profile(bucket), "docs/", ""));
    ASSERT_TRUE(tree.find("a.txt"));
    EXPECT_EQ(tree.find("a.txt")->remoteETag, QStringLiteral("9a0364b9e99bb480dd25e1f0284c8555")); // md5sum
}

// Every deleted key's latest delete marker under the root (or the sub path) is found under its
// relative path, with its time; a key written again after its deletion, or never deleted, has none.
TEST_F(RemoteTreesTest, deleteMarkersAreTheLatestVersionsOfDeletedKeys)
{
    const QString bucket = peer.freshBucket(true);
    const StorageProfile profile = peer.profile(bucket);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    test::putObjectsUnsigned(peer, bucket, {"docs/a.txt", "docs/a.txt.bak", "docs/b.txt", "docs/f/", "docs/g/h.txt", "other/i.txt"});
    for (const char* key : {"docs/a.txt", "docs/f/", "docs/g/h.txt", "other/i.txt"})
        test::deleteObjectUnsigned(peer, bucket, key);

    struct Case {
        QString root;
        QString subPath;
        QStringList expected;
    };
    const QList<Case> cases{
        {"docs/", "", {"a.txt=docs/a.txt file", "f/=docs/f/ folder", "g/h.txt=docs/g/h.txt file"}},
        {"docs/", "a.txt", {"a.txt=docs/a.txt file"}},
        {"docs/", "f/", {"f/=docs/f/ folder"}},
        {"docs/", "b.txt", {}},
        {"/", "", {"docs/a.txt=docs/a.txt file", "docs/f/=docs/f/ folder", "docs/g/h.txt=docs/g/h.txt file", "other/i.txt=other/i.txt file"}},
        {"/", "docs/a.txt", {"docs/a.txt=docs/a.txt file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.root + " + " + c.subPath).toStdString());
        const SyncTree deleted = run(deleteMarkers(profile, c.root, c.subPath));
        EXPECT_EQ(linesOf(deleted, false), c.expected);
        for (const auto& [rel, marker] : deleted)
            EXPECT_TRUE(marker.isFolder || *marker.remoteServerModified >= before) << rel.toStdString();
    }

    test::putObjectsUnsigned(peer, bucket, {"docs/a.txt"});
    EXPECT_EQ(linesOf(run(deleteMarkers(profile, "docs/", "")), false), (QStringList{"f/=docs/f/ folder", "g/h.txt=docs/g/h.txt file"}));
}
