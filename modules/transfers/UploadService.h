#pragma once

namespace tessary {

class AppSettings;
class SyncStateRepository;

// Sends files to the active profile's bucket.
class UploadService {
public:
    UploadService(SyncStateRepository& syncStateRepository, AppSettings& settings)
        : syncStateRepository_(syncStateRepository), settings_(settings) {}

private:
    SyncStateRepository& syncStateRepository_;
    AppSettings& settings_;
};

} // namespace tessary
