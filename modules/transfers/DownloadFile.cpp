#include "transfers/DownloadFile.h"

#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadPaths.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferReporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessary {

namespace {

// The chosen file, and whether this download created it (only then may a failure remove it).
struct ChosenFile {
    QString path;
    bool created = false;
};

ChosenFile reserveFreeName(const QString& localPath, const QString& entryName)
{
    const QString folder = QFileInfo(localPath).path();
    for (int i = 0; i < downloadNameCandidates; ++i) {
        const QString candidate = i == 0 ? localPath : folder + u'/' + nameCandidate(entryName, i);
        QFile file(candidate);
        // NewOnly: the name is taken by this call or not at all; no existing file is opened.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            instanceLogger().info("Opening for write: " + candidate);
            return {candidate, true};
        }
        if (!QFileInfo::exists(candidate))
            break; // the folder refuses new files
        instanceLogger().warning("File already exists: " + candidate);
    }
    throw DownloadError(QStringLiteral("Failed to open file for write"));
}

// Removes the empty reservation of a download that failed, when this download made it.
void releaseReservation(const ChosenFile& chosen)
{
    const QFileInfo info(chosen.path);
    if (chosen.created && info.exists() && info.size() == 0)
        QFile::remove(chosen.path);
}

} // namespace

QCoro::Task<FileDownload> downloadFile(TransferReporter& reporter, DownloadService& service, RemoteEntry entry,
                                       bool avoidOverwrite, QString localPath, DownloadTarget target,
                                       FileTransferType type, std::optional<StorageProfile> profile)
{
    requireSafeLocalPath(localPath);
    if (target == DownloadTarget::mirror && entry.filePath && entry.filePath->endsWith(u'/')) {
        QString folder = localPath;
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        if (!QDir().mkpath(folder))
            throw DownloadError("Failed to create the folder " + folder);
        co_return FileDownload{};
    }
    const QString folder = QFileInfo(localPath).path();
    if (folder != QLatin1String(".") && !QDir().mkpath(folder))
        throw DownloadError("Failed to create the folder " + folder);

    ChosenFile chosen{localPath, false};
    if (avoidOverwrite)
        chosen = reserveFreeName(localPath, safeLocalFileName(entry.name.value_or(entry.id)));

    const QString fingerprint = sha256Hex(chosen.path.toUtf8());
    auto cancelToken = std::make_shared<S3CancelToken>();
    try {
        DownloadTransfer transfer(entry, fingerprint, fingerprint,
                                  {.status = std::nullopt, .cancelToken = cancelToken, .type = type});
        transfer.localPath = chosen.path;
        if (chosen.path != localPath)
            transfer.savedName = QFileInfo(chosen.path).fileName();
        reporter.add(fingerprint, std::move(transfer));
    } catch (...) {
        releaseReservation(chosen);
        throw;
    }

    const TransferEventCallback report = reporter.eventsOf(fingerprint);
    auto onEvent = [report, chosen](const TransferEvent& event) {
        report(event);
        if (event.code == TransferEventCode::failed)
            releaseReservation(chosen);
    };
    // An offline copy lives in the app's private data folder; every other download is a file the
    // user asked for in a folder of their own.
    const auto access = type == FileTransferType::offline ? DownloadedFileAccess::ownerOnly : DownloadedFileAccess::usual;
    std::optional<DownloadResult> result =
        co_await service.download(entry, std::move(profile), chosen.path, access, onEvent, cancelToken, fingerprint, target);
    co_return FileDownload{fingerprint, std::move(result)};
}

} // namespace tessary
