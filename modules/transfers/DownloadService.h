#pragma once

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

private:
    DriveService& driveService_;
    SyncStateRepository& syncStateRepository_;
    AppSettings& settings_;
};

} // namespace tessary
