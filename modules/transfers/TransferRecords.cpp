/*
 * Builds the upload and download records and converts them to and from their stored JSON. Writing
 * goes through baseJson for the shared members, after which each kind adds its own. Reading goes
 * through readStored, which turns field errors into TransferRecordError, and then through the
 * normal constructors, so progress, and for uploads the fingerprint, is worked out again and not
 * taken from the store. The free functions at the end give callers one way to reach either kind
 * inside an AnyTransfer.
 */
#include "transfers/TransferRecords.h"

#include "platform/Hashes.h"
#include "platform/JsonFields.h"
#include "platform/Platform.h"

#include <QFileInfo>
#include <array>
#include <cmath>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// These texts are the stored form and are used in both directions: renaming one makes records
// saved earlier fail in transferQueueStatusFromName.
constexpr std::array statusNames{
    std::pair{TransferQueueStatus::waiting, "waiting"},
    std::pair{TransferQueueStatus::stopped, "stopped"},
    std::pair{TransferQueueStatus::inProgress, "inProgress"},
    std::pair{TransferQueueStatus::completed, "completed"},
    std::pair{TransferQueueStatus::error, "error"},
};

constexpr std::array typeNames{
    std::pair{FileTransferType::upload, "upload"},
    std::pair{FileTransferType::download, "download"},
    std::pair{FileTransferType::sync_upload, "sync_upload"},
    std::pair{FileTransferType::sync_download, "sync_download"},
    std::pair{FileTransferType::offline, "offline"},
    std::pair{FileTransferType::backup, "backup"},
};

// A linear search over the table. An enumerator added without a table row ends in the logic_error
// when its name is first asked for, not at compile time.
template<typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value)
{
    for (const auto& [candidate, name] : names) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    throw std::logic_error("enum value without a name");
}

Json textOrNull(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

// Stored transfers are read through this: a member at fault names the record "Stored transfer".
template<typename Read>
auto readStored(const Json& json, Read read)
{
    try {
        return read(JsonFields(json, QStringLiteral("Stored transfer")));
    } catch (const JsonFieldError& error) {
        // Callers thus have one exception type to handle for a bad record. A TransferRecordError
        // thrown inside read passes through unchanged.
        throw TransferRecordError(error.what());
    }
}

// The members both kinds of transfer write first, in the stored order.
Json baseJson(const Transfer& transfer, Json fileEntry, const std::optional<QString>& fingerprint,
              const QString& taskId)
{
    // The ordered JSON keeps members in the order they are assigned, so moving these lines changes
    // the written text.
    Json json;
    json["fileEntry"] = std::move(fileEntry);
    json["progress"] = transfer.progress.toJson();
    json["status"] = transferQueueStatusName(transfer.status).toStdString();
    json["fingerprint"] = textOrNull(fingerprint);
    json["taskId"] = taskId.toStdString();
    json["backendError"] = transfer.backendError ? transfer.backendError->toJson() : Json(nullptr);
    return json;
}

TransferQueueStatus storedStatus(const JsonFields& fields)
{
    // A value that is not text is caught here first, so that the message shows the raw JSON: a
    // stored 5 gives "Invalid TransferQueueStatusValue: 5".
    const Json* value = fields.member("status");
    if (value && !value->is_string())
        throw TransferRecordError("Invalid TransferQueueStatusValue: " + value->dump());
    return transferQueueStatusFromName(fields.optionalText("status"));
}

} // namespace

QString transferQueueStatusName(TransferQueueStatus status)
{
    return nameOf(statusNames, status);
}

QString transferQueueStatusText(TransferQueueStatus status)
{
    return QStringLiteral("TransferQueueStatus.") + transferQueueStatusName(status);
}

TransferQueueStatus transferQueueStatusFromName(const std::optional<QString>& name)
{
    if (name) {
        for (const auto& [status, candidate] : statusNames) {
            if (*name == QLatin1String(candidate))
                return status;
        }
    }
    throw TransferRecordError(("Invalid TransferQueueStatusValue: " + name.value_or(QStringLiteral("null")))
                                  .toStdString());
}

QString fileTransferTypeName(FileTransferType type)
{
    return nameOf(typeNames, type);
}

QString fileTransferTypeText(FileTransferType type)
{
    return QStringLiteral("FileTransferType.") + fileTransferTypeName(type);
}

// Without a path the name stays empty and the fingerprint absent. The fingerprint is likewise
// absent when the file does not exist at this moment; it is not filled in later by itself. The
// body reads the member path, since the parameter has been moved from.
LocalFileRef::LocalFileRef(std::optional<QString> filePath, UploadDestination fileDestination)
    : path(std::move(filePath)), destination(std::move(fileDestination))
{
    if (!path)
        return;
    name = QFileInfo(*path).fileName();
    if (fileExists())
        computeUploadFingerprint(*this);
}

bool LocalFileRef::fileExists() const
{
    // A directory does not count as an existing file.
    return path && QFileInfo(*path).isFile();
}

std::optional<qint64> LocalFileRef::size()
{
    // A remembered size is returned without looking at the disk, so later growth of the file goes
    // unnoticed. A missing file is not remembered: the next call looks again.
    if (cachedSize)
        return cachedSize;
    if (!Platform::supportsLocalFiles() || !fileExists())
        return std::nullopt;
    cachedSize = QFileInfo(*path).size();
    return cachedSize;
}

Json LocalFileRef::toJson() const
{
    Json json;
    json["name"] = name.toStdString();
    json["path"] = textOrNull(path);
    json["parentId"] = textOrNull(destination.storedText());
    return json;
}

void computeUploadFingerprint(LocalFileRef& ref)
{
    if (!ref.path)
        throw std::logic_error("computeUploadFingerprint needs a local file path");
    // The path is hashed, not the content: an edited file keeps its fingerprint, while the same
    // content under another path gets a different one. For "/a/b.txt" the hashed text is
    // "upload|/a/b.txt".
    ref.fingerprint = sha256Hex((QStringLiteral("upload|") + *ref.path).toUtf8());
}

LocalFileRef localFileRefFromJson(const Json& json, const QString& taskId)
{
    return readStored(json, [&taskId](const JsonFields& fields) {
        const std::optional<QString> path = fields.optionalText("path");
        std::optional<QString> parent = fields.optionalText("parentId");
        // With path "/p/a.jpg", task id "/p/a.jpg" means a direct upload into a plain folder; any
        // other task id makes the parent a folder key. Without a path it is never direct.
        const bool direct = path && taskId == *path;
        LocalFileRef ref(path, direct ? UploadDestination::intoPlainFolder(parent.value_or(QString()))
                                      : UploadDestination::intoFolderKey(std::move(parent)));
        // Applied after the constructor, so the stored name wins over the one taken from the path,
        // and an upload without a path gets its name back.
        if (auto name = fields.optionalText("name"))
            ref.name = *name;
        return ref;
    });
}

TransferProgress TransferProgress::init(qint64 total, std::optional<int> percentage)
{
    TransferProgress progress;
    progress.percentage = percentage.value_or(0);
    // For a total of 1001 at 50 percent, 500.5 is floored to 500 and 501 bytes are left. Rounding
    // down the finished part never understates what remains.
    const double done = std::floor(progress.percentage / 100.0 * static_cast<double>(total));
    progress.bytesLeft = total - static_cast<qint64>(done);
    return progress;
}

Json TransferProgress::toJson() const
{
    Json json;
    json["percentage"] = percentage;
    json["bytesLeft"] = bytesLeft;
    return json;
}

// Asking for the size here also fills the cache in fileUpload, so later calls need no disk access.
// The inherited fields are assigned in the body because a constructor's initializer list cannot
// name members of a base.
UploadTransfer::UploadTransfer(LocalFileRef ref, QString task, QString version, Options options)
    : fileUpload(std::move(ref)), taskId(std::move(task)), type(options.type)
{
    appVersion = std::move(version);
    progress = TransferProgress::init(fileUpload.size().value_or(0));
    status = options.status.value_or(TransferQueueStatus::waiting);
    cancelToken = std::move(options.cancelToken);
    profile = std::move(options.profile);
}

Json UploadTransfer::toJson() const
{
    // An upload has no remote entry, so "fileEntry" is written as null and both kinds keep the
    // same leading members.
    Json json = baseJson(*this, nullptr, fileUpload.fingerprint, taskId);
    json["fileUpload"] = fileUpload.toJson();
    json["type"] = "upload";
    return json;
}

DownloadTransfer::DownloadTransfer(RemoteEntry entry, QString fileFingerprint, QString task, Options options)
    : fileEntry(std::move(entry)), fingerprint(std::move(fileFingerprint)), taskId(std::move(task)),
      type(options.type)
{
    // Must come before the progress is computed, which dereferences the size. A stored download
    // whose entry lacks a size is rejected here too, when it is read back.
    if (!fileEntry.fileSize)
        throw TransferRecordError("A download needs the entry's file size");
    progress = TransferProgress::init(*fileEntry.fileSize);
    status = options.status.value_or(TransferQueueStatus::inProgress);
    cancelToken = std::move(options.cancelToken);
}

Json DownloadTransfer::toJson() const
{
    Json json = baseJson(*this, fileEntry.toJson(), fingerprint, taskId);
    json["type"] = "download";
    // Left out when absent, unlike the optional members in baseJson, which are written as null.
    if (savedName)
        json["savedName"] = savedName->toStdString();
    return json;
}

Transfer& transferBase(AnyTransfer& transfer)
{
    // Both records derive from Transfer, so one visitor serves the two. The reference points into
    // the variant and ends with the value held there.
    return std::visit([](Transfer& t) -> Transfer& { return t; }, transfer);
}

const Transfer& transferBase(const AnyTransfer& transfer)
{
    return std::visit([](const Transfer& t) -> const Transfer& { return t; }, transfer);
}

QString transferName(const AnyTransfer& transfer)
{
    if (const auto* upload = std::get_if<UploadTransfer>(&transfer))
        return upload->fileUpload.name;
    const auto& download = std::get<DownloadTransfer>(transfer);
    // The name actually written to disk comes first, then the entry's name, then an empty text.
    return download.savedName.value_or(download.fileEntry.name.value_or(QString()));
}

// Takes a mutable transfer because LocalFileRef::size may store the length it finds.
std::optional<qint64> transferSize(AnyTransfer& transfer)
{
    if (auto* upload = std::get_if<UploadTransfer>(&transfer))
        return upload->fileUpload.size();
    return std::get<DownloadTransfer>(transfer).fileEntry.fileSize;
}

FileTransferType transferType(const AnyTransfer& transfer)
{
    return std::visit([](const auto& t) { return t.type; }, transfer);
}

Json transferToJson(const AnyTransfer& transfer)
{
    return std::visit([](const auto& t) { return t.toJson(); }, transfer);
}

UploadTransfer uploadTransferFromJson(const Json& json, const QString& appVersion)
{
    return readStored(json, [&appVersion](const JsonFields& fields) {
        const Json* fileUpload = fields.member("fileUpload");
        if (!fileUpload)
            throw TransferRecordError("Stored transfer member \"fileUpload\" is not an object");
        UploadTransfer::Options options;
        // Read before the file reference is built, so a bad status fails without any file access.
        options.status = storedStatus(fields);
        const QString taskId = fields.requiredText("taskId");
        // The same task id goes to both: localFileRefFromJson needs it to tell a direct upload
        // from one into a folder key. If the local file has gone since, the upload is still
        // restored, without a fingerprint and with zero bytes left.
        return UploadTransfer(localFileRefFromJson(*fileUpload, taskId), taskId, appVersion, options);
    });
}

DownloadTransfer downloadTransferFromJson(const Json& json)
{
    return readStored(json, [](const JsonFields& fields) {
        const Json* fileEntry = fields.member("fileEntry");
        if (!fileEntry)
            throw TransferRecordError("Stored transfer member \"fileEntry\" is not an object");
        DownloadTransfer::Options options;
        options.status = storedStatus(fields);
        // Any other stored text leaves the type at its default, download.
        if (fields.optionalText("type") == QStringLiteral("offline"))
            options.type = FileTransferType::offline;
        // A download's fingerprint is required and taken as stored, whereas an upload's is
        // computed from its path.
        DownloadTransfer transfer(fileEntryFromJson(*fileEntry), fields.requiredText("fingerprint"),
                                  fields.requiredText("taskId"), options);
        transfer.savedName = fields.optionalText("savedName");
        return transfer;
    });
}

RemoteEntry fileEntryFromJson(const Json& json)
{
    try {
        return RemoteEntry::fromJson(json);
    } catch (const JsonFieldError& error) {
        // The separate prefix tells a fault inside the entry from one in the transfer around it.
        throw TransferRecordError(std::string("Stored transfer entry: ") + error.what());
    }
}

} // namespace tessary
