/*
 * Turns a selection of remote entries into files in the device's download folder, by copying
 * offline copies, queuing single downloads or building one ZIP archive. Both entry points pass the
 * same gates first: a folder in the selection ends them with a snackbar, then a missing download
 * folder ends them without a message. Single downloads are started and left running, so their
 * start failures are caught here, while the ZIP run is awaited. What the user hears about ZIP
 * downloads arrives through the transfer manager's signals, which must be connected beforehand.
 */
#include "browser/actions/EntryDownloads.h"

#include "browser/listing/DriveState.h"
#include "core/AppDirectories.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadPaths.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"

#include <QFile>
#include <algorithm>

namespace tessary {

namespace {

bool holdsFolder(const QList<RemoteEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const RemoteEntry& entry) { return entry.isFolder(); });
}

// True means the caller must end; the user has been told by then, so the caller adds no message of
// its own.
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
    // For the target /d/a.txt the folder is /d and the name is a.txt; only the name varies between
    // candidates.
    const QString folder = target.section(u'/', 0, -2);
    const QString name = target.section(u'/', -1);
    QString reason;
    for (int i = 0; i < downloadNameCandidates; ++i) {
        const QString candidate = folder + u'/' + nameCandidate(name, i);
        if (QFile::exists(candidate))
            continue;
        QFile source(copy);
        // QFile::copy refuses to overwrite, so a file that appears after the exists check makes
        // the copy fail instead of being replaced.
        if (source.copy(candidate)) {
            // The copy keeps the offline copy's owner-only mode; a download gets the usual one.
            QFile::setPermissions(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                 | QFile::ReadOther);
            return;
        }
        // Only a taken name moves on to the next candidate; a copy that fails ends the search with
        // its reason.
        reason = source.errorString();
        break;
    }
    // When each candidate name was taken no copy was tried, so the reason is still empty and the
    // fallback text stands in.
    throw DownloadError("Failed to copy " + name + ": " + (reason.isEmpty() ? QStringLiteral("every name is taken") : reason));
}

// Deals with a DownloadError here, so that one failed entry does not stop the caller's loop over
// the rest.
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
    // The caller drops the task, so an exception leaving this coroutine would reach nobody. The
    // entry, target and profile are taken by value because the coroutine can outlive the loop that
    // started it; the manager is held by reference and must outlive the download.
    try {
        co_await manager.downloadFile(std::move(entry), true, std::move(target), FileTransferType::download,
                                      std::move(profile));
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        instanceLogger().warning(QStringLiteral("Download failed to start"), text);
        showErrorToast(text);
    }
}

} // namespace

QCoro::Task<> downloadEntries(EntryActionContext context, QList<RemoteEntry> entries)
{
    if (stopsAtFolders(entries))
        co_return;
    const std::optional<QString> folder = deviceDownloadFolder();
    if (!folder)
        co_return;
    DriveState& drive = context.parts.driveState;
    if (isOfflineKind(context.location.kind)) {
        const OfflineFilesStore& store = context.parts.offlineFiles;
        for (const RemoteEntry& entry : entries)
            copyOfflineCopy(store, entry, *folder);
    } else {
        TransferManager& manager = context.parts.transfers;
        // Read once before the loop, so that the whole selection is queued with the same profile.
        const std::optional<StorageProfile> profile = drive.locationProfile();
        // A QCoro task starts running when it is called and goes on after its handle is dropped,
        // so the downloads of one selection can overlap.
        for (const RemoteEntry& entry : entries)
            startDownload(manager, entry, localDownloadPath(*folder, entry), profile);
        SnackOptions options;
        options.action = SnackAction{translate(QStringLiteral("View")), [] { openTransfersScreen(TransfersTab::running); }};
        showSnackMessage(queuedText(QStringLiteral("Queued :count item(s) for download."), entries.size()), options);
    }
    // Reached from both branches, even when an offline copy failed; the early returns above leave
    // the selection alone.
    drive.clearSelection();
}

QCoro::Task<> queueZipDownload(EntryActionContext context, QList<RemoteEntry> entries)
{
    if (stopsAtFolders(entries))
        co_return;
    const std::optional<QString> folder = deviceDownloadFolder();
    if (!folder)
        co_return;
    BrowserParts& parts = context.parts;
    const AppDirectory zipFolder = parts.directories.temp.value().subdirectory(QStringLiteral("zip-download"));
    co_await parts.transfers.downloadZip(std::move(entries), *folder, parts.driveState.locationProfile(), zipFolder.path);
}

void connectZipDownloadFeedback(TransferManager& manager)
{
    // The manager is also the context object, so the connections end with it. A second call for
    // the same manager would connect again and show each message twice.
    QObject::connect(&manager, &TransferManager::zipDownloadQueued, &manager, [](int count) {
        SnackOptions options;
        options.action = SnackAction{translate(QStringLiteral("View")), [] { openTransfersScreen(TransfersTab::running); }};
        showSnackMessage(queuedText(QStringLiteral("Queued :count item(s) for ZIP download."), count), options);
    });
    QObject::connect(&manager, &TransferManager::zipDownloadSaved, &manager,
                     [](const QString& name) { showToast("File [" + name + "] saved to Downloads"); });
    QObject::connect(&manager, &TransferManager::zipDownloadFailed, &manager,
                     [](const QString& reason) { showErrorToast(reason); });
}

} // namespace tessary
