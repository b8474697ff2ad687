/*
 * Runs one download from entry to local file and turns an exception on the way into a log line, a
 * failed event and an empty result. The profile is settled first because the URL may have to be
 * presigned for it. The target's state is recorded next, and downloadObject then does the transfer
 * with both.
 */
#include "transfers/DownloadService.h"

#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadRequest.h"

namespace tessary {

QCoro::Task<std::optional<DownloadResult>> DownloadService::download(RemoteEntry entry,
                                                                     std::optional<StorageProfile> profile,
                                                                     QString file, DownloadedFileAccess access,
                                                                     TransferEventCallback onEvent,
                                                                     std::shared_ptr<S3CancelToken> cancelToken,
                                                                     QString fingerprint, DownloadTarget target)
{
    std::exception_ptr failure;
    try {
        if (!Platform::supportsLocalFiles())
            throw DownloadError(QStringLiteral("Web platform is not supported"));
        if (!profile)
            profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        // The mirror was decided on the file as it was; an edit made during the download wins.
        std::optional<TargetGuard> guard;
        // Read before the transfer starts; taken later, it would accept an edit made in between as
        // the original state. With replace the guard stays empty and sets no condition on the
        // target.
        if (target == DownloadTarget::mirror)
            guard = TargetGuard::of(file);
        // false passes over the entry's streaming URL even when it has one.
        const QByteArray url = resolveDownloadUrl(entry, false, *profile);
        co_return co_await downloadObject(file, nullptr, url, onEvent, cancelToken, *profile, false, access, guard,
                                          reporter_);
    } catch (...) {
        // Kept beyond the handler so that the log line and the event below describe the same
        // exception.
        failure = std::current_exception();
    }
    instanceLogger().warning("Download transfer failed, fingerprint: " + fingerprint + "; Error: " + downloadErrorText(failure));
    onEvent(TransferEvent::failed(mapDownloadError(failure), 0, fingerprint));
    co_return std::nullopt;
}

} // namespace tessary
