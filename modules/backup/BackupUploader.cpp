#include "backup/BackupUploader.h"

#include "backup/BackupBoxes.h"
#include "backup/HiveUploadedAssets.h"
#include "core/Utilities.h"
#include "platform/BoxStore.h"
#include "platform/DeviceInfo.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileBox.h"

#include <algorithm>
#include <cstdio>

namespace tessary {

namespace {

const Logger& backupLogger()
{
    static const Logger logger(QStringLiteral("Backup"));
    return logger;
}

void print(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// A device name as one folder level: a "/" (in a model name such as "XT2041/1") would add levels,
// a control character would end up in the object key, and "." or ".." would name the folder
// itself or its parent.
QString folderLevel(const QString& name)
{
    QString level = name;
    for (QChar& c : level) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    if (level == QStringLiteral(".") || level == QStringLiteral(".."))
        level.fill(u'_');
    return level.trimmed();
}

HiveUploadedAssets storedRecord(const Box& box)
{
    const std::optional<QVariant> stored = box.get(backupBoxes::uploadedAssetsKey);
    if (!stored)
        return {};
    if (stored->metaType() != QMetaType::fromType<HiveUploadedAssets>())
        throw BoxError(("Box " + box.name() + ": " + backupBoxes::uploadedAssetsKey + " is not an uploaded-assets record")
                           .toStdString());
    return stored->value<HiveUploadedAssets>();
}

void closeQuietly(const StorageProfile& profile)
{
    try {
        BoxStore::instance().closeBox(profileBoxName(backupBoxes::uploadedAssetsBox, profile));
    } catch (const std::exception&) {
        // The record is written already; a box left open is closed with the others later.
    }
}

} // namespace

QCoro::Task<QString> BackupUploader::getAutoUploadFolder(const StorageProfile& profile)
{
    Box& box = openProfileBox(backupBoxes::infoBox, profile);
    if (const std::optional<QVariant> stored = box.get(backupBoxes::autoUploadFolderKey)) {
        if (stored->metaType() != QMetaType::fromType<QString>())
            throw BoxError(("Box " + box.name() + ": " + backupBoxes::autoUploadFolderKey + " is not a text").toStdString());
        co_return stored->toString();
    }
    QString name = folderLevel(getDeviceNameForAutoUploadPrefix());
    if (name.isEmpty()) {
        name = randomAlphanumeric(6).toLower();
        backupLogger().warning("Empty results from getDeviceNameForAutoUploadPrefix, generated: " + name);
    }
    const QString folder = "Automatic upload/" + name + u'/';
    box.put(backupBoxes::autoUploadFolderKey, folder);
    co_return folder;
}

QString BackupUploader::getDeviceNameForAutoUploadPrefix()
{
    switch (Platform::deviceNameSource()) {
    case DeviceNameSource::machine: return DeviceInfo::current().machine;
    case DeviceNameSource::model: return DeviceInfo::current().model;
    case DeviceNameSource::none: break;
    }
    throw UnsupportedPlatformError();
}

QCoro::Task<QSet<QString>> BackupUploader::getUploadedAssetIds(const StorageProfile& profile)
{
    const Box& box = openProfileBox(backupBoxes::uploadedAssetsBox, profile);
    print("getUploadedAssetIds();");
    const HiveUploadedAssets record = storedRecord(box);
    closeQuietly(profile);
    co_return QSet<QString>(record.uploadedAssetIds.cbegin(), record.uploadedAssetIds.cend());
}

QCoro::Task<> BackupUploader::saveUploadedAssetIds(const StorageProfile& profile, QSet<QString> ids)
{
    print("_saveUploadedAssetIdsToLocalStorage();");
    Box& box = openProfileBox(backupBoxes::uploadedAssetsBox, profile);
    HiveUploadedAssets record = storedRecord(box);
    // The stored order is kept; new ids follow in a fixed order. Stored duplicates (an older
    // writer's) are dropped on the way.
    QStringList merged;
    QSet<QString> seen;
    const auto appendNew = [&](const QStringList& list) {
        for (const QString& id : list) {
            if (!seen.contains(id)) {
                seen.insert(id);
                merged.append(id);
            }
        }
    };
    QStringList added(ids.cbegin(), ids.cend());
    std::sort(added.begin(), added.end());
    appendNew(record.uploadedAssetIds);
    appendNew(added);
    record.uploadedAssetIds = merged;
    box.put(backupBoxes::uploadedAssetsKey, QVariant::fromValue(record));
    closeQuietly(profile);
    co_return;
}

} // namespace tessary
