#pragma once

#include "backup/TransferManagerHolder.h"

#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <stdexcept>

namespace tessary {

struct StorageProfile;

// Gallery backup runs on Android and iOS only: "Unsupported platform" elsewhere.
class UnsupportedPlatformError : public std::runtime_error {
public:
    UnsupportedPlatformError() : std::runtime_error("Unsupported platform") {}
};

// Uploads gallery assets through a transfer manager into the profile's backup folder and keeps
// the profile's record of what it uploaded. Each operation opens the profile's box it needs.
class BackupUploader {
public:
    explicit BackupUploader(TransferManagerHolder holder) : holder_(holder) {}

    // The profile's backup folder, "Automatic upload/" + device name + "/", fixed at first use:
    // a stored folder is returned as it is. Throws UnsupportedPlatformError off the phones unless
    // a folder is stored.
    QCoro::Task<QString> getAutoUploadFolder(const StorageProfile& profile);
    // iOS's hardware identifier, Android's model; may be empty.
    static QString getDeviceNameForAutoUploadPrefix();

    // The ids of every asset the profile uploaded. Closes "uploadedAssetsBox" again.
    QCoro::Task<QSet<QString>> getUploadedAssetIds(const StorageProfile& profile);
    // Adds the ids to the profile's record (which only grows, without duplicates). Closes
    // "uploadedAssetsBox" again.
    QCoro::Task<> saveUploadedAssetIds(const StorageProfile& profile, QSet<QString> ids);

private:
    TransferManagerHolder holder_;
};

} // namespace tessary
