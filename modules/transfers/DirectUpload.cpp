// TransferManager::uploadFile: the direct uploads of folder sync and the media backup, one file per
// call on the UI loop, registered in the transfer map under the file's fingerprint.
#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "storage/RemotePath.h"
#include "transfers/UploadService.h"

namespace tessary {

QCoro::Task<> TransferManager::uploadFile(LocalFileRef fileRef, FileTransferType type, bool forSync,
                                          std::optional<StorageProfile> runProfile)
{
    if (!fileRef.fingerprint)
        co_return; // its file did not exist when the reference was made
    const StorageProfile profile = transferProfile(runProfile);
    const QString fingerprint = *fileRef.fingerprint;
    const QString objectKey = encryptRemotePath(fileRef.parentId.value_or(QString()) + fileRef.name, profile);

    // One token for the single PUT and the multipart requests, so a cancel stops either form.
    auto cancelToken = std::make_shared<S3CancelToken>();
    transfers_.put(fingerprint, UploadTransfer(fileRef, fileRef.path.value_or(QString()), appVersion(),
                                               {.status = std::nullopt,
                                                .cancelToken = cancelToken,
                                                .profile = std::nullopt,
                                                .type = type}));
    updateNotification(type);
    notifyListeners();
    scheduleSave();

    // Completion starts from the done event, so the transfer is completed while a sync upload's
    // row is written and a failing record can still turn it into an error; awaited below.
    auto finishing = std::make_shared<std::optional<QCoro::Task<>>>();
    auto transferEventHandler = [this, fingerprint, objectKey, forSync, finishing](
                                    TransferEventCode code, std::optional<int> value,
                                    const std::optional<AppError>& error) {
        switch (code) {
        case TransferEventCode::done:
            if (!*finishing)
                finishing->emplace(onTransferFinished(fingerprint, objectKey, !forSync));
            return;
        case TransferEventCode::progress:
            if (value)
                updateProgressPercentage(fingerprint, value);
            return;
        case TransferEventCode::failed:
            markError(fingerprint, error.value_or(AppError()));
            return;
        }
    };
    co_await uploadService_.upload(fileRef, profile, transferEventHandler, cancelToken, forSync);
    if (*finishing)
        co_await std::move(**finishing);

    updateNotification(type);
    notifyListeners();
    scheduleSave();
}

} // namespace tessary
