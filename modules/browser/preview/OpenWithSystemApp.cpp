/*
 * Finds or fetches a local copy of an entry and hands it to the system's application. The entry's
 * location decides where the copy comes from: the gallery, the offline files, or a download into
 * the preview cache. Each source ends in an optional path, where none means that there is nothing
 * to open and that any message has already been given. openLocalFile() is the common last step.
 */
#include "browser/preview/OpenWithSystemApp.h"

#include "browser/preview/DownloadProgressDialog.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/PhotoGallery.h"
#include "browser/preview/PreviewState.h"
#include "core/AppDirectories.h"
#include "core/Feedback.h"
#include "core/ProfileDataDirectory.h"
#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "storage/AppError.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadPaths.h"
#include "transfers/DownloadRequest.h"
#include "transfers/OfflineFilesStore.h"

#include <QDesktopServices>
#include <QUrl>
#include <stdexcept>

namespace tessary {

namespace {

bool openUrl(const BrowserParts& parts, const QUrl& url)
{
    // A set parts.openUrl replaces the desktop service entirely, its false included; there is no
    // second attempt.
    if (parts.openUrl)
        return parts.openUrl(url);
    return QDesktopServices::openUrl(url);
}

// An unknown asset, an empty stored path and a failed lookup all give none, so the caller opens
// nothing; only the failed lookup is logged.
QCoro::Task<std::optional<QString>> galleryFile(DriveState& driveState, QString id)
{
    try {
        const std::optional<GalleryAsset> asset = co_await driveState.gallery().asset(id);
        if (asset && !asset->storedFilePath.isEmpty())
            co_return asset->storedFilePath;
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Gallery asset lookup failed"), QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// Turns what downloadToPreviewCache() throws, a missing profile for one, into a report through
// onPreviewError() and none, so that openLocalFile() has nothing to do.
QCoro::Task<std::optional<QString>> cacheFileForOpening(BrowserParts& parts, RemoteEntry entry)
{
    try {
        co_return co_await downloadToPreviewCache(parts, std::move(entry));
    } catch (...) {
        onPreviewError(std::current_exception(), parts.driveState.locationProfile());
    }
    co_return std::nullopt;
}

} // namespace

QString previewCacheFile(const AppDirectories& directories, const StorageProfile& profile, const RemoteEntry& entry)
{
    StorageProfile named = profile;
    // Works on a copy, so the caller's profile keeps its unset host. The bucket is cleared along
    // with the host, which gives such profiles one common folder whatever bucket they name.
    if (!named.host) {
        named.host = QString();
        named.bucketName = QString();
    }
    const AppDirectory folder = profileDataDirectory(directories.temp, named, QStringLiteral("file-preview"))
                                    .subdirectory(sha256Hex(entry.id.toUtf8()));
    // The id "docs/a.pdf" with the name "a.pdf" gives file-preview, then the hash of "docs/a.pdf",
    // then the name as safeLocalFileName() returns it. An entry without a name uses its id there.
    return folder.path + u'/' + safeLocalFileName(entry.name.value_or(entry.id));
}

QCoro::Task<std::optional<QString>> downloadToPreviewCache(BrowserParts& parts, RemoteEntry entry)
{
    DownloadProgressDialog dialog(entry, parts.usageReporter);
    const std::optional<StorageProfile> profile = parts.driveState.locationProfile();
    if (!profile)
        throw NoActiveProfileError();
    const QString target = previewCacheFile(parts.directories, *profile, entry);
    // The false declines the streaming address; PlayerPreviewState::findSource() passes its
    // preferStream in the same place.
    const QByteArray url = resolveDownloadUrl(entry, false, *profile);
    const std::optional<QString> file = target;
    if (!co_await dialog.download(file, nullptr, url, *profile, DownloadedFileAccess::ownerOnly))
        co_return std::nullopt;
    co_return target;
}

void openLocalFile(const BrowserParts& parts, const std::optional<QString>& file)
{
    if (!file)
        return;
    if (!openUrl(parts, QUrl::fromLocalFile(*file)))
        showSnackMessage(QStringLiteral("No installed application can open this file."));
}

QCoro::Task<> openWithSystemApp(EntryActionContext context, RemoteEntry entry)
{
    // Gallery and offline files are never downloaded here: when their copy is missing, nothing
    // opens. Only the default case reaches the network.
    switch (context.location.kind) {
    case LocationKind::DeviceAlbumsLocation:
        openLocalFile(context.parts, co_await galleryFile(context.parts.driveState, entry.id));
        co_return;
    case LocationKind::OfflineRootLocation:
    case LocationKind::OfflineFolderLocation:
        openLocalFile(context.parts, context.parts.offlineFiles.offlineFileFor(entry));
        co_return;
    default:
        openLocalFile(context.parts, co_await cacheFileForOpening(context.parts, std::move(entry)));
    }
}

} // namespace tessary
