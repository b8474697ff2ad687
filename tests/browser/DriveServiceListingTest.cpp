// Folder pages, the trash and the recent list read from the S3 test server, names written by
// rclone's crypt remote among them.
#include "DriveListingFixture.h"

#include "storage/S3Listings.h"
#include "support/DownloadPeers.h"
#include "support/ListingsPeers.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TestPeers.h"

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

class DriveServiceListing : public DriveListingFixture {
protected:
    void useFreshBucket(bool versioned = false)
    {
        bucket = peer.freshBucket(versioned);
        session.setActiveProfile(peer.profile(bucket));
    }

    // The version id of the key's latest delete marker, or of its latest version.
    QString latestVersionId(const QString& key, bool marker)
    {
        const auto pages = run(collect(listObjectVersions(listingsClient(peer), bucket, key, true)));
        for (const ListObjectVersionsResult& page : pages) {
            if (marker) {
                for (const DeleteMarkerEntry& entry : page.deleteMarkers)
                    if (entry.key == key && entry.isLatest)
                        return entry.versionId;
            } else {
                for (const ObjectVersion& entry : page.versions)
                    if (entry.key == key && entry.isLatest)
                        return entry.versionId;
            }
        }
        ADD_FAILURE() << "no latest " << (marker ? "marker" : "version") << " of " << key.toStdString();
        return {};
    }

    S3Peer peer = S3Peer::get();
    QString bucket;
};

} // namespace

TEST_F(DriveServiceListing, FolderPagesHidePlaceholdersDotEntriesAndTheTrashAsAsked)
{
    useFreshBucket();
    putObjectsUnsigned(peer, bucket,
                       {"empty/", "a.txt", ".hidden", ".aashare/files.json", ".aatrash/old.txt", ".config/c.ini",
                        "docs/", "docs/.env", "docs/b.txt", "docs/sub/c.txt"},
                       "12345");

    const RemotePage empty = folderPage("empty/", true);
    EXPECT_TRUE(empty.data.isEmpty()) << paths(empty.data).join(", ").toStdString();
    EXPECT_EQ(empty.pageInfo.hasNext, false);
    EXPECT_FALSE(empty.pageInfo.continuationToken);

    EXPECT_EQ(paths(folderPage("", true).data), QStringList({"docs/", "empty/", "a.txt"}));
    EXPECT_EQ(paths(folderPage("", false).data),
              QStringList({".aashare/", ".config/", "docs/", "empty/", ".hidden", "a.txt"}));
    EXPECT_EQ(paths(folderPage("", false, false).data),
              QStringList({".aashare/", ".aatrash/", ".config/", "docs/", "empty/", ".hidden", "a.txt"}));
    EXPECT_EQ(paths(folderPage("docs/", true).data), QStringList({"docs/sub/", "docs/.env", "docs/b.txt"}));
    EXPECT_TRUE(folderPage(".config/", true).data.isEmpty()) << "inside a dot folder everything starts with a dot";

    const QList<RemoteEntry> docs = folderPage("docs/", true).data;
    EXPECT_EQ(docs[0].toJson().dump(),
              R"({"id":"docs/sub/","name":"sub","filePath":"docs/sub/","file_size":null,"parent_id":null,)"
              R"("created_at":null,"updated_at":null,"type":"folder","download_fingerprint":null,"is_folder":true,)"
              R"("lastVersionId":null,"deleteMarkerVersionId":null})");
    EXPECT_EQ(docs[2].id, "docs/b.txt");
    EXPECT_EQ(docs[2].name, "b.txt");
    EXPECT_EQ(docs[2].fileSize, 5);
    EXPECT_EQ(docs[2].type, "file");
    ASSERT_TRUE(docs[2].updatedAt);
    EXPECT_LT(qAbs(docs[2].updatedAt->secsTo(QDateTime::currentDateTimeUtc())), 600);
    EXPECT_FALSE(docs[2].createdAt);
}

TEST_F(DriveServiceListing, NamesWrittenByRcloneAreListedDecryptedAndForeignKeysUnchanged)
{
    useFreshBucket();
    StorageProfile profile = downloadProfile(peer, bucket, true);
    profile.filepathEncryptionEnabled = true;
    session.setActiveProfile(profile);
    Rclone rclone(downloadPassword(), "s3:" + bucket);
    rclone.addS3Remote(peer);
    for (const QString& path : {QStringLiteral("Docs/Report 2024.pdf"), QStringLiteral("top.txt")}) {
        const ProcessResult put = rclone.run({QStringLiteral("rcat"), "secret:" + path}, "content");
        ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
    }
    putObjectsUnsigned(peer, bucket, {"plain name.txt", "notbase64!/x.txt"});
    // rclone's default name encoding is base32: such names are not ours to read.
    const ProcessResult base32 =
        rclone.run({QStringLiteral("rcat"), QStringLiteral("secret,filename_encoding=base32:base32.txt")}, "content");
    ASSERT_EQ(base32.exitCode, 0) << base32.err.toStdString();

    LogCapture log;
    QList<RemoteEntry> root = folderPage("", true).data;
    const QString undecrypted = "WARNING 3 names in the listing of \"\" do not decrypt with the profile's key and are "
                                "shown as stored; rclone remotes need filename_encoding = base64";
    EXPECT_EQ(log.lines(), QStringList{undecrypted}) << "one warning for the listing";
    const auto base32Entry = std::find_if(root.begin(), root.end(), [](const RemoteEntry& entry) {
        return entry.filePath->size() > 20 && !entry.filePath->contains(u' ');
    });
    ASSERT_NE(base32Entry, root.end()) << paths(root).join(", ").toStdString();
    EXPECT_EQ(base32Entry->filePath, base32Entry->id) << "a base32 name stays as stored";
    root.erase(base32Entry);
    const QString docsKey = rclone.encryptName(QStringLiteral("Docs")) + "/";
    ASSERT_EQ(paths(root).size(), 4) << paths(root).join(", ").toStdString();
    EXPECT_TRUE(paths(root).contains("Docs/"));
    EXPECT_TRUE(paths(root).contains("notbase64!/"));
    EXPECT_TRUE(paths(root).contains("top.txt"));
    EXPECT_TRUE(paths(root).contains("plain name.txt"));
    for (const RemoteEntry& entry : root) {
        if (entry.filePath == "Docs/") {
            EXPECT_EQ(entry.id, docsKey);
            EXPECT_EQ(entry.name, "Docs");
        }
        if (entry.filePath == "plain name.txt") {
            EXPECT_EQ(entry.id, "plain name.txt");
        }
    }

    const QList<RemoteEntry> docs = folderPage(docsKey, true).data;
    EXPECT_EQ(log.lines().size(), 1) << "every name in Docs decrypts";
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].filePath, "Docs/Report 2024.pdf");
    EXPECT_EQ(docs[0].name, "Report 2024.pdf");
    EXPECT_EQ(docs[0].id, rclone.encryptName(QStringLiteral("Docs/Report 2024.pdf")));
}

TEST_F(DriveServiceListing, TrashKeepsDeletedKeysThatStillHoldAVersion)
{
    useFreshBucket(true);
    putObjectsUnsigned(peer, bucket, {"twice.txt", "back.txt", "old/", "kept.txt", "folder/", "folder/in.txt"}, "v1");
    putObjectsUnsigned(peer, bucket, {"twice.txt"}, "version two");
    const QString newestVersion = latestVersionId("twice.txt", false);
    for (const char* key : {"twice.txt", "twice.txt", "back.txt", "old/", "gone.txt", "folder/", "folder/in.txt"})
        deleteObjectUnsigned(peer, bucket, key);
    putObjectsUnsigned(peer, bucket, {"back.txt"}, "again");

    const Json data = trash()["data"];
    QStringList ids;
    for (const Json& item : data)
        ids.append(QString::fromStdString(item["id"].get<std::string>()));
    ids.sort();
    EXPECT_EQ(ids, QStringList({"folder/", "folder/in.txt", "old/", "twice.txt"}));

    for (const Json& item : data) {
        const RemoteEntry entry = RemoteEntry::fromJson(item);
        if (entry.id == "twice.txt") {
            EXPECT_EQ(entry.deleteMarkerVersionId, latestVersionId("twice.txt", true)) << "the newest marker";
            EXPECT_EQ(entry.lastVersionId, newestVersion);
            EXPECT_EQ(entry.fileSize, 11);
            EXPECT_EQ(entry.type, "file");
            EXPECT_EQ(entry.createdAt, entry.updatedAt);
            EXPECT_TRUE(entry.updatedAt);
            EXPECT_EQ(item["path"], "twice.txt");
        }
        if (entry.id == "old/") {
            EXPECT_EQ(item.dump(), R"({"id":"old/","filePath":"old/","name":"old","type":"folder"})");
        }
    }

    // Inside a deleted folder the folder's own marker is not listed.
    const Json inFolder = trash("folder/")["data"];
    ASSERT_EQ(inFolder.size(), 1u) << inFolder.dump();
    EXPECT_EQ(inFolder[0]["id"], "folder/in.txt");
}

TEST_F(DriveServiceListing, RecentListsCurrentFilesOnly)
{
    useFreshBucket(true);
    EXPECT_TRUE(run(drive.listRecent({})).isEmpty());
    putObjectsUnsigned(peer, bucket, {"a.txt", "dir/", "dir/b.txt", "deleted.txt"}, "abc");
    putObjectsUnsigned(peer, bucket, {"a.txt"}, "abcdef");
    deleteObjectUnsigned(peer, bucket, "deleted.txt");

    const QList<RemoteEntry> recent = run(drive.listRecent({}));
    QStringList listed = paths(recent);
    listed.sort();
    EXPECT_EQ(listed, QStringList({"a.txt", "dir/b.txt"}));
    for (const RemoteEntry& entry : recent) {
        EXPECT_EQ(entry.fileSize, entry.id == "a.txt" ? 6 : 3);
        EXPECT_EQ(entry.createdAt, entry.updatedAt);
        EXPECT_EQ(entry.type, "file");
    }
    EXPECT_EQ(paths(run(drive.listRecent(folderQuery("dir/")))), QStringList({"dir/b.txt"}));
}

// rclone's crypt format adds a 32-byte header and 16 bytes to each 64 KiB block; every listing
// shows what the files hold. A name that does not decrypt, or a stored size no plaintext
// encrypts to, is another writer's object and shows its stored size.
TEST_F(DriveServiceListing, ObjectsRcloneEncryptedListTheSizeOfTheirContent)
{
    useFreshBucket(true);
    StorageProfile profile = downloadProfile(peer, bucket, true);
    profile.filepathEncryptionEnabled = true;
    session.setActiveProfile(profile);
    Rclone rclone(downloadPassword(), "s3:" + bucket);
    rclone.addS3Remote(peer);
    QMap<QString, qint64> expected{{"empty", 0},      {"one", 1},       {"just under a block", 65535},
                                   {"block", 65536}, {"block+1", 65537}, {"two blocks+1", 131073}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const ProcessResult put = rclone.run({QStringLiteral("rcat"), "secret:" + it.key()}, patternBytes(it.value()));
        ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
    }
    const ProcessResult put = rclone.run({QStringLiteral("rcat"), QStringLiteral("secret:gone")}, "23 bytes of plain text.");
    ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
    deleteObjectUnsigned(peer, bucket, rclone.encryptName(QStringLiteral("gone")));
    putObjectsUnsigned(peer, bucket, {"foreign"}, "12345");
    putObjectsUnsigned(peer, bucket, {rclone.encryptName(QStringLiteral("torn"))}, QByteArray(40, 'x'));
    expected.insert("foreign", 5);
    expected.insert("torn", 40);

    const auto sizes = [](const QList<RemoteEntry>& entries) {
        QMap<QString, qint64> result;
        for (const RemoteEntry& entry : entries)
            result.insert(entry.filePath.value_or(QString()), entry.fileSize.value_or(-1));
        return result;
    };
    EXPECT_EQ(sizes(folderPage("", true).data), expected);
    EXPECT_EQ(sizes(run(drive.listRecent({}))), expected);

    const Json trashed = trash()["data"];
    ASSERT_EQ(trashed.size(), 1u) << trashed.dump();
    EXPECT_EQ(trashed[0]["file_size"], 23);

    const QList<EntryVersion> versions = run(drive.listEntryVersions(rclone.encryptName("block+1"), false, false));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].size, 65537);
}
