#include "transfers/DownloadService.h"

#include "platform/Logger.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "storage/ProfileSession.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadRequest.h"

#include <QFileInfo>

namespace tessary {

QCoro::Task<> DownloadService::download(RemoteEntry entry, std::optional<StorageProfile> profile, QString file,
                                        DownloadedFileAccess access, DownloadEventCallback onEvent,
                                        std::shared_ptr<S3CancelToken> cancelToken, QString fingerprint, bool forSync)
{
    std::exception_ptr failure;
    std::optional<DownloadResult> result;
    try {
        if (!Platform::supportsLocalFiles())
            throw DownloadError(QStringLiteral("Web platform is not supported"));
        if (!profile)
            profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        // A folder sync run decided on the file as it was; an edit made during the download wins.
        std::optional<TargetGuard> guard;
        if (forSync)
            guard = TargetGuard::of(file);
        const QByteArray url = resolveDownloadUrl(entry, false, *profile);
        result = co_await downloadObject(file, nullptr, url, onEvent, cancelToken, *profile, false, access, guard);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (forSync && syncDownloadRecorder_) {
            // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
            SyncDownload downloaded{entry.id, file, QFileInfo(file).lastModified(), *result, *profile};
            co_await recordSyncDownload(std::move(downloaded));
        }
        co_return;
    }
    instanceLogger().warning("Download transfer failed, fingerprint: " + fingerprint + "; Error: " + downloadErrorText(failure));
    onEvent(TransferEventCode::failed, 0, 0, fingerprint, mapDownloadError(failure));
}

QCoro::Task<> DownloadService::recordSyncDownload(SyncDownload download)
{
    // The file is complete and in place: a failure to record it costs the next sync a comparison,
    // not the download.
    try {
        co_await syncDownloadRecorder_(download);
    } catch (const std::exception& error) {
        instanceLogger().warning("Could not record the sync download of " + download.localPath,
                                 maskSecrets(QString::fromUtf8(error.what())));
    }
}

} // namespace tessary
