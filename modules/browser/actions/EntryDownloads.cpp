#include "browser/actions/EntryDownloads.h"

#include "browser/listing/DriveState.h"
#include "core/AppDirectories.h"
#include "core/Feedback.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "core/Services.h"
#include "core/Translate.h"
#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadPaths.h"
#include "transfers/DownloadRequest.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/ZipDownload.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace tessary {

namespace {

bool holdsFolder(const QList<RemoteEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const RemoteEntry& entry) { return entry.isFolder(); });
}

bool stopsAtFolders(const QList<RemoteEntry>& entries)
{
    if (!holdsFolder(entries))
        return false;
    showSnackMessage(QStringLiteral("Folder download is not yet supported"));
    return true;
}

bool isOfflineKind(LocationKind kind)
{
    return kind == LocationKind::OfflineRootLocation || kind == LocationKind::OfflineFolderLocation;
}

QString queuedText(const QString& text, qsizetype count)
{
    return translate(text, {{QStringLiteral("count"), QString::number(count)}});
}

// Copies the offline copy to the first free name of target (as a download that must not
// overwrite names it). Throws DownloadError with the reason.
void copyToFreeName(const QString& copy, const QString& target)
{
    const QString folder = target.section(u'/', 0, -2);
    const QString name = target.section(u'/', -1);
    QString reason;
    for (int i = 0; i < downloadNameCandidates; ++i) {
        const QString candidate = folder + u'/' + nameCandidate(name, i);
        if (QFile::exists(candidate))
            continue;
        QFile source(copy);
        if (source.copy(candidate)) {
            // The copy keeps the offline copy's owner-only mode; a download gets the usual one.
            QFile::setPermissions(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                 | QFile::ReadOther);
            return;
        }
        reason = source.errorString();
        break;
    }
    throw DownloadError("Failed to copy " + name + ": " + (reason.isEmpty() ? QStringLiteral("every name is taken") : reason));
}

void copyOfflineCopy(const OfflineFilesStore& store, const RemoteEntry& entry, const QString& folder)
{
    const std::optional<QString> copy = store.offlineFileFor(entry);
    if (!copy)
        return;
    try {
        copyToFreeName(*copy, localDownloadPath(folder, entry));
        showSnackMessage(QStringLiteral("Local download complete"));
    } catch (const DownloadError& error) {
        instanceLogger().warning(QStringLiteral("Local download failed"), error.message());
        showErrorToast(error.message());
    }
}

// A download the action does not wait for: its failures end its transfer; one that cannot start
// (no profile) is logged and shown.
QCoro::Task<> startDownload(TransferManager& manager, RemoteEntry entry, QString target,
                            std::optional<StorageProfile> profile)
{
    try {
        co_await manager.downloadFile(std::move(entry), true, std::move(target), FileTransferType::download,
                                      std::move(profile));
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        instanceLogger().warning(QStringLiteral("Download failed to start"), text);
        showErrorToast(text);
    }
}

// The profile the location's entries are read with; NoActiveProfileError without one.
StorageProfile entriesProfile(Services& services)
{
    if (std::optional<StorageProfile> profile = services.get<DriveState>().locationProfile())
        return *profile;
    throw NoActiveProfileError();
}

QCoro::Task<> downloadMember(TransferManager& manager, ZipDownloadArchive& archive, RemoteEntry entry,
                             QString fingerprint, QString memberFile, QByteArray url,
                             std::shared_ptr<S3CancelToken> token, StorageProfile profile)
{
    const TransferEventCallback onEvent = [&manager, &archive, entry, fingerprint, memberFile](const TransferEvent& event) {
        onZipDownloadEvent(manager, archive, entry, fingerprint, memberFile, event);
    };
    try {
        co_await downloadObject(memberFile, nullptr, url, onEvent, token, profile, false,
                                DownloadedFileAccess::ownerOnly);
    } catch (...) {
        onZipDownloadError(manager, fingerprint, std::current_exception());
    }
}

} // namespace

QString zipDownloadName()
{
    return QStringLiteral("download_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".zip");
}

QCoro::Task<> downloadEntries(EntryActionContext context, QList<RemoteEntry> entries)
{
    if (stopsAtFolders(entries))
        co_return;
    const std::optional<QString> folder = deviceDownloadFolder();
    if (!folder)
        co_return;
    DriveState& drive = context.services.get<DriveState>();
    if (isOfflineKind(context.location.kind)) {
        const OfflineFilesStore& store = context.services.get<OfflineFilesStore>();
        for (const RemoteEntry& entry : entries)
            copyOfflineCopy(store, entry, *folder);
    } else {
        TransferManager& manager = context.services.get<TransferManager>();
        const std::optional<StorageProfile> profile = drive.locationProfile();
        for (const RemoteEntry& entry : entries)
            startDownload(manager, entry, localDownloadPath(*folder, entry), profile);
        SnackOptions options;
        options.action = SnackAction{translate(QStringLiteral("View")), [] { openTransfersScreen(TransfersTab::running); }};
        showSnackMessage(queuedText(QStringLiteral("Queued :count item(s) for download."), entries.size()), options);
    }
    drive.clearSelection();
}

QCoro::Task<> queueZipDownload(EntryActionContext context, QList<RemoteEntry> entries)
{
    if (stopsAtFolders(entries))
        co_return;
    const std::optional<QString> folder = deviceDownloadFolder();
    if (!folder)
        co_return;
    Services& services = context.services;
    TransferManager& manager = services.get<TransferManager>();
    const AppDirectory zipFolder = services.get<AppDirectories>().temp.value().subdirectory(QStringLiteral("zip-download"));
    // Removed with everything in it when the download ends, however it ends.
    QTemporaryDir members(zipFolder.path + QStringLiteral("/XXXXXX"));
    if (!members.isValid())
        throw DownloadError("Failed to create a folder for the archive: " + members.errorString());
    ZipDownloadArchive archive;
    std::vector<QCoro::Task<>> downloads;
    std::optional<QString> stopped;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RemoteEntry& entry = entries[i];
        const QString fingerprint = sha256Hex(entry.id.toUtf8());
        DownloadTransfer::Options options;
        options.cancelToken = std::make_shared<S3CancelToken>();
        manager.addTransfer(fingerprint, DownloadTransfer(entry, fingerprint, fingerprint, options));
        try {
            const StorageProfile profile = entriesProfile(services);
            const QByteArray url = resolveDownloadUrl(entry, false, profile);
            downloads.push_back(downloadMember(manager, archive, entry, fingerprint, members.filePath(QString::number(i)),
                                            url, options.cancelToken, profile));
        } catch (...) {
            const QString text = downloadErrorText(std::current_exception());
            manager.markError(fingerprint, AppError("Error: " + text));
            stopped = text;
            break;
        }
    }
    SnackOptions options;
    options.action = SnackAction{translate(QStringLiteral("View")), [&router = context.router] {
                                     router.push(locationOfNamedRoute(QStringLiteral("transfers")));
                                 }};
    // A run that stopped part-way queued only the files before the one it stopped at.
    showSnackMessage(queuedText(QStringLiteral("Queued :count item(s) for ZIP download."), qsizetype(downloads.size())),
                     options);
    for (QCoro::Task<>& download : downloads)
        co_await download;
    if (stopped) {
        instanceLogger().warning(QStringLiteral("ZIP download stopped"), *stopped);
        showErrorToast(*stopped);
        co_return;
    }
    // Every file failed or was cancelled (each transfer says why): an archive without members
    // would be no file at all, so none is announced.
    if (archive.memberNames().isEmpty()) {
        instanceLogger().info(QStringLiteral("ZIP download: no file arrived, no archive written"));
        co_return;
    }
    const QString name = zipDownloadName();
    try {
        archive.writeTo(*folder + u'/' + name);
        showToast("File [" + name + "] saved to Downloads");
    } catch (const DownloadError& error) {
        instanceLogger().warning(QStringLiteral("ZIP download failed"), error.message());
        showErrorToast(error.message());
    }
}

} // namespace tessary
