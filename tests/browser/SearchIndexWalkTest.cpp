// Rebuilds of the search index: against the S3 test server (folders known only as parents, share
// manifests, a bucket rclone wrote, the refresh time's key) and against a stand-in for what no
// server gives on demand (odd keys, a connection dropped on the second page, a profile switch
// while a page is on its way).
#include "browser/search/SearchIndex.h"

#include "core/AppDirectories.h"
#include "core/Feedback.h"
#include "crypto/KeyMaterial.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/SqliteDatabase.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "support/Async.h"
#include "support/DownloadPeers.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"
#include "support/TestPeers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

const QDateTime refreshTime = QDateTime::fromMSecsSinceEpoch(1718000000123, Qt::UTC);

// One ListObjectsV2 page of one-byte objects.
LoopbackServer::Response objectPage(bool truncated, const QStringList& keys)
{
    QByteArray body = "<ListBucketResult><IsTruncated>" + QByteArray(truncated ? "true" : "false") + "</IsTruncated>";
    if (truncated)
        body += "<NextContinuationToken>t1</NextContinuationToken>";
    for (const QString& key : keys)
        body += "<Contents><Key>" + key.toUtf8() + "</Key><LastModified>2024-01-01T00:00:00.000Z</LastModified>"
                "<Size>1</Size></Contents>";
    return xmlReply(body + "</ListBucketResult>");
}

class SearchIndexWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        directories.data = AppDirectory{dataDir.path()};
        Preferences::setInstanceForTesting(&preferences);
        setProfileSession(&session);
        Clock::setForTesting([] { return refreshTime; });
        toastConnection = QObject::connect(&Feedback::instance(), &Feedback::snackRequested,
                                           [this](const QString& text, const QVariant& background, int durationMs) {
                                               const bool error = background.value<QColor>() == Feedback::errorToastColor;
                                               toasts.append((error ? "error: " : "") + text + " ("
                                                             + QString::number(durationMs) + " ms)");
                                           });
        QObject::connect(&index, &SearchIndex::changed, [this] { flags.append(index.rebuilding()); });
    }
    void TearDown() override
    {
        QObject::disconnect(toastConnection);
        Clock::reset();
        setProfileSession(nullptr);
        Preferences::setInstanceForTesting(nullptr);
    }

    // A profile of a bucket on the stand-in.
    StorageProfile standInProfile(const LoopbackServer& server, const QString& bucket = "bucket") const
    {
        StorageProfile profile;
        profile.bucketName = bucket;
        profile.host = QStringLiteral("127.0.0.1");
        profile.port = server.port();
        profile.useSSL = false;
        profile.keyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        profile.applicationKey = QStringLiteral("stand-in-secret");
        profile.region = QStringLiteral("us-east-1");
        return profile;
    }

    // The index's rows as "id|name|filePath|parent_id|type|is_folder|file_size|dated", by id.
    QStringList rows(const StorageProfile& owner)
    {
        SqliteStatement select = index.openDatabase(owner).prepare(QStringLiteral(
            "select id, name, filePath, parent_id, type, is_folder, file_size, updated_at is not null from entries "
            "order by id"));
        QStringList result;
        while (select.step()) {
            QStringList cells;
            for (int column = 0; column < 8; ++column)
                cells.append(select.text(column).value_or(QStringLiteral("-")));
            result.append(cells.join(u'|'));
        }
        return result;
    }

    // The toasts shown once `count` have arrived (each is shown after a short delay). Every test
    // waits for all its toasts, so none arrives in the next test of the same process.
    QStringList shownToasts(qsizetype count)
    {
        waitUntil([&] { return toasts.size() >= count; });
        return toasts;
    }

    static QString refreshKey(const StorageProfile& profile)
    {
        return "lastCacheRefreshTimestampMs" + profileKeyFingerprint(profile, false);
    }

    QTemporaryDir dataDir;
    AppDirectories directories;
    MemoryPreferences preferences;
    ProfileSession session;
    SearchIndex index{directories};
    QStringList toasts;
    QList<bool> flags;
    QMetaObject::Connection toastConnection;
};

} // namespace

TEST_F(SearchIndexWalk, EveryObjectAndTheFoldersThatHoldItAreIndexedButNoShare)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const StorageProfile profile = peer.profile(bucket);
    putObjectsUnsigned(peer, bucket,
                       {"Photos/2024/beach.jpg", "Docs/", "Docs/cv.pdf", ".aashare/", ".aashare/k1/files.json", "root.txt"});
    run(index.rebuild(profile));

    EXPECT_EQ(rows(profile), QStringList({
                                 "Docs/|Docs|Docs/|-|folder|1|-|0",
                                 "Docs/cv.pdf|cv.pdf|Docs/cv.pdf|Docs/|pdf|0|1|1",
                                 "Photos/|Photos|Photos/|-|folder|1|-|0",
                                 "Photos/2024/|2024|Photos/2024/|Photos/|folder|1|-|0",
                                 "Photos/2024/beach.jpg|beach.jpg|Photos/2024/beach.jpg|Photos/2024/|image|0|1|1",
                                 "root.txt|root.txt|root.txt|-|text|0|1|1",
                             }));
    EXPECT_EQ(shownToasts(2), QStringList({"Rebuilding search index... (2000 ms)", "Search index rebuilt (2000 ms)"}));
    EXPECT_EQ(flags, QList<bool>({true, false}));
    EXPECT_EQ(preferences.keys(), QStringList{refreshKey(profile)});
    EXPECT_EQ(preferences.intValue(refreshKey(profile)), refreshTime.toMSecsSinceEpoch());
    EXPECT_EQ(SearchIndex::readRefreshTime(profile), refreshTime.toMSecsSinceEpoch());

    // The next rebuild starts from an empty table.
    deleteObjectUnsigned(peer, bucket, "root.txt");
    run(index.rebuild(profile));
    EXPECT_EQ(shownToasts(4).last(), "Search index rebuilt (2000 ms)");
    EXPECT_EQ(rows(profile).size(), 5);
    EXPECT_FALSE(rows(profile).join(u' ').contains("root.txt"));
}

TEST_F(SearchIndexWalk, ABucketRcloneWroteIsFoundByItsPlainNames)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    StorageProfile profile = downloadProfile(peer, bucket, true);
    profile.filepathEncryptionEnabled = true;
    Rclone rclone(downloadPassword(), "s3:" + bucket);
    rclone.addS3Remote(peer);
    for (const QString& path : {QStringLiteral("Taxes/2023/return.pdf"), QStringLiteral("notes.txt")}) {
        const ProcessResult put = rclone.run({QStringLiteral("rcat"), "secret:" + path}, "content");
        ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
    }
    run(index.rebuild(profile));
    EXPECT_EQ(shownToasts(2).last(), "Search index rebuilt (2000 ms)");

    const Json found = run(index.query(profile, 1, {{"query", "RETURN"}}));
    ASSERT_EQ(found["data"].size(), 1u) << found.dump();
    EXPECT_EQ(found["data"][0]["filePath"], "Taxes/2023/return.pdf");
    EXPECT_EQ(found["data"][0]["name"], "return.pdf");
    EXPECT_EQ(found["data"][0]["type"], "pdf");
    EXPECT_EQ(found["data"][0]["file_size"], 7) << "the size of the content, not of its encrypted form";
    EXPECT_EQ(found["data"][0]["id"], rclone.encryptName("Taxes/2023/return.pdf").toStdString());
    EXPECT_EQ(found["data"][0]["parent_id"], (rclone.encryptName("Taxes/2023") + "/").toStdString());

    QStringList folders;
    const Json folderPage = run(index.query(profile, 1, {{"type", "folder"}}));
    for (const Json& row : folderPage["data"])
        folders.append(QString::fromStdString(row["filePath"].get<std::string>()));
    EXPECT_EQ(folders, QStringList({"Taxes/2023/", "Taxes/"})); // by name: "2023" before "Taxes"
}

TEST_F(SearchIndexWalk, KeysWithALeadingOrDoubledSlashEndTheirWalkUp)
{
    ScriptedS3 s3({objectPage(false, {"/x", "a//b"})});
    const StorageProfile profile = standInProfile(s3.server());
    run(index.rebuild(profile));
    EXPECT_EQ(shownToasts(2).last(), "Search index rebuilt (2000 ms)");
    EXPECT_EQ(rows(profile), QStringList({
                                 "/||/|-|folder|1|-|0",
                                 "/x|x|/x|/|file|0|1|1",
                                 "a/|a|a/|-|folder|1|-|0",
                                 "a//||a//|a/|folder|1|-|0",
                                 "a//b|b|a//b|a//|file|0|1|1",
                             }));
}

TEST_F(SearchIndexWalk, AConnectionDroppedOnTheSecondPageKeepsTheFirstPageAndStoresNoTime)
{
    LoopbackServer::Response dropped = objectPage(false, {"b/3.txt"});
    dropped.dropAfterBytes = 20;
    ScriptedS3 s3({objectPage(true, {"a/1.txt", "a/2.txt"}), dropped});
    const StorageProfile profile = standInProfile(s3.server());
    LogCapture log;
    run(index.rebuild(profile));

    EXPECT_EQ(rows(profile), QStringList({"a/1.txt|1.txt|a/1.txt|a/|text|0|1|1", "a/2.txt|2.txt|a/2.txt|a/|text|0|1|1"}));
    const QStringList shown = shownToasts(2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], "Rebuilding search index... (2000 ms)");
    EXPECT_TRUE(shown[1].startsWith("error: Search cache rebuild has failed. ")) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(" (4000 ms)")) << shown[1].toStdString();
    const QString reason = shown[1].mid(40).chopped(10);
    EXPECT_FALSE(reason.isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("WARNING ")) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].endsWith(reason)) << log.lines()[0].toStdString();
    EXPECT_EQ(flags, QList<bool>({true, false}));
    EXPECT_FALSE(index.rebuilding());
    EXPECT_TRUE(preferences.keys().isEmpty());
    EXPECT_FALSE(SearchIndex::readRefreshTime(profile));
}

TEST_F(SearchIndexWalk, ASecondRebuildWhileOneRunsOnlySaysSo)
{
    ScriptedS3 s3({objectPage(false, {"a.txt"})});
    const StorageProfile profile = standInProfile(s3.server());
    auto first = index.rebuild(profile);
    EXPECT_TRUE(index.rebuilding());
    run(index.rebuild(profile));
    run(std::move(first));

    EXPECT_EQ(shownToasts(3), QStringList({"Rebuilding search index... (2000 ms)", "Rebuild already running (4000 ms)",
                                           "Search index rebuilt (2000 ms)"}));
    EXPECT_EQ(s3.requests().size(), 1);
    EXPECT_EQ(flags, QList<bool>({true, false}));
    EXPECT_EQ(rows(profile), QStringList{"a.txt|a.txt|a.txt|-|text|0|1|1"});
}

TEST_F(SearchIndexWalk, AProfileSwitchDuringTheWalkLeavesTheOtherProfilesIndexAndTimeAlone)
{
    // Two encrypted profiles with their own keys and credentials; the bucket holds names of the
    // first one's key, the second page is asked for once the second profile is active.
    StorageProfile first;
    StorageProfile second;
    int asked = 0;
    LoopbackServer server([&](const LoopbackServer::Request&) {
        if (++asked == 2)
            session.setActiveProfile(second);
        return asked == 1 ? objectPage(true, {encryptRemotePath("Secret/plan.txt", first)})
                          : objectPage(false, {encryptRemotePath("Secret/taxes.txt", first)});
    });
    first = standInProfile(server);
    first.encryptionKey = SecretBytes(downloadPassword().toUtf8().toBase64());
    first.rcloneDerivedKey = deriveRcloneKey(SecretBytes(downloadPassword().toUtf8()));
    first.filepathEncryptionEnabled = true;
    second = standInProfile(server, "other");
    second.keyId = QStringLiteral("AKIA-second");
    const QByteArray secondKey = "another master key of 32 bytes!!";
    second.encryptionKey = SecretBytes(secondKey.toBase64());
    second.rcloneDerivedKey = deriveRcloneKey(SecretBytes(secondKey));
    second.filepathEncryptionEnabled = true;
    ASSERT_NE(refreshKey(first), refreshKey(second));

    index.openDatabase(second).exec(
        "insert into entries (id, name, filePath, type, is_folder) values ('kept.txt', 'kept.txt', 'kept.txt', 'text', 0)");
    preferences.setValue(refreshKey(second), 123);
    session.setActiveProfile(first);
    run(index.rebuild(first));
    EXPECT_EQ(shownToasts(2).last(), "Search index rebuilt (2000 ms)");

    ASSERT_EQ(asked, 2);
    EXPECT_EQ(session.activeProfile(), second);
    QStringList paths;
    for (const QString& row : rows(first))
        paths.append(row.section(u'|', 2, 2));
    paths.sort();
    EXPECT_EQ(paths, QStringList({"Secret/", "Secret/plan.txt", "Secret/taxes.txt"}));
    EXPECT_EQ(rows(second), QStringList{"kept.txt|kept.txt|kept.txt|-|text|0|-|0"});
    EXPECT_EQ(SearchIndex::readRefreshTime(second), 123);
    EXPECT_EQ(SearchIndex::readRefreshTime(first), refreshTime.toMSecsSinceEpoch());
    for (const LoopbackServer::Request& request : server.requests())
        EXPECT_TRUE(request.target.startsWith("/bucket?")) << request.target.toStdString();
}
