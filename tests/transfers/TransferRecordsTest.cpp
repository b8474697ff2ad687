/*
 * Checks the transfer records and their stored JSON form: status names, starting progress, upload
 * fingerprints, and writing and reading of uploads and downloads. The helpers create real files in
 * a temporary directory, because an upload's size and fingerprint depend on a file being there.
 * The JSON tests compare the written text byte for byte, then feed that same text to the reader
 * and check which fields come back and which are reset or derived anew. The last test covers
 * records that must be refused with a TransferRecordError instead of being half read.
 */
#include "transfers/TransferRecords.h"

#include "platform/Hashes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using Json = nlohmann::ordered_json;

namespace {

// Fills the file with the given number of bytes and returns its full path. The directory object
// must outlive each use of that path, since it deletes its contents when destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A function that returns a value cannot use ASSERT_TRUE, so a failed open is reported here
    // and the helper carries on.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    // The QFile is closed as it goes out of scope, so all bytes are written before a caller asks
    // for the size.
    return path;
}

// Compact output without spaces. The ordered JSON type keeps keys in insertion order, so the
// comparisons below also fix the order in which fields are written.
std::string dump(const Json& json)
{
    return json.dump();
}

RemoteEntry reportEntry()
{
    RemoteEntry entry;
    entry.id = QStringLiteral("docs/report.pdf");
    entry.name = QStringLiteral("report.pdf");
    entry.filePath = QStringLiteral("docs/report.pdf");
    entry.fileSize = 2048;
    entry.parentId = QStringLiteral("docs/");
    // The 123 at the end of the milliseconds makes sure that fractions of a second survive: the
    // expected text ends in 20.123Z. Fields not set in this helper are expected as null, or false
    // for is_folder.
    entry.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    entry.type = QStringLiteral("pdf");
    return entry;
}

const char* reportEntryJson =
    R"({"id":"docs/report.pdf","name":"report.pdf","filePath":"docs/report.pdf","file_size":2048,)"
    R"("parent_id":"docs/","created_at":null,"updated_at":"2023-11-14T22:13:20.123Z","type":"pdf",)"
    R"("download_fingerprint":null,"is_folder":false,"lastVersionId":null,"deleteMarkerVersionId":null})";

} // namespace

TEST(TransferRecords, statusAndTypeNamesAndTheStatusParser)
{
    EXPECT_EQ(transferQueueStatusText(TransferQueueStatus::inProgress), "TransferQueueStatus.inProgress");
    EXPECT_EQ(fileTransferTypeText(FileTransferType::sync_upload), "FileTransferType.sync_upload");
    // The plain name, without the enum prefix of the text form above, is what the parser takes.
    // Each status must survive the way to its name and back.
    for (auto status : {TransferQueueStatus::waiting, TransferQueueStatus::stopped, TransferQueueStatus::inProgress,
                        TransferQueueStatus::completed, TransferQueueStatus::error})
        EXPECT_EQ(transferQueueStatusFromName(transferQueueStatusName(status)), status);

    // Matching is case-sensitive, so InProgress fails although inProgress is valid. A missing name
    // is reported with the word null.
    const std::vector<std::pair<std::optional<QString>, std::string>> invalid{
        {QStringLiteral("Running"), "Invalid TransferQueueStatusValue: Running"},
        {QStringLiteral("InProgress"), "Invalid TransferQueueStatusValue: InProgress"},
        {std::nullopt, "Invalid TransferQueueStatusValue: null"},
    };
    for (const auto& [name, message] : invalid) {
        try {
            transferQueueStatusFromName(name);
            // Reached only when the parser did not throw.
            ADD_FAILURE() << message;
        } catch (const TransferRecordError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(TransferRecords, progressInitRoundsTheDoneBytesDown)
{
    struct Case { qint64 total; std::optional<int> percentage; qint64 bytesLeft; };
    // For 1001 bytes at 50 %, 500.5 done bytes become 500 and 501 are left. For 100 bytes at 29 %
    // the result is 72, not 71: in floating point 0.29 * 100 falls just below 29, so 28 bytes
    // count as done. Without a percentage everything is left and the percentage is 0.
    const Case cases[] = {{1000, 33, 670}, {1001, 50, 501}, {0, 50, 0}, {100, 29, 72},
                          {1234, std::nullopt, 1234}, {1234, 100, 0}};
    for (const auto& c : cases) {
        const auto progress = TransferProgress::init(c.total, c.percentage);
        EXPECT_EQ(progress.bytesLeft, c.bytesLeft) << c.total << " " << c.percentage.value_or(-1);
        EXPECT_EQ(progress.percentage, c.percentage.value_or(0));
    }
    auto a = TransferProgress::init(10, 50);
    auto b = a;
    b.fingerprint = QStringLiteral("other");
    EXPECT_EQ(a, b); // only percentage and bytesLeft make an update different
}

TEST(TransferRecords, fingerprintIsTheDigestOfUploadAndThePath)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.txt"), 5);
    LocalFileRef ref(path, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
    EXPECT_EQ(ref.name, "a.txt");
    ASSERT_TRUE(ref.fingerprint);
    // The digest covers the prefix and the full path only. Neither the content nor the destination
    // folder enters it, so the same path gives the same fingerprint for any target.
    EXPECT_EQ(*ref.fingerprint, sha256Hex(("upload|" + path).toUtf8()));
    EXPECT_EQ(ref.size(), 5);

    // A default-built ref has no fingerprint of its own, so it is computed explicitly once the
    // path is set.
    LocalFileRef tmp;
    tmp.path = QStringLiteral("/tmp/a.txt");
    computeUploadFingerprint(tmp);
    EXPECT_EQ(*tmp.fingerprint, sha256Hex(QByteArrayLiteral("upload|/tmp/a.txt")));

    // A path with no file behind it is no error at this point: the ref is built, but both its
    // fingerprint and its size stay empty.
    LocalFileRef missing(dir.filePath(QStringLiteral("gone.txt")));
    EXPECT_FALSE(missing.fingerprint);
    EXPECT_FALSE(missing.size());
    LocalFileRef folder(dir.path());
    EXPECT_FALSE(folder.fingerprint); // a directory is not a file to upload
}

TEST(TransferRecords, queuedUploadJsonIsByteExactAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.txt"), 1234);
    LocalFileRef ref(path, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
    // The task id is the fingerprint itself, which makes this a queued upload rather than a direct
    // one. No options are given, so it starts as waiting with all 1234 bytes left.
    const UploadTransfer upload(ref, *ref.fingerprint, QStringLiteral("1.2.3"));
    const std::string fp = ref.fingerprint->toStdString();
    // The path is pasted in as it is, which holds as long as it contains nothing that JSON would
    // escape, such as a quote or a backslash.
    const std::string expected =
        R"({"fileEntry":null,"progress":{"percentage":0,"bytesLeft":1234},"status":"waiting","fingerprint":")" + fp +
        R"(","taskId":")" + fp + R"(","backendError":null,"fileUpload":{"name":"a.txt","path":")" +
        path.toStdString() + R"(","parentId":"docs/"},"type":"upload"})";
    EXPECT_EQ(dump(upload.toJson()), expected);
    EXPECT_FALSE(upload.isDirectUpload());

    // The app version is not part of the JSON. The reader takes it from its argument, hence 9.9.9
    // here although the record was written by an upload with 1.2.3.
    const auto back = uploadTransferFromJson(Json::parse(expected), QStringLiteral("9.9.9"));
    EXPECT_EQ(back.fileUpload, upload.fileUpload);
    EXPECT_EQ(back.taskId, upload.taskId);
    EXPECT_EQ(back.status, TransferQueueStatus::waiting);
    EXPECT_EQ(back.appVersion, "9.9.9");
    EXPECT_EQ(back.type, FileTransferType::upload);
}

TEST(TransferRecords, directUploadJsonKeepsThePathAsTaskIdAndIsRecognisedOnRead)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("b.jpg"), 10);
    UploadTransfer::Options options;
    options.type = FileTransferType::backup;
    // Passing the path as task id, so that it differs from the fingerprint, is what marks a direct
    // upload.
    UploadTransfer upload(LocalFileRef(path, UploadDestination::intoPlainFolder(QStringLiteral("Camera/"))), path,
                          QStringLiteral("1.0.0"), options);
    upload.status = TransferQueueStatus::error;
    upload.progress = TransferProgress::init(10, 40);
    upload.backendError = initAppError(QStringLiteral("Upload cancelled"));
    const std::string fp = upload.fileUpload.fingerprint->toStdString();
    // The kind is lost on writing: a backup is stored with type upload. The error's JSON comes
    // from the same toJson() call, so this checks where it is placed, not what it contains. With
    // 40 % of 10 bytes done, 6 are left.
    const std::string expected =
        R"({"fileEntry":null,"progress":{"percentage":40,"bytesLeft":6},"status":"error","fingerprint":")" + fp +
        R"(","taskId":")" + path.toStdString() + R"(","backendError":)" + upload.backendError->toJson().dump() +
        R"(,"fileUpload":{"name":"b.jpg","path":")" + path.toStdString() +
        R"(","parentId":"Camera/"},"type":"upload"})";
    EXPECT_EQ(dump(upload.toJson()), expected);
    EXPECT_TRUE(upload.isDirectUpload());

    const auto back = uploadTransferFromJson(Json::parse(expected), QStringLiteral("1.0.0"));
    EXPECT_TRUE(back.isDirectUpload());
    EXPECT_EQ(back.status, TransferQueueStatus::error);
    // Progress and the earlier failure are not read back.
    EXPECT_EQ(back.progress, TransferProgress::init(10));
    EXPECT_FALSE(back.backendError);
}

TEST(TransferRecords, downloadAndOfflineJsonAreByteExactAndReadBack)
{
    // Unlike an upload, a download starts as inProgress when no options are given. Fingerprint and
    // task id differ here so that a mix-up of the two fields would show.
    const DownloadTransfer download(reportEntry(), QStringLiteral("fp1"), QStringLiteral("task1"));
    const std::string expected =
        std::string(R"({"fileEntry":)") + reportEntryJson +
        R"(,"progress":{"percentage":0,"bytesLeft":2048},"status":"inProgress","fingerprint":"fp1","taskId":"task1",)"
        R"("backendError":null,"type":"download"})";
    EXPECT_EQ(dump(download.toJson()), expected);

    DownloadTransfer::Options offline;
    offline.type = FileTransferType::offline;
    offline.status = TransferQueueStatus::completed;
    const DownloadTransfer offlineDownload(reportEntry(), QStringLiteral("fp2"), QStringLiteral("task2"), offline);
    const Json offlineJson = offlineDownload.toJson();
    EXPECT_EQ(offlineJson["type"], "download"); // every download is written as "download"
    EXPECT_EQ(offlineJson["status"], "completed");

    const auto back = downloadTransferFromJson(Json::parse(expected));
    EXPECT_EQ(back.fileEntry, reportEntry());
    EXPECT_EQ(back.fingerprint, "fp1");
    EXPECT_EQ(back.taskId, "task1");
    EXPECT_EQ(back.status, TransferQueueStatus::inProgress);
    EXPECT_EQ(back.type, FileTransferType::download);
    EXPECT_EQ(downloadTransferFromJson(offlineJson).type, FileTransferType::download);

    // An offline download written by toJson() therefore comes back as a plain download. The reader
    // still accepts a stored type of offline, and the edited record checks that path.
    Json storedOffline = offlineJson;
    storedOffline["type"] = "offline";
    EXPECT_EQ(downloadTransferFromJson(storedOffline).type, FileTransferType::offline);
}

TEST(TransferRecords, storedRecordsThatCannotBeReadFailClearly)
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    // The record has no status, and its path is filled in below with a file that was never
    // created.
    Json upload = Json::parse(R"({"fileEntry":null,"taskId":"t","fileUpload":{"name":"shown name","path":null,"parentId":null}})");
    upload["fileUpload"]["path"] = gone.toStdString();
    EXPECT_THROW(
        {
            try {
                uploadTransferFromJson(upload, QStringLiteral("1"));
            } catch (const TransferRecordError& error) {
                EXPECT_STREQ(error.what(), "Invalid TransferQueueStatusValue: null");
                // Thrown again so that the surrounding EXPECT_THROW still sees the exception after
                // its message has been checked.
                throw;
            }
        },
        TransferRecordError);

    // With a status the same record can be read, even though its file does not exist. The name
    // comes from the record, not from the gone.txt at the end of the path.
    upload["status"] = "waiting";
    const auto read = uploadTransferFromJson(upload, QStringLiteral("1"));
    EXPECT_EQ(read.fileUpload.name, "shown name");
    EXPECT_FALSE(read.fileUpload.fingerprint); // the file has been deleted since

    // An entry needs an id. Values of the wrong form are refused, not converted: a size given as
    // the string "12" fails, and so does a date that cannot be parsed.
    const Json noId = Json::parse(R"({"type":"file","name":"x"})");
    EXPECT_THROW(fileEntryFromJson(noId), TransferRecordError);
    const Json badSize = Json::parse(R"({"id":"x","type":"file","file_size":"12"})");
    EXPECT_THROW(fileEntryFromJson(badSize), TransferRecordError);
    const Json badDate = Json::parse(R"({"id":"x","type":"file","updated_at":"yesterday"})");
    EXPECT_THROW(fileEntryFromJson(badDate), TransferRecordError);
    // The entry's size is absent here, while id, status, fingerprint and task id are present. A
    // record that is not an object at all fails with the same exception type.
    const Json noSize = Json::parse(R"({"fileEntry":{"id":"x","type":"file"},"status":"waiting","fingerprint":"f","taskId":"t"})");
    EXPECT_THROW(downloadTransferFromJson(noSize), TransferRecordError);
    EXPECT_THROW(downloadTransferFromJson(Json::array()), TransferRecordError);
}
