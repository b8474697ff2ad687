// TransferManager::uploadFile: the direct uploads of folder sync and the media backup, one file per
// call on the UI loop, registered in the transfer map under the file's fingerprint.
#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "transfers/UploadService.h"
#include "transfers/UploadSetup.h"

namespace tessary {

QCoro::Task<bool> TransferManager::uploadFile(LocalFileRef fileRef, FileTransferType type, bool forSync,
                                          std::optional<StorageProfile> runProfile)
{
    if (!fileRef.fingerprint)
        co_return false; // its file did not exist when the reference was made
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

    // Completion starts from the done event, so the transfer is completed while a sync upload's
    // row is written and a failing record can still turn it into an error; awaited below.
    auto finishing = std::make_shared<std::optional<QCoro::Task<>>>();
    auto transferEventHandler = [this, fingerprint, objectKey, forSync, finishing](const TransferEvent& event) {
        switch (event.code) {
        case TransferEventCode::done:
            if (!*finishing)
                finishing->emplace(onTransferFinished(fingerprint, objectKey, !forSync));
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
    co_await uploadService_.upload(fileRef, setup, transferEventHandler, forSync);
    if (*finishing)
        co_await std::move(**finishing);

    updateNotification(type);
    notifyListeners();
    scheduleSave();
    const AnyTransfer* transfer = std::as_const(transfers_).find(fingerprint);
    co_return transfer && transferBase(*transfer).status == TransferQueueStatus::completed;
}

} // namespace tessary
