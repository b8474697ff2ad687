// TransferManager::uploadFile: the direct uploads of folder sync and the media backup, one file per
// call on the UI loop, registered in the transfer map under the file's fingerprint.
#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "transfers/UploadService.h"
#include "transfers/UploadSetup.h"

namespace tessary {

QCoro::Task<std::optional<UploadResult>> TransferManager::uploadFile(LocalFileRef fileRef, FileTransferType type,
                                                                     std::optional<StorageProfile> runProfile)
{
    if (!fileRef.fingerprint)
        co_return std::nullopt; // its file did not exist when the reference was made
    const StorageProfile profile = transferProfile(runProfile);
    const QString fingerprint = *fileRef.fingerprint;
    const UploadSetup setup = UploadSetup::forFile(fileRef.destination, fileRef.name, profile, appVersion());
    const QString objectKey = setup.objectKey();
    transfers_.put(fingerprint, UploadTransfer(fileRef, fileRef.path.value_or(QString()), appVersion(),
                                               {.status = std::nullopt,
                                                .cancelToken = setup.cancelToken(),
                                                .profile = std::nullopt,
                                                .type = type}));
    updateNotification(type);
    notifyListeners();
    scheduleSave();

    // Completion starts from the done event; awaited below. Folder sync's own uploads announce no
    // synced path: the run that sent them has that side in step already.
    auto finishing = std::make_shared<std::optional<QCoro::Task<>>>();
    const bool syncAffected = type != FileTransferType::sync_upload;
    auto transferEventHandler = [this, fingerprint, objectKey, syncAffected, finishing](const TransferEvent& event) {
        switch (event.code) {
        case TransferEventCode::done:
            if (!*finishing)
                finishing->emplace(onTransferFinished(fingerprint, objectKey, syncAffected));
            return;
        case TransferEventCode::progress:
            if (event.percentage)
                updateProgressPercentage(fingerprint, event.percentage);
            return;
        case TransferEventCode::failed:
            markError(fingerprint, event.error.value_or(AppError()));
            return;
        }
    };
    const std::optional<UploadResult> stored = co_await uploadService_.upload(fileRef, setup, transferEventHandler);
    if (*finishing)
        co_await std::move(**finishing);

    updateNotification(type);
    notifyListeners();
    scheduleSave();
    const AnyTransfer* transfer = std::as_const(transfers_).find(fingerprint);
    if (!transfer || transferBase(*transfer).status != TransferQueueStatus::completed)
        co_return std::nullopt;
    co_return stored;
}

} // namespace tessary
