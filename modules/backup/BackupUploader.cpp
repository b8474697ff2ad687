/*
 * Uploads a list of gallery assets one after another and records each finished one in the
 * profile's uploaded-assets box. Before each asset the loop checks the cancel token and the active
 * profile; then the file is fetched, the video part of a live photo and the picture are uploaded,
 * and the id is saved before the listener hears of it. Each upload first looks for a free object
 * name with HEAD requests and then goes through the transfer manager. A failed asset is reported
 * and the loop goes on, while a cancel or a profile change ends it.
 */
#include "backup/BackupUploader.h"

#include "backup/BackupBoxes.h"
#include "backup/HiveUploadedAssets.h"
#include "backup/background_service/IsolatePorts.h"
#include "core/CrashReporter.h"
#include "core/Utilities.h"
#include "platform/BoxStore.h"
#include "platform/DeviceInfo.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileBox.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/ObjectUpload.h"
#include "storage/S3Transport.h"
#include "transfers/TransferManager.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace tessary {

namespace {

const Logger& backupLogger()
{
    static const Logger logger(QStringLiteral("Backup"));
    return logger;
}

// The loop's own logger, apart from the service's.
const Logger& loopLogger()
{
    static const Logger logger(QStringLiteral("backup"));
    return logger;
}

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Raised for an asset that cannot be backed up. backupAssets catches it as a std::exception, so it
// costs that asset and not the whole pass.
class BackupAssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString fileTypeOf(MediaAssetKind kind)
{
    switch (kind) {
    case MediaAssetKind::image: return QStringLiteral("image");
    case MediaAssetKind::video: return QStringLiteral("video");
    case MediaAssetKind::audio: return QStringLiteral("audio");
    case MediaAssetKind::other: break;
    }
    return QStringLiteral("other");
}

// "IMG_0001.jpg" with n = 2 gives "IMG_0001 (2).jpg"; a name without an extension (or only a
// leading dot) gets the number at its end.
QString numberedName(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // lastIndexOf gives -1 without a dot and 0 for a name like ".nomedia", and both count as
    // having no extension. Only the last dot matters: "a.tar.gz" becomes "a.tar (2).gz".
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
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
    // A name made of spaces alone comes out empty, which makes getAutoUploadFolder generate one.
    return level.trimmed();
}

HiveUploadedAssets storedRecord(const Box& box)
{
    const std::optional<QVariant> stored = box.get(backupBoxes::uploadedAssetsKey);
    if (!stored)
        return {};
    // value() would give an empty record for another type, and the next save would then overwrite
    // what is stored, so a mismatch must throw.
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
    // The stored folder wins over the device name, so a device renamed later keeps uploading to
    // the folder of its first pass.
    if (const std::optional<QVariant> stored = box.get(backupBoxes::autoUploadFolderKey)) {
        if (stored->metaType() != QMetaType::fromType<QString>())
            throw BoxError(("Box " + box.name() + ": " + backupBoxes::autoUploadFolderKey + " is not a text").toStdString());
        co_return stored->toString();
    }
    QString name = folderLevel(getDeviceNameForAutoUploadPrefix());
    if (name.isEmpty()) {
        // The name is random, so storing the folder below is what keeps later passes in the same
        // one.
        name = randomAlphanumeric(6).toLower();
        backupLogger().warning("Empty results from getDeviceNameForAutoUploadPrefix, generated: " + name);
    }
    // A model "XT2041/1" gives "Automatic upload/XT2041_1/". The closing slash is needed, because
    // freeObjectName joins folder and file name without adding one.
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
    // Leaves getAutoUploadFolder before anything is stored, and so ends a pass that has no stored
    // folder yet before its first asset.
    throw UnsupportedPlatformError();
}

QCoro::Task<QSet<QString>> BackupUploader::getUploadedAssetIds(const StorageProfile& profile)
{
    const Box& box = openProfileBox(backupBoxes::uploadedAssetsBox, profile);
    print(QStringLiteral("getUploadedAssetIds();"));
    const HiveUploadedAssets record = storedRecord(box);
    // The record is a copy and stays usable after the close; the box reference should not be used
    // below this line.
    closeQuietly(profile);
    co_return QSet<QString>(record.uploadedAssetIds.cbegin(), record.uploadedAssetIds.cend());
}

QCoro::Task<> BackupUploader::saveUploadedAssetIds(const StorageProfile& profile, QSet<QString> ids)
{
    print(QStringLiteral("_saveUploadedAssetIdsToLocalStorage();"));
    Box& box = openProfileBox(backupBoxes::uploadedAssetsBox, profile);
    // Read anew at each save and merged, so callers pass only the ids to add and earlier ones are
    // kept.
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
    // A QSet has no fixed iteration order, hence the sort before the ids are appended.
    QStringList added(ids.cbegin(), ids.cend());
    std::sort(added.begin(), added.end());
    // Stored ids b, a, b with c and a added give b, a, c.
    appendNew(record.uploadedAssetIds);
    appendNew(added);
    record.uploadedAssetIds = merged;
    box.put(backupBoxes::uploadedAssetsKey, QVariant::fromValue(record));
    closeQuietly(profile);
    co_return;
}

QCoro::Task<bool> BackupUploader::backupAssets(QList<MediaAsset> assets, std::shared_ptr<S3CancelToken> token,
                                               StorageProfile profile, BackupProgressListener listener)
{
    // Outside the try below: without a folder there is nowhere to upload to, so a failure here
    // ends the whole call and not just one asset.
    const QString folder = co_await getAutoUploadFolder(profile);
    int failures = 0;
    for (const MediaAsset& asset : assets) {
        // A null token means the pass cannot be cancelled. Stopping early counts as a failure, so
        // the result is true only when the list was worked through without one.
        if (token && token->isCancelled()) {
            loopLogger().info(QStringLiteral("Backup was cancelled by the user"));
            ++failures;
            break;
        }
        // The pass belongs to the profile it started with: nothing of it goes to another bucket.
        if (!isActiveProfile(profile)) {
            loopLogger().info(QStringLiteral("The active profile changed; the backup pass stops"));
            ++failures;
            break;
        }
        // Declared outside the try and filled by reference, so the path is still known for the
        // removal below when backupAsset throws later on.
        std::optional<QString> origin;
        try {
            co_await backupAsset(asset, folder, profile, listener, origin);
        } catch (const std::exception& error) {
            print("ERROR backupAsset: " + QString::fromUtf8(error.what()));
            ++failures;
            if (listener.assetFailed)
                listener.assetFailed(asset.id);
        }
        // Only where the platform copies gallery files may the file at this path be removed, and
        // then after a success and a failure alike.
        if (origin && Platform::copiesGalleryFiles())
            QFile::remove(*origin);
    }
    co_return failures == 0;
}

QCoro::Task<> BackupUploader::backupAsset(MediaAsset asset, QString folder, StorageProfile profile,
                                          const BackupProgressListener& listener, std::optional<QString>& origin)
{
    origin = co_await originFile(asset);
    if (!origin)
        throw BackupAssetError(("The gallery has no file for asset " + asset.id).toStdString());
    if (listener.currentAsset)
        listener.currentAsset(CurrentUploadAsset{asset.id, asset.createdAt, QFileInfo(*origin).fileName(),
                                                 fileTypeOf(asset.kind)});
    loopLogger().info("Adding path: " + *origin);
    // The video goes first. If it fails, the exception comes before the picture is uploaded and
    // before the id is saved, so a later pass takes the whole asset again. Without a video path
    // the picture goes alone.
    if (asset.isLivePhoto) {
        if (const std::optional<QString> video = co_await livePhotoVideoFile(asset)) {
            if (!co_await upload(*video, folder, profile, listener))
                throw BackupAssetError(("The upload of " + *video + " failed").toStdString());
        }
        // The video part took its time: the picture goes only to the profile the pass began with.
        if (!isActiveProfile(profile))
            throw BackupAssetError(("The active profile changed before the picture of " + asset.id).toStdString());
    }
    if (!co_await upload(*origin, folder, profile, listener))
        throw BackupAssetError(("The upload of " + *origin + " failed").toStdString());
    const QSet<QString> ids{asset.id};
    // Saved only once the uploads are done, and before the listener is told, so an id reported as
    // uploaded is already in the box.
    co_await saveUploadedAssetIds(profile, ids);
    if (listener.assetUploaded)
        listener.assetUploaded(asset.id);
}

// A picture's file comes within pictureFileLimit or counts as failed; a video may take as long
// as the gallery needs to fetch it.
QCoro::Task<std::optional<QString>> BackupUploader::originFile(MediaAsset asset)
{
    if (asset.kind == MediaAssetKind::video)
        co_return co_await gallery_.originFile(asset.id);
    ReceivePort answer;
    const SendPort reply = answer.sendPort();
    // The fetch may still be running when the time limit ends this call. The lambda therefore
    // captures nothing and takes its own copies of id and port as parameters, which live as long
    // as its coroutine; the gallery is a reference and must outlive the fetch.
    startReported(QStringLiteral("Fetching an asset's file"),
                  [](MediaGallery& gallery, QString id, SendPort reply) -> QCoro::Task<> {
                      try {
                          const std::optional<QString> file = co_await gallery.originFile(id);
                          // The answer's type carries the outcome: a text is the path, an empty
                          // text means no file, and a list of texts holds an error message.
                          reply.send(file ? QVariant(*file) : QVariant(QString()));
                      } catch (const std::exception& error) {
                          reply.send(QVariant::fromValue(QStringList{QString::fromUtf8(error.what())}));
                      }
                  }(gallery_, asset.id, reply));
    SystemQuietTimer timer;
    const std::optional<QVariant> file = co_await answer.next(pictureFileLimit, timer);
    // An empty optional means the time ran out, unlike an empty text, which is the gallery's own
    // answer.
    if (!file)
        throw BackupAssetError(("The gallery gave no file for asset " + asset.id + " in time").toStdString());
    if (file->metaType() == QMetaType::fromType<QStringList>())
        throw BackupAssetError(file->toStringList().value(0).toStdString());
    const QString path = file->toString();
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> BackupUploader::livePhotoVideoFile(MediaAsset asset)
{
    const bool hasMedia = asset.kind == MediaAssetKind::video || asset.kind == MediaAssetKind::audio || asset.isLivePhoto;
    if (!hasMedia)
        co_return std::nullopt;
    const std::optional<QString> url = co_await gallery_.mediaUrl(asset.id);
    if (!url)
        co_return std::nullopt;
    QString path = *url;
    if (path.startsWith(QStringLiteral("file://")))
        path.remove(0, 7);
    co_return path;
}

QCoro::Task<bool> BackupUploader::upload(QString path, QString folder, StorageProfile profile,
                                         const BackupProgressListener& listener)
{
    LocalFileRef file(path, UploadDestination::intoPlainFolder(folder));
    // The name is settled before the transfer starts, so the upload does not replace an object
    // already found under that name.
    file.name = co_await freeObjectName(folder, file.name, profile);
    TransferManager& manager = *holder_.transferManager;
    QMetaObject::Connection progress;
    // The fingerprint is the key for finding this transfer in the manager's list, so without one
    // no progress is reported.
    if (listener.uploadProgress && file.fingerprint) {
        // An unknown size becomes 0, which the total > 0 test below turns into no reports at all.
        const qint64 total = file.size().value_or(0);
        // Fingerprint and total are captured as copies, because the file is moved into uploadFile
        // while this slot is still in use.
        progress = QObject::connect(&manager, &TransferManager::changed,
                                    [&manager, fingerprint = *file.fingerprint, total, report = listener.uploadProgress] {
                                        // The signal does not say which transfer changed, so this
                                        // one is looked up; while it is not in the list, nothing
                                        // is reported. With a total of 100 and 30 bytes left, the
                                        // report is 70 of 100.
                                        const AnyTransfer* transfer = std::as_const(manager).transfers().find(fingerprint);
                                        if (transfer && total > 0)
                                            report(total - transferBase(*transfer).progress.bytesLeft, total);
                                    });
    }
    const std::optional<UploadResult> uploaded = co_await manager.uploadFile(std::move(file), FileTransferType::backup, profile);
    // The manager serves later uploads too, and a connection left in place would go on reporting
    // for this file. If none was made, the call has no effect.
    QObject::disconnect(progress);
    co_return uploaded.has_value();
}

QCoro::Task<QString> BackupUploader::freeObjectName(QString folder, QString name, StorageProfile profile)
{
    const S3Client client = createS3Client(profile);
    QString candidate = name;
    // With "a.jpg" and "a (1).jpg" taken, the third request finds "a (2).jpg" free. The number is
    // added to the original name, so suffixes do not pile up. There is no upper limit: the loop
    // ends with a 404 or an exception.
    for (int n = 1;; ++n) {
        // Built anew for each try, since sendRequest is given the options by move.
        S3RequestOptions head;
        head.method = QStringLiteral("HEAD");
        head.bucket = profile.bucketName;
        head.object = encryptRemotePath(folder + candidate, profile);
        const S3Response response = co_await client.sendRequest(std::move(head));
        if (response.statusCode == 404)
            co_return candidate;
        // Only a 404 counts as free. A 200 means the name is taken, and another status, such as
        // 403, is left to checkResponse instead of being read as either.
        checkResponse(response, 200);
        candidate = numberedName(name, n);
    }
}

} // namespace tessary
