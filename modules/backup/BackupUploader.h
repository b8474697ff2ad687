#pragma once

#include "backup/CurrentUploadAsset.h"
#include "backup/TransferManagerHolder.h"
#include "platform/MediaGallery.h"
#include "storage/StorageProfile.h"

#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tessary {

class S3CancelToken;

// Gallery backup runs on Android and iOS only: "Unsupported platform" elsewhere.
class UnsupportedPlatformError : public std::runtime_error {
public:
    UnsupportedPlatformError() : std::runtime_error("Unsupported platform") {}
};

// What the upload loop reports as it goes; any of them may be left empty.
struct BackupProgressListener {
    std::function<void(const CurrentUploadAsset& asset)> currentAsset; // before each asset
    std::function<void(qint64 sent, qint64 total)> uploadProgress;      // of the running upload
    std::function<void(const QString& assetId)> assetUploaded;          // once its id is saved
    std::function<void(const QString& assetId)> assetFailed;
};

// Uploads gallery assets through a transfer manager into the profile's backup folder and keeps
// the profile's record of what it uploaded. Each operation opens the profile's box it needs.
class BackupUploader {
public:
    // The file of a picture that the gallery has not handed over by then counts as failed.
    static constexpr std::chrono::milliseconds pictureFileLimit{5000};

    BackupUploader(TransferManagerHolder holder, MediaGallery& gallery) : holder_(holder), gallery_(gallery) {}

    // Uploads each asset's file (a live photo's video part first) into the profile's backup
    // folder and records the asset's id once all its files went up, so a failed asset is tried
    // again by the next pass. A file never replaces an object already there: it takes the first
    // free name of "name (1).ext", "name (2).ext"... Stops before the next asset when the token
    // is cancelled or another profile became active. True when every asset went up.
    QCoro::Task<bool> backupAssets(QList<MediaAsset> assets, std::shared_ptr<S3CancelToken> token,
                                   StorageProfile profile, BackupProgressListener listener = {});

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

    // The name under which a file goes into the folder (a plain path ending in "/") without
    // replacing an object: the name itself while no object has its key, else the first free
    // "base (n).ext".
    QCoro::Task<QString> freeObjectName(QString folder, QString name, StorageProfile profile);

private:
    QCoro::Task<> backupAsset(MediaAsset asset, QString folder, StorageProfile profile,
                              const BackupProgressListener& listener, std::optional<QString>& originFile);
    QCoro::Task<std::optional<QString>> originFile(MediaAsset asset);
    QCoro::Task<std::optional<QString>> livePhotoVideoFile(MediaAsset asset);
    // Whether the upload went through.
    QCoro::Task<bool> upload(QString path, QString folder, StorageProfile profile, const BackupProgressListener& listener);

    TransferManagerHolder holder_;
    MediaGallery& gallery_;
};

} // namespace tessary
