// The GET of an object into a file or bytes, decrypted by its form: objects on the S3 test server
// written as plain bytes, by rclone through its S3 backend, and as AES-GCM envelopes made with
// OpenSSL; failures from the loopback stand-in.
#include "core/FeatureUsageReporter.h"
#include "crypto/CryptoErrors.h"
#include "crypto/DecryptingReader.h"
#include "storage/PresignObjectUrl.h"
#include "storage/ProfileSession.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadReaders.h"
#include "transfers/DownloadRequest.h"
#include "transfers/DownloadService.h"

#include "support/Async.h"
#include "support/DownloadPeers.h"
#include "support/ListingsPeers.h"
#include "support/LoopbackServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// Holds copies of the reported fields, so they can be checked after the download and its event
// objects are gone.
struct Event {
    TransferEventCode code;
    std::optional<int> percentage;
    qint64 bytes;
    std::optional<AppError> error;
};

struct EventLog {
    QList<Event> events;
    // The returned callback keeps a pointer to this log, so the log must live as long as the
    // download runs. Passing EventLog().callback() straight into a call is fine here, because the
    // temporary lives until the end of the full expression and run() finishes the download within
    // it.
    TransferEventCallback callback()
    {
        return [this](const TransferEvent& event) {
            events.append({event.code, event.percentage, event.bytes, event.error});
        };
    }
};

// Every entry of the folder, dot files included.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Hands back the exception itself, so a test can pass it to mapDownloadError() for its message or
// rethrow it to check its type. If the download succeeds, the test is marked failed and the
// pointer is null.
std::exception_ptr failureOf(QCoro::Task<DownloadResult> task)
{
    try {
        run(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the download did not fail";
    return {};
}

// Server handle and bucket are shared by the whole suite, while each test has its own local
// folder. Objects stay in the bucket between tests, so the tests use distinct keys.
class DownloadObjectTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The two objects are held by pointer because
    // they can't be made before the server is known.
    static void SetUpTestSuite()
    {
        peer_ = new S3Peer(S3Peer::get());
        bucket_ = new QString(peer_->freshBucket());
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        delete bucket_;
    }
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    static StorageProfile profile(bool encrypted) { return downloadProfile(*peer_, *bucket_, encrypted); }
    // Always signs with the encrypting profile. Whether a download can decrypt depends on the
    // profile passed to the download itself, so the tests without a key can use these addresses
    // too.
    static QByteArray urlOf(const QString& key) { return presignObjectUrl(key, std::nullopt, false, std::nullopt, profile(true)); }
    static void put(const QString& key, const QByteArray& body, const QMap<QString, QString>& headers = {})
    {
        putObjectWithHeaders(*peer_, *bucket_, key, body, headers);
    }
    // rclone writes the object through its own S3 backend; names stay plain (with ".bin").
    static QString rcat(const QString& name, const QByteArray& plain)
    {
        // Sets up a crypt remote named "secret" on top of the bucket, with the password the
        // download profile uses, so that the code under test can read what rclone encrypts.
        Rclone rclone(downloadPassword(), "s3:" + *bucket_, false);
        rclone.addS3Remote(*peer_);
        // One PUT, as an upload of known size makes it (the streamed multipart form is not what
        // this test is about).
        const ProcessResult result =
            rclone.run({QStringLiteral("rcat"), QStringLiteral("--streaming-upload-cutoff"), QStringLiteral("64M"),
                        "secret:" + name},
                       plain);
        // Not fatal, as the function has to return a key: a failed upload is reported here and the
        // test goes on to fail at its download.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return name + QStringLiteral(".bin");
    }
    // The stored bytes as they are, still encrypted. Tests use them to store an altered copy or
    // the same content with other metadata.
    static QByteArray raw(const QString& key) { return getObjectUnsigned(*peer_, *bucket_, key); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    static S3Peer* peer_;
    static QString* bucket_;
    QTemporaryDir dir_;
};

S3Peer* DownloadObjectTest::peer_ = nullptr;
QString* DownloadObjectTest::bucket_ = nullptr;

// Each object is fetched in three ways: into a file, appended to a byte array, and through
// downloadAndDecryptObject(). All use the encrypting profile, so the form must be recognised from
// the object and plain ones passed through unchanged.
TEST_F(DownloadObjectTest, EveryFormDownloadsByteExactIntoFilesAndBytes)
{
    struct Case {
        QString key;
        QByteArray plain;
    };
    QList<Case> cases;
    for (qint64 size : {0, 1, 200000}) {
        const QByteArray plain = patternBytes(size, quint32(size) + 7);
        const QString key = QStringLiteral("plain/%1").arg(size);
        put(key, plain);
        cases.append({key, plain});
    }
    // The sizes follow rclone's blocks of 65536 bytes: no block at all, exactly one full block,
    // and 150001 = 2 x 65536 + 18929, two full blocks and a partial one.
    for (qint64 size : {0, 65536, 150001}) {
        const QByteArray plain = patternBytes(size, quint32(size) + 11);
        cases.append({rcat(QStringLiteral("rclone%1").arg(size), plain), plain});
    }
    const QByteArray master = downloadPassword().toUtf8();
    const QByteArray envelopePlain = patternBytes(2500, 3);
    // With chunks of 1000 bytes, 2500 bytes end in a half chunk and 2000 bytes end exactly on a
    // chunk border, where a reader could miss the end or expect one chunk more.
    const QList<QPair<QString, EnvelopeFixture>> envelopes = {
        {QStringLiteral("env/chunked"), chunkedEnvelope(envelopePlain, master, 1000)},
        {QStringLiteral("env/chunked-exact"), chunkedEnvelope(envelopePlain.first(2000), master, 1000)},
        {QStringLiteral("env/whole"), wholeObjectEnvelope(envelopePlain, master)},
        {QStringLiteral("env/both"), bothEnvelopes(envelopePlain, master, 1000)},
    };
    for (const auto& [key, fixture] : envelopes) {
        put(key, fixture.body, fixture.headers);
        // The exact case was made from the first 2000 bytes, so that is all it may give back.
        cases.append({key, key == QLatin1String("env/chunked-exact") ? envelopePlain.first(2000) : envelopePlain});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // The same target for each case, so from the second case on the download also has to
        // replace a file that is already there.
        const QString target = path(QStringLiteral("out"));
        EventLog log;
        const DownloadResult result =
            run(downloadObject(target, nullptr, urlOf(c.key), log.callback(), nullptr, profile(true)));
        EXPECT_EQ(readFile(target), c.plain);
        EXPECT_EQ(folderEntries(dir_.path()), QStringList{QStringLiteral("out")}) << "no temporary file left";
        ASSERT_FALSE(log.events.isEmpty());
        // This order holds for empty objects too: progress is reported at least once before done,
        // and done carries 100 percent.
        EXPECT_EQ(log.events.first().code, TransferEventCode::progress);
        EXPECT_EQ(log.events.last().code, TransferEventCode::done);
        EXPECT_EQ(log.events.last().percentage, 100);
        // HTTP sends an ETag in double quotes; the result must carry it without them.
        EXPECT_TRUE(result.etag && !result.etag->contains(u'"'));
        EXPECT_TRUE(result.lastModified.has_value());

        // Starts out filled to show that the download appends to the array and doesn't replace
        // what is in it.
        QByteArray bytes("kept:");
        run(downloadObject(std::nullopt, &bytes, urlOf(c.key), EventLog().callback(), nullptr, profile(true)));
        EXPECT_EQ(bytes, "kept:" + c.plain);

        // No address is set: this call has to find the object from the entry's id and the profile.
        RemoteEntry entry;
        entry.id = c.key;
        EXPECT_EQ(run(downloadAndDecryptObject(entry, profile(true))), c.plain);
    }
}

// Counts the external reads reported to it; it is no app-wide reporter, so only a download handed
// it can reach it.
struct ExternalReadCounter : FeatureUsageReporter {
    QCoro::Task<bool> report(QString feature, std::optional<StorageProfile>) override
    {
        // The comparison adds 1 for the expected feature name and 0 for another, so other reports
        // don't disturb the count.
        reports += feature == QLatin1String("read_external_rclone");
        co_return true;
    }
    // The function returns a reference to this object, so the counter must outlive the download or
    // service that was given it.
    std::function<FeatureUsageReporter&()> lookup()
    {
        return [this]() -> FeatureUsageReporter& { return *this; };
    }
    int reports = 0;
};

// An object in rclone's form without the app's own metadata counts as written by someone else.
// Both objects here hold identical bytes, so the metadata alone makes the difference.
TEST_F(DownloadObjectTest, ObjectsWrittenByRcloneItselfAreReportedAsExternalReads)
{
    ExternalReadCounter reporter;
    int& reports = reporter.reports;
    const auto download = [&](const QString& key, QByteArray& bytes) {
        run(downloadObject(std::nullopt, &bytes, urlOf(key), EventLog().callback(), nullptr, profile(true), false,
                           DownloadedFileAccess::usual, std::nullopt, reporter.lookup()));
    };
    const QString external = rcat(QStringLiteral("external"), "from rclone");
    // Same encrypted bytes as the external object, with the header the app's own uploads are
    // recognised by.
    put(QStringLiteral("own"), raw(external), {{QStringLiteral("x-amz-meta-tessary"), QStringLiteral("1.0.0")}});
    QByteArray bytes;
    download(external, bytes);
    EXPECT_EQ(reports, 1);
    // Needed because downloads append: otherwise the comparison below would see the text twice.
    bytes.clear();
    download(QStringLiteral("own"), bytes);
    EXPECT_EQ(bytes, "from rclone");
    // Still 1, although the second object was decrypted just the same.
    EXPECT_EQ(reports, 1);
}

// The reporter is given to the service once, in its constructor, and must reach the download that
// the service starts.
TEST_F(DownloadObjectTest, TheDownloadServiceReportsExternalReadsToItsOwnReporter)
{
    ExternalReadCounter reporter;
    ProfileSession session;
    DownloadService service(session, reporter.lookup());
    RemoteEntry entry;
    // Here the entry brings its address and no id, the reverse of what downloadAndDecryptObject()
    // is given above.
    entry.fullUrl = QString::fromUtf8(urlOf(rcat(QStringLiteral("external-file"), "from rclone")));
    const std::optional<DownloadResult> result =
        run(service.download(entry, profile(true), path(QStringLiteral("external.txt")), DownloadedFileAccess::usual,
                             EventLog().callback(), nullptr, QStringLiteral("fingerprint"), DownloadTarget::replace));
    // The service returns an optional, so this makes sure a download took place before its report
    // is counted.
    ASSERT_TRUE(result);
    EXPECT_EQ(reporter.reports, 1);
}

TEST_F(DownloadObjectTest, TamperedContentLeavesNoFileAtTheTargetOrBesideIt)
{
    const QString rcloneKey = rcat(QStringLiteral("tamper-source"), patternBytes(150000, 5));
    QByteArray rcloneBody = raw(rcloneKey);
    // rclone's format has a 32-byte header and then blocks of 16 + 65536 = 65552 bytes. Index 32 +
    // 65552 + 100 is byte 100 of the second block, so the first block still authenticates and has
    // been decrypted by the time the damage shows.
    rcloneBody[32 + 65552 + 100] = char(rcloneBody[32 + 65552 + 100] ^ 1); // inside the second block
    // Stored without headers: the rclone form is recognised from the content, while the envelope
    // below needs the headers of its fixture.
    put(QStringLiteral("tampered/rclone"), rcloneBody);
    EnvelopeFixture chunked = chunkedEnvelope(patternBytes(5000, 9), downloadPassword().toUtf8(), 1000);
    // Lies beyond the first chunk of 1000 bytes, so here too good plaintext comes before the
    // failure.
    chunked.body[3000] = char(chunked.body[3000] ^ 1);
    put(QStringLiteral("tampered/chunked"), chunked.body, chunked.headers);

    for (const QString& key : {QStringLiteral("tampered/rclone"), QStringLiteral("tampered/chunked")}) {
        SCOPED_TRACE(key.toStdString());
        const QString fresh = path(QStringLiteral("fresh.bin"));
        EventLog log;
        // First with no file at the target: the failure must leave the folder empty, without a
        // partial file or a temporary one.
        const auto failure = failureOf(downloadObject(fresh, nullptr, urlOf(key), log.callback(), nullptr, profile(true)));
        EXPECT_TRUE(folderEntries(dir_.path()).isEmpty()) << folderEntries(dir_.path()).join(u' ').toStdString();
        EXPECT_TRUE(mapDownloadError(failure).message.startsWith(QLatin1String("Error: ")));

        const QString existing = path(QStringLiteral("existing.bin"));
        // Then with a file already at the target, which may be replaced only once the whole object
        // has been authenticated.
        writeFile(existing, "the user's file");
        failureOf(downloadObject(existing, nullptr, urlOf(key), log.callback(), nullptr, profile(true)));
        EXPECT_EQ(readFile(existing), "the user's file");
        EXPECT_EQ(folderEntries(dir_.path()), QStringList{QStringLiteral("existing.bin")});
        // The next key starts by expecting an empty folder.
        QFile::remove(existing);

        // The blocks before the damaged one were valid, yet none of their plaintext may show up
        // here: the array is left alone when any part of the object fails.
        QByteArray bytes("kept");
        failureOf(downloadObject(std::nullopt, &bytes, urlOf(key), log.callback(), nullptr, profile(true)));
        EXPECT_EQ(bytes, "kept") << "no unauthenticated plaintext handed out";
    }
}

// Without the key there must be a clear error. Saving the encrypted bytes as if they were the file
// would look like a successful download.
TEST_F(DownloadObjectTest, EnvelopeOnAProfileWithoutKeyFailsBeforeWritingAnything)
{
    const EnvelopeFixture fixture = wholeObjectEnvelope("secret", downloadPassword().toUtf8());
    put(QStringLiteral("env/nokey"), fixture.body, fixture.headers);
    const auto failure = failureOf(downloadObject(path(QStringLiteral("x")), nullptr, urlOf(QStringLiteral("env/nokey")),
                                                  EventLog().callback(), nullptr, profile(false)));
    // Rethrown to check the type, which is more exact than comparing the mapped message.
    EXPECT_THROW(std::rethrow_exception(failure), MissingEncryptionKeyError);
    EXPECT_TRUE(folderEntries(dir_.path()).isEmpty());
    // An rclone object on such a profile is refused by the file download too.
    const QString rcloneKey = rcat(QStringLiteral("nokey"), "secret");
    EXPECT_THROW(std::rethrow_exception(failureOf(downloadObject(path(QStringLiteral("y")), nullptr, urlOf(rcloneKey),
                                                                 EventLog().callback(), nullptr, profile(false)))),
                 MissingEncryptionKeyError);
    EXPECT_TRUE(folderEntries(dir_.path()).isEmpty());
}

TEST_F(DownloadObjectTest, CacheSaveKeepsOnlyAuthenticatedFiles)
{
    // Held for the whole test. Under a strict umask such as 077 any new file would come out as
    // 0600, and the permission check below would prove nothing.
    const UsualUmask umask;
    const QByteArray plain = patternBytes(5000, 21);
    EnvelopeFixture good = chunkedEnvelope(plain, downloadPassword().toUtf8(), 1000);
    put(QStringLiteral("cache/good"), good.body, good.headers);
    EnvelopeFixture bad = wholeObjectEnvelope(plain, downloadPassword().toUtf8());
    // AES-GCM can confirm a whole-object envelope only after reading all of it, so the change in
    // the last byte is found when the plaintext has already been produced.
    bad.body[bad.body.size() - 1] = char(bad.body.back() ^ 1);
    put(QStringLiteral("cache/bad"), bad.body, bad.headers);
    const QString rcloneKey = rcat(QStringLiteral("cache-rclone"), plain);

    // saveDecryptedCacheFile() takes an open response and not an address, so the helper sends the
    // GET itself. The profile in "used" affects just the decryption, as urlOf() signs with its
    // own.
    auto save = [&](const QString& key, const StorageProfile& used, const QString& cacheFile) {
        const QByteArray url = urlOf(key);
        S3StreamedResponse response = run(sendGetRequest(url, downloadRequestHeaders(url), nullptr));
        QList<qint64> progress;
        run(saveDecryptedCacheFile(used, response, cacheFile, [&progress](qint64 bytes) { progress.append(bytes); }));
        return progress;
    };
    const QString cacheFile = path(QStringLiteral("entry"));
    const QList<qint64> progress = save(QStringLiteral("cache/good"), profile(true), cacheFile);
    EXPECT_EQ(readFile(cacheFile), plain);
    EXPECT_EQ(permissionsOf(cacheFile), 0600u) << "a decrypted cache file is the user's alone";
    ASSERT_FALSE(progress.isEmpty());
    // Progress counts decrypted bytes: the last value is the 5000 of the plaintext and not the
    // larger stored size. The values are running totals, so they may never go down.
    EXPECT_EQ(progress.last(), plain.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Aimed at the path of the good file on purpose: a failed save must not replace or remove an
    // earlier one.
    EXPECT_THROW(save(QStringLiteral("cache/bad"), profile(true), cacheFile), EnvelopeAuthenticationError);
    EXPECT_EQ(readFile(cacheFile), plain) << "the earlier cache file stays";
    // A fresh name this time, so the last listing shows that a save refused for want of a key
    // creates no file.
    EXPECT_THROW(save(rcloneKey, profile(false), path(QStringLiteral("other"))), MissingEncryptionKeyError);
    EXPECT_EQ(folderEntries(dir_.path()), QStringList{QStringLiteral("entry")});
}

// These tests need no S3 server: a loopback server gives the answer, and a default profile is
// enough because nothing is decrypted.
TEST(DownloadObjectLoopback, StatusFailuresMapToTheirMessagesAndRequestsAskForIdentity)
{
    for (int status : {403, 500}) {
        LoopbackServer server([status](const LoopbackServer::Request&) {
            return LoopbackServer::plain(status, "No", "denied");
        });
        EventLog log;
        QByteArray bytes;
        const QByteArray url = server.baseUrl().toUtf8() + "/b/k?X-Amz-Signature=abcdef&X-Amz-Credential=AKIA";
        const auto failure = failureOf(downloadObject(std::nullopt, &bytes, url, log.callback(), nullptr, StorageProfile{}));
        const AppError mapped = mapDownloadError(failure);
        // 403 has a short text of its own; 500 stands for the other statuses, which are reported
        // by number.
        EXPECT_EQ(mapped.message, status == 403 ? QStringLiteral("Forbidden 403")
                                                : QStringLiteral("Error: Exception: Error status code: 500"));
        ASSERT_EQ(log.events.size(), 2);
        EXPECT_EQ(log.events.last().code, TransferEventCode::failed);
        // One request even after a 500: this layer doesn't try again by itself.
        ASSERT_EQ(server.requests().size(), 1);
        // Asking for identity keeps the server from compressing the body, so the bytes counted are
        // those of the stored object.
        EXPECT_EQ(server.requests().first().headers.value("accept-encoding"), "identity");
    }
}

TEST(DownloadObjectLoopback, ConnectionDroppedAfterTheHeadersLeavesTheExistingFileUntouched)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        LoopbackServer::Response response = LoopbackServer::plain(200, "OK", QByteArray(100000, 'n'));
        // The header announces 100000 bytes and 3000 arrive, the two numbers of the size message
        // accepted below.
        response.dropAfterBytes = 3000;
        return response;
    });
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    writeFile(target, "old bytes");
    const QByteArray url = server.baseUrl().toUtf8() + "/b/report.pdf?X-Amz-Signature=feedface";
    const auto failure = failureOf(downloadObject(target, nullptr, url, EventLog().callback(), nullptr, StorageProfile{}));
    const AppError mapped = mapDownloadError(failure);
    EXPECT_TRUE(mapped.message == QLatin1String("Download connection closed")
                || mapped.message == QLatin1String("Error: Exception: Error incorrect size: 3000 != 100000"))
        << mapped.message.toStdString();
    EXPECT_FALSE(mapped.message.contains(QLatin1String("feedface")));
    EXPECT_EQ(readFile(target), "old bytes");
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("report.pdf")});
}

// The answer is held back for 2000 ms and the cancel comes after 100 ms, so it hits a request that
// is still waiting for its headers.
TEST(DownloadObjectLoopback, CancellingEndsWithDownloadCancelled)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        LoopbackServer::Response response = LoopbackServer::plain(200, "OK", "late");
        response.delayMs = 2000;
        return response;
    });
    auto token = std::make_shared<S3CancelToken>();
    // The lambda holds its own reference to the token, so the token exists when the timer fires
    // even if the download has let go of it.
    QTimer::singleShot(100, token.get(), [token] { token->cancel(); });
    QByteArray bytes;
    const auto failure = failureOf(downloadObject(std::nullopt, &bytes, server.baseUrl().toUtf8() + "/b/k",
                                                  EventLog().callback(), token, StorageProfile{}));
    const AppError mapped = mapDownloadError(failure);
    EXPECT_EQ(mapped.message, QStringLiteral("Download cancelled"));
    EXPECT_TRUE(mapped.isCancel);
}

// The second server has a port of its own and so counts as another origin. It is declared first
// because the redirecting handler refers to it and must not outlive it.
TEST(DownloadObjectLoopback, APresignedAddressFollowsARedirectToAnotherHost)
{
    LoopbackServer elsewhere([](const LoopbackServer::Request&) { return LoopbackServer::plain(200, "OK", "moved bytes"); });
    LoopbackServer server([&elsewhere](const LoopbackServer::Request& request) {
        LoopbackServer::Response redirect = LoopbackServer::plain(307, "Temporary Redirect", {});
        // The target holds path and query, so the signature travels along to the new address.
        redirect.headers.append({QByteArray("Location"), elsewhere.baseUrl().toUtf8() + request.target});
        return redirect;
    });
    QByteArray bytes;
    test::run(downloadObject(std::nullopt, &bytes, server.baseUrl().toUtf8() + "/b/k?X-Amz-Signature=abc",
                             EventLog().callback(), nullptr, StorageProfile{}));
    EXPECT_EQ(bytes, "moved bytes");
    // The redirect is followed once, and the signed query arrives there unchanged.
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_EQ(elsewhere.requests()[0].target, "/b/k?X-Amz-Signature=abc");
}

// The arguments are checked before any request: the expected texts speak of the parameters and not
// of a connection that failed.
TEST(DownloadArguments, ExactlyOneTargetIsRequired)
{
    QByteArray bytes;
    const QByteArray url("http://127.0.0.1:1/x");
    // Neither a file nor an array is given, which is refused just like giving both in the next
    // check.
    EXPECT_EQ(mapDownloadError(failureOf(downloadObject(std::nullopt, nullptr, url, EventLog().callback(), nullptr, {}))).message,
              QStringLiteral("Error: Exception: You need to specify either file or outputBytes or writeResponseServiceWorker"));
    EXPECT_EQ(mapDownloadError(failureOf(downloadObject(QStringLiteral("/tmp/x"), &bytes, url, EventLog().callback(), nullptr, {}))).message,
              QStringLiteral("Error: Exception: You need to specify one parameter only. Either file or outputBytes or writeResponseServiceWorker"));
    // Again no file and no array, but the service worker flag counts as the chosen target, so the
    // complaint is about the platform and not about a missing target.
    EXPECT_EQ(mapDownloadError(failureOf(downloadObject(std::nullopt, nullptr, url, EventLog().callback(), nullptr, {}, true))).message,
              QStringLiteral("Error: Exception: writeResponseServiceWorker is only supported for web platform"));
}

} // namespace
