#pragma once

#include <QString>

namespace tessary {

// The per-profile boxes of gallery backup and their keys.
namespace backupBoxes {

// Untyped values: flags, album lists as JSON text, the upload folder, the background run's data.
inline const QString infoBox = QStringLiteral("BackgroundBackupInfoBox");
inline const QString autoBackupKey = QStringLiteral("isAutoBackup");
inline const QString selectedAlbumsKey = QStringLiteral("selectedBackupAlbums");
inline const QString excludedAlbumsKey = QStringLiteral("excludedBackupAlbums");
inline const QString requireWifiKey = QStringLiteral("BackupRequireWifi");
inline const QString requireChargingKey = QStringLiteral("BackupRequireCharging");
inline const QString triggerDelayKey = QStringLiteral("BackupTriggerDelay"); // integer, milliseconds
inline const QString failedSinceKey = QStringLiteral("BackupFailedSince");   // date-time
inline const QString autoUploadFolderKey = QStringLiteral("autoUploadFolder");

// One HiveUploadedAssets record.
inline const QString uploadedAssetsBox = QStringLiteral("uploadedAssetsBox");
inline const QString uploadedAssetsKey = QStringLiteral("UploadedAssetsKey");

} // namespace backupBoxes

} // namespace tessary
