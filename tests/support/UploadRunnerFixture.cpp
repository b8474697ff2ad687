/*
 * Drives the transfer manager and its upload runner against the test bucket, and reads back what
 * the server holds. SetUp prepares the local store, the services and an active profile before it
 * makes the manager. A test then enqueues a file, keeps the returned key, calls runUploads and
 * looks the transfer up under that key.
 */
#include "support/UploadRunnerFixture.h"

#include "core/AppGlobals.h"
#include "platform/BoxStore.h"
#include "shell/TransferFeedback.h"
#include "support/Async.h"
#include "transfers/UploadRunner.h"

namespace tessary::test {

void runRethrowing(QCoro::Task<> task)
{
    std::exception_ptr failure;
    // The exception is caught inside the coroutine and thrown again after run returns, so the
    // caller can catch it as usual. The task and the result are parameters, not captures:
    // parameters live in the coroutine's frame, while captures would end with the temporary
    // lambda.
    run([](QCoro::Task<> inner, std::exception_ptr& out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            out = std::current_exception();
        }
    }(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
}

void UploadRunnerTest::SetUp()
{
    UploadTest::SetUp();
    ASSERT_TRUE(boxDir_.isValid());
    // The store is one instance for the whole process, so it is closed before init points it at
    // this test's folder.
    BoxStore::instance().closeAll();
    BoxStore::instance().init(boxDir_.path());
    setAppVersion(QStringLiteral("3.1.0"));
    downloads_ = std::make_unique<DownloadService>(session_);
    uploads_ = std::make_unique<UploadService>();
    activate(profile());
    restartManager();
}

void UploadRunnerTest::TearDown()
{
    // The manager goes before the store is closed, so it never outlives the open boxes.
    manager_.reset();
    BoxStore::instance().closeAll();
}

void UploadRunnerTest::activate(const std::optional<StorageProfile>& profile)
{
    session_.setActiveProfile(profile);
}

void UploadRunnerTest::restartManager()
{
    // Assigning alone would construct the new manager while the old one still exists; the reset
    // keeps two from being alive at once.
    manager_.reset();
    manager_ = std::make_unique<TransferManager>(notifications_, *downloads_, *uploads_, session_);
    connectTransferFeedback(*manager_, session_);
}

QString UploadRunnerTest::enqueue(const QString& localFile, const QString& parentId)
{
    LocalFileRef ref(localFile, UploadDestination::intoFolderKey(parentId));
    // The fingerprint doubles as the key that upload() and errorMessage() expect, so a file
    // without one cannot be followed and is refused here.
    if (!ref.fingerprint)
        throw std::runtime_error("no such file " + localFile.toStdString());
    manager_->enqueueUploads({ref});
    return *ref.fingerprint;
}

void UploadRunnerTest::runUploads()
{
    runRethrowing(manager_->uploadRunner().run());
}

const UploadTransfer& UploadRunnerTest::upload(const QString& key) const
{
    const AnyTransfer* found = manager_->transfers().find(key);
    // An unknown key and a transfer of another kind both throw, so callers get an upload or an
    // exception.
    if (!found || !std::holds_alternative<UploadTransfer>(*found))
        throw std::runtime_error("no upload under " + key.toStdString());
    return std::get<UploadTransfer>(*found);
}

QString UploadRunnerTest::errorMessage(const QString& key) const
{
    const auto& error = upload(key).backendError;
    return error ? error->message : QString();
}

ProcessResult UploadRunnerTest::aws(QStringList args) const
{
    // Prepended in reverse: "s3api list-objects-v2" becomes "--endpoint-url", the endpoint, then
    // "s3api list-objects-v2".
    args.prepend(peer_.endpoint);
    args.prepend(QStringLiteral("--endpoint-url"));
    const ProcessResult result = runProcess(QStringLiteral("/usr/bin/aws"), args, {}, upload::awsEnvironment(peer_));
    // A failed run marks the test as failed but does not stop it; the caller still receives the
    // output.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return result;
}

QStringList UploadRunnerTest::storedKeys() const
{
    const QByteArray out =
        aws({QStringLiteral("s3api"), QStringLiteral("list-objects-v2"), QStringLiteral("--bucket"), bucket_}).out;
    QStringList keys;
    // Empty output is not valid JSON and parsing it would throw, so it counts as no objects. A
    // listing without "Contents" gives an empty list as well.
    if (out.trimmed().isEmpty())
        return keys;
    for (const auto& object : nlohmann::json::parse(out.toStdString()).value("Contents", nlohmann::json::array()))
        keys.append(QString::fromStdString(object["Key"].get<std::string>()));
    keys.sort();
    return keys;
}

QByteArray UploadRunnerTest::storedBytes(const QString& key) const
{
    S3RequestOptions options;
    options.bucket = bucket_;
    options.object = key;
    const S3Response response = run(directClient().sendRequest(std::move(options)));
    // Any other status throws, so an error document is never taken for the object's content.
    if (response.statusCode != 200)
        throw std::runtime_error("GET " + key.toStdString() + " answered " + std::to_string(response.statusCode));
    return response.bodyBytes;
}

int UploadRunnerTest::unfinishedMultipartUploads() const
{
    const QByteArray out =
        aws({QStringLiteral("s3api"), QStringLiteral("list-multipart-uploads"), QStringLiteral("--bucket"), bucket_}).out;
    // As in storedKeys, empty output means none and must not reach the parser.
    if (out.trimmed().isEmpty())
        return 0;
    return static_cast<int>(nlohmann::json::parse(out.toStdString()).value("Uploads", nlohmann::json::array()).size());
}

} // namespace tessary::test
