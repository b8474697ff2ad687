// Listing replies no real server gives on demand: pages that never end, a reply held until the
// listing is cancelled, and version pages split where a test needs them.
#include "DriveListingFixture.h"

#include "storage/S3Listings.h"
#include "storage/SorviError.h"
#include "storage/S3Transport.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"

#include <QTimer>

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

QByteArray objectPage(const QByteArray& truncated, const QByteArray& token, const QByteArray& keys)
{
    QByteArray body = "<ListBucketResult><IsTruncated>" + truncated + "</IsTruncated>";
    if (!token.isNull())
        body += "<NextContinuationToken>" + token + "</NextContinuationToken>";
    for (const QByteArray& key : keys.split(','))
        body += "<Contents><Key>" + key + "</Key><LastModified>2024-01-01T00:00:00.000Z</LastModified><Size>1</Size>"
                "</Contents>";
    return body + "<CommonPrefixes><Prefix>docs/sub/</Prefix></CommonPrefixes></ListBucketResult>";
}

QByteArray version(const char* key, const char* id, bool latest, const char* time, int size = 1)
{
    return QByteArray("<Version><Key>") + key + "</Key><VersionId>" + id + "</VersionId><IsLatest>"
        + (latest ? "true" : "false") + "</IsLatest><LastModified>" + time + "</LastModified><ETag>\"e\"</ETag><Size>"
        + QByteArray::number(size) + "</Size><StorageClass>STANDARD</StorageClass></Version>";
}

QByteArray marker(const char* key, const char* id, bool latest, const char* time)
{
    return QByteArray("<DeleteMarker><Key>") + key + "</Key><VersionId>" + id + "</VersionId><IsLatest>"
        + (latest ? "true" : "false") + "</IsLatest><LastModified>" + time + "</LastModified></DeleteMarker>";
}

QByteArray versionPage(const QByteArray& items, const QByteArray& nextKey = {})
{
    const QByteArray paging = nextKey.isEmpty()
        ? QByteArray("<IsTruncated>false</IsTruncated>")
        : "<IsTruncated>true</IsTruncated><NextKeyMarker>" + nextKey + "</NextKeyMarker><NextVersionIdMarker>n"
          "</NextVersionIdMarker>";
    return "<ListVersionsResult>" + paging + items + "</ListVersionsResult>";
}

class DriveServiceScripted : public DriveListingFixture {
protected:
    void serve(QList<LoopbackServer::Response> replies)
    {
        s3 = std::make_unique<ScriptedS3>(std::move(replies));
        StorageProfile profile;
        profile.bucketName = QStringLiteral("bucket");
        profile.host = QStringLiteral("127.0.0.1");
        profile.port = s3->server().port();
        profile.useSSL = false;
        profile.keyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        profile.applicationKey = QStringLiteral("stand-in-secret");
        profile.region = QStringLiteral("us-east-1");
        session.setActiveProfile(profile);
    }

    // The error text of a folder page request, or none when it succeeded.
    std::optional<QString> folderPageError(const QString& folderId, PageInfo after = {})
    {
        try {
            folderPage(folderId, false, true, std::move(after));
        } catch (const S3ListingError& error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }

    std::unique_ptr<ScriptedS3> s3;
};

} // namespace

TEST_F(DriveServiceScripted, NextPageIsAskedForWithTheTokenOfTheLastOne)
{
    serve({xmlReply(objectPage("true", "t/1+=", "docs/,docs/a.txt")), xmlReply(objectPage("false", {}, "docs/b.txt"))});
    const RemotePage first = folderPage("docs/", false);
    EXPECT_EQ(first.pageInfo, (PageInfo{std::nullopt, std::nullopt, QStringLiteral("t/1+="), true}));
    EXPECT_EQ(paths(first.data), QStringList({"docs/sub/", "docs/a.txt"}));
    const RemotePage second = folderPage("docs/", false, true, first.pageInfo);
    EXPECT_EQ(second.pageInfo.hasNext, false);
    EXPECT_EQ(paths(second.data), QStringList({"docs/sub/", "docs/b.txt"}));

    const auto requests = s3->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, "/bucket?prefix=docs%2F&delimiter=%2F&list-type=2&encoding-type=url");
    EXPECT_EQ(queryOf(requests[1]),
              QStringList({"prefix=docs/", "delimiter=/", "list-type=2", "continuation-token=t/1+=", "encoding-type=url"}));
}

TEST_F(DriveServiceScripted, PagesThatWouldListTheFolderAgainFailNamingBucketAndPrefix)
{
    serve({xmlReply(objectPage("true", QByteArray(), "docs/a.txt")), xmlReply(objectPage("true", "", "docs/a.txt")),
           xmlReply(objectPage("true", "t1", "docs/a.txt"))});
    for (int i = 0; i < 2; ++i) {
        const auto error = folderPageError("docs/");
        ASSERT_TRUE(error) << "page " << i;
        EXPECT_TRUE(error->contains("\"bucket\"") && error->contains("\"docs/\"")) << error->toStdString();
        EXPECT_TRUE(error->startsWith("SorviError: ")) << error->toStdString();
    }
    const auto repeated = folderPageError("docs/", PageInfo{{}, {}, QStringLiteral("t1"), true});
    ASSERT_TRUE(repeated);
    EXPECT_TRUE(repeated->contains("just read")) << repeated->toStdString();
}

TEST_F(DriveServiceScripted, CancellingAHeldRequestFailsItAsCancelled)
{
    LoopbackServer::Response held = xmlReply(objectPage("false", {}, "a.txt"));
    held.delayMs = 30000;
    serve({held});
    auto token = std::make_shared<S3CancelToken>();
    QTimer poll; // cancels once the stand-in holds the request
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!s3->requests().isEmpty()) {
            poll.stop();
            token->cancel();
        }
    });
    poll.start(5);
    EXPECT_THROW(run(drive.listFolderPage({}, {}, token, false)), RequestCancelledError);
}

TEST_F(DriveServiceScripted, TrashGroupsAMarkerWithTheVersionsOfLaterPages)
{
    serve({xmlReply(versionPage(marker("b.txt", "m-new", true, "2024-01-05T00:00:00.000Z")
                                    + marker("a.txt", "m-a", true, "2024-01-04T00:00:00.000Z")
                                    + marker("b.txt", "m-old", false, "2024-01-03T00:00:00.000Z")
                                    + marker("live.txt", "m-live", false, "2024-01-03T00:00:00.000Z")
                                    + version("live.txt", "v-live", true, "2024-01-04T00:00:00.000Z"),
                                "b.txt")),
           xmlReply(versionPage(version("b.txt", "v-1", false, "2024-01-01T00:00:00.000Z", 10)
                                + version("b.txt", "v-2", false, "2024-01-02T00:00:00.123Z", 20)))});
    const Json data = trash()["data"];
    ASSERT_EQ(data.size(), 1u) << data.dump();
    EXPECT_EQ(data[0].dump(),
              R"({"id":"b.txt","filePath":"b.txt","name":"b.txt","created_at":"2024-01-02T00:00:00.123Z",)"
              R"("updated_at":"2024-01-02T00:00:00.123Z","path":"b.txt","type":"file","file_size":20,)"
              R"("deleteMarkerVersionId":"m-new","lastVersionId":"v-2"})");
    EXPECT_EQ(queryOf(s3->requests().at(1)).at(3), "key-marker=b.txt");
}

TEST_F(DriveServiceScripted, TrashKeysKeepTheOrderTheyWereFirstListedIn)
{
    serve({xmlReply(versionPage(marker("z.txt", "mz", true, "2024-01-05T00:00:00.000Z")
                                + marker("a/", "ma", true, "2024-01-05T00:00:00.000Z")
                                + version("a/", "va", false, "2024-01-01T00:00:00.000Z", 0)
                                + version("z.txt", "vz", false, "2024-01-01T00:00:00.000Z")))});
    const Json data = trash()["data"];
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0]["id"], "z.txt");
    EXPECT_EQ(data[1].dump(), R"({"id":"a/","filePath":"a/","name":"a","type":"folder"})");
}

TEST_F(DriveServiceScripted, RecentIsNewestFirstOverEveryPage)
{
    serve({xmlReply(versionPage(version("a.txt", "1", true, "2024-01-01T00:00:00.000Z")
                                    + version("b.txt", "2", true, "2024-03-01T00:00:00.000Z")
                                    + version("b.txt", "1", false, "2024-05-01T00:00:00.000Z"),
                                "b.txt")),
           xmlReply(versionPage(version("c/", "3", true, "2024-06-01T00:00:00.000Z")
                                + version("c/d.txt", "4", true, "2024-02-01T00:00:00.000Z")
                                + marker("e.txt", "5", true, "2024-07-01T00:00:00.000Z")))});
    const QList<RemoteEntry> recent = run(drive.listRecent({}));
    EXPECT_EQ(paths(recent), QStringList({"b.txt", "c/d.txt", "a.txt"}));
    EXPECT_EQ(recent[0].updatedAt, QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC));
}

namespace {

QByteArray deleteReply(int failures)
{
    QByteArray body = "<DeleteResult>";
    for (int i = 0; i < failures; ++i)
        body += "<Error><Key>k" + QByteArray::number(i) + "</Key><VersionId>v</VersionId><Code>AccessDenied</Code>"
                "<Message>Access Denied</Message></Error>";
    return body + "</DeleteResult>";
}

QList<DeleteObjectEntry> versionEntries(int count)
{
    QList<DeleteObjectEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(DeleteObjectEntry{QStringLiteral("k%1").arg(i), QStringLiteral("v%1").arg(i)});
    return entries;
}

} // namespace

// Replies that list failed keys are counted over the whole run, and each one is logged in full.
TEST_F(DriveServiceScripted, VersionDeletesCountTheErrorsOfEveryReply)
{
    struct Case {
        const char* name;
        int entries;
        int failures;
        std::optional<QString> message;
    };
    const QList<Case> cases = {
        {"none failed", 3, 0, std::nullopt},
        {"one failed", 3, 1, QStringLiteral("Deleting object version has failed. Check logs for more details.")},
        {"three of ten failed", 10, 3,
         QStringLiteral("Deleting 3 out of 10 object versions has failed. Check logs for more details.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve({xmlReply(deleteReply(c.failures))});
        LogCapture log;
        std::optional<QString> message;
        try {
            run(drive.batchDeleteObjects(versionEntries(c.entries)));
        } catch (const SorviError& error) {
            message = error.message();
        }
        EXPECT_EQ(message, c.message);
        ASSERT_EQ(s3->requests().size(), 1);
        EXPECT_TRUE(s3->requests().first().body.contains("<VersionId>v0</VersionId>"));
        const QStringList warnings = log.lines().filter(QStringLiteral("DeleteObjects with Errors: "));
        EXPECT_EQ(warnings.size(), c.failures > 0 ? 1 : 0);
        if (c.failures > 0) {
            EXPECT_TRUE(warnings.first().contains(QStringLiteral("<Code>AccessDenied</Code>")));
        }
    }
}

TEST_F(DriveServiceScripted, AnEmptyVersionListSendsNothing)
{
    serve({});
    run(drive.batchDeleteObjects({}));
    EXPECT_TRUE(s3->requests().isEmpty());
}

// The trash copies stay until every copy has succeeded: a failing copy leaves them all.
TEST_F(DriveServiceScripted, ARestoreWhoseSecondCopyFailsDeletesNothing)
{
    const QByteArray copied = "<CopyObjectResult><ETag>\"e\"</ETag>"
                              "<LastModified>2024-01-01T00:00:00.000Z</LastModified></CopyObjectResult>";
    LoopbackServer::Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    serve({missing, missing, xmlReply(copied),
           xmlReply("<Error><Code>InternalError</Code><Message>boom</Message></Error>", 500)});
    RemoteEntry a;
    a.id = QStringLiteral(".aatrash/a.txt");
    RemoteEntry b;
    b.id = QStringLiteral(".aatrash/b.txt");
    bool asked = false;
    EXPECT_THROW(run(drive.restoreFromTrash({a, b}, [&](int) -> QCoro::Task<bool> {
                     asked = true;
                     co_return true;
                 })),
                 SorviError);
    EXPECT_FALSE(asked);
    for (const LoopbackServer::Request& request : s3->requests())
        EXPECT_NE(request.method, "POST") << request.target.toStdString();
    QList<QByteArray> copies;
    for (const LoopbackServer::Request& request : s3->requests())
        if (request.method == "PUT")
            copies.append(request.target);
    ASSERT_GE(copies.size(), 2);
    EXPECT_EQ(copies.first(), "/bucket/a.txt");
    EXPECT_EQ(copies.at(1), "/bucket/b.txt");
}
