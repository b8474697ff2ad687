#pragma once

#include "storage/S3Transport.h"
#include "transfers/TransferRecords.h"

namespace tessary {

class AppSettings;
class DriveService;
class SyncStateRepository;

// Fetches (and decrypts) objects of the active profile's bucket into local files.
class DownloadService {
public:
    DownloadService(DriveService& driveService, SyncStateRepository& syncStateRepository,
                    AppSettings& settings)
        : driveService_(driveService), syncStateRepository_(syncStateRepository), settings_(settings) {}

    // The download half of TransferManager::cancelTransfer: fires the transfer's cancel token, so
    // its request fails and the transfer ends in error with "Download cancelled".
    void cancelDownload(const DownloadTransfer& transfer)
    {
        if (transfer.cancelToken)
            transfer.cancelToken->cancel();
    }

private:
    DriveService& driveService_;
    SyncStateRepository& syncStateRepository_;
    AppSettings& settings_;
};

} // namespace tessary
