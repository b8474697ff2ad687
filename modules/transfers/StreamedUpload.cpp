/*
 * Uploads a dropped file from an open stream instead of a path, and shows it in the transfer list
 * like other uploads. The transfer is registered under the SHA-256 of its object key before the
 * upload starts, so later events find its record. A missing profile throws to the caller, while an
 * upload failure is reported as an event and completes with no result.
 */
#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "platform/Hashes.h"
#include "storage/ObjectUpload.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "transfers/EntryPath.h"
#include "transfers/UploadErrorText.h"
#include "transfers/UploadSetup.h"

namespace tessary {

QCoro::Task<std::optional<UploadResult>> TransferManager::uploadDroppedFile(QIODevice* stream, qint64 size,
                                                                            QString extension, QString objectKey)
{
    const QString fingerprint = sha256Hex(objectKey.toUtf8());
    if (!session_.activeProfile())
        throw NoActiveProfileError();
    const StorageProfile profile = *session_.activeProfile();
    const UploadSetup setup = UploadSetup::atObjectKey(objectKey, profile, appVersion());
    LocalFileRef ref;
    ref.destination = UploadDestination::atObjectKey(objectKey);
    ref.fingerprint = fingerprint;
    ref.cachedSize = size;
    ref.name = lastPathSegment(decryptRemotePath(objectKey, profile));
    UploadTransfer::Options transferOptions;
    // Comes from the same setup as the upload options below, which ties cancelling this record to
    // the running upload.
    transferOptions.cancelToken = setup.cancelToken();
    reporter_.add(fingerprint, UploadTransfer(ref, fingerprint, appVersion(), transferOptions));

    const TransferEventCallback onEvent = reporter_.eventsOf(fingerprint, {objectKey});
    try {
        ObjectUploadOptions options = setup.options(onEvent);
        options.stream = stream;
        options.streamSize = size;
        options.streamName = extension;
        // Awaited inside the try block, so a failure during the upload reaches the handler below.
        co_return co_await uploadObject(std::move(options));
    } catch (...) {
        onEvent(TransferEvent::failed(uploadFailureError(std::current_exception(), objectKey)));
    }
    co_return std::nullopt;
}

} // namespace tessary
