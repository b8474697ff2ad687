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
    reporter_.add(fingerprint, UploadTransfer(fileRef, fileRef.path.value_or(QString()), appVersion(),
                                              {.status = std::nullopt,
                                               .cancelToken = setup.cancelToken(),
                                               .profile = std::nullopt,
                                               .type = type}));
    updateNotification(type);

    // Folder sync's own uploads announce no synced path: the run that sent them has that side in
    // step already.
    const UploadedObject uploaded{objectKey, type != FileTransferType::sync_upload};
    const std::optional<UploadResult> stored =
        co_await uploadService_.upload(fileRef, setup, reporter_.eventsOf(fingerprint, uploaded));

    updateNotification(type);
    notifyListeners();
    scheduleSave();
    const AnyTransfer* transfer = std::as_const(transfers_).find(fingerprint);
    if (!transfer || transferBase(*transfer).status != TransferQueueStatus::completed)
        co_return std::nullopt;
    co_return stored;
}

} // namespace tessary
