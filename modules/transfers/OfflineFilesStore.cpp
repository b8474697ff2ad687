/*
 * Keeps copies of remote files on disk and records them in one database per profile. makeOffline
 * starts one coroutine per entry; a folder's coroutine lists its objects and passes the files one
 * by one through the same step that a single file takes. Running walks share their Walk records
 * with removeOffline, which flags them so that they stop at their next check. A copy's name is
 * computed from the entry's id, so download, lookup and removal agree on it without a stored path.
 * Databases and walks may belong to a profile that is no longer active.
 */
#include "transfers/OfflineFilesStore.h"

#include "core/AppGlobals.h"
#include "core/CrashReporter.h"
#include "core/ProfileDataDirectory.h"
#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "storage/RemoteObjectSize.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "transfers/EntryPath.h"
#include "transfers/EntryTable.h"
#include "transfers/FolderKeySet.h"
#include "transfers/OfflineFilesStoreDatabase.h"
#include "transfers/TransferManager.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <stdexcept>

namespace tessary {

namespace {

const QString folderType = QStringLiteral("folder");
constexpr qsizetype maxExtensionLength = 32;

// The id's extension without its leading dots: the part of its last segment after the last dot,
// unless that dot starts the segment. Control characters are dropped and a long one is cut, so
// the copy's name is always a valid file name.
QString safeExtension(const QString& id)
{
    const QString segment = lastPathSegment(id);
    const qsizetype dot = segment.lastIndexOf(u'.');
    QString extension = dot > 0 ? segment.mid(dot) : QString();
    while (extension.startsWith(u'.'))
        extension.remove(0, 1);
    extension.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == u'\\'; });
    return extension.left(maxExtensionLength);
}

// The plain size of an rclone-encrypted object of the listed size (32-byte header, then blocks of
// up to 64 KiB with a 16-byte tag each), or none when no plain size encrypts to it.
std::optional<qint64> rclonePlainSize(qint64 listed)
{
    constexpr qint64 header = 32, block = 65536, tag = 16;
    if (listed < header)
        return std::nullopt;
    const qint64 payload = listed - header;
    // Rounds up to whole blocks: a listed size of 58 leaves a payload of 26, so one block, and 26
    // - 16 = 10 plain bytes.
    const qint64 blocks = (payload + block + tag - 1) / (block + tag);
    const qint64 plain = payload - blocks * tag;
    // Sizes that no plain file can produce are caught by computing the encrypted size again. A
    // listed size of 48 has one block of 16 bytes, so plain is 0, but an empty file has no blocks
    // and would be listed as 32; 40 already fails because plain would be -8.
    if (plain < 0 || header + plain + tag * ((plain + block - 1) / block) != listed)
        return std::nullopt;
    return plain;
}

} // namespace

// One running make-offline walk; removal of its entry marks it so it stops and keeps nothing.
struct OfflineFilesStore::Walk {
    QString rootId;
    // Ids are unique only within one bucket, so a removal has to match the profile too.
    QString profileKey;
    // Also set when another profile has become active, which ends the rest of a folder's walk.
    bool removed = false;
};

OfflineFilesStore::OfflineFilesStore(const AppDirectories& directories, ProfileSession& session,
                                     TransferManager& transferManager, OfflineDownload download)
    : directories_(directories), session_(session), transferManager_(transferManager), download_(std::move(download))
{
}

OfflineFilesStore::~OfflineFilesStore() = default;

OfflineFilesStoreDatabase& OfflineFilesStore::openOfflineDatabase(const StorageProfile& owner)
{
    const QString key = profileDirectoryKey(owner);
    auto found = databases_.find(key);
    if (found == databases_.end()) {
        const QString path =
            profileDataDirectory(directories_.data, owner).path + QStringLiteral("/offline_files.sql");
        // The hash holds pointers, so a reference returned earlier stays valid when a later insert
        // makes the hash grow.
        found = databases_.insert(key, std::make_shared<OfflineFilesStoreDatabase>(path));
    }
    return **found;
}

QString OfflineFilesStore::offlineFilesDirectory(const StorageProfile& profile) const
{
    return profileDataDirectory(directories_.data, profile, QStringLiteral("offline-files")).path;
}

QString OfflineFilesStore::offlineFileName(const QString& id)
{
    // Hashing gives a flat name of bounded length for keys that may be long or hold slashes. The
    // name must depend on the id alone, because removeOffline rebuilds it with nothing else to go
    // on.
    return sha256Hex(id.toUtf8()) + u'.' + safeExtension(id);
}

QString OfflineFilesStore::offlineFilePath(const RemoteEntry& entry, const StorageProfile& profile) const
{
    return offlineFilesDirectory(profile) + u'/' + offlineFileName(entry.id);
}

void OfflineFilesStore::makeOffline(const QList<RemoteEntry>& entries)
{
    const StorageProfile profile = session_.requireActiveProfile();
    for (const RemoteEntry& entry : entries)
        startReported(QStringLiteral("Making ") + entry.id + QStringLiteral(" offline"), makeEntryOffline(entry, profile));
    Q_EMIT changed();
}

// The entry and profile are taken by value because the coroutine can outlive its caller's
// arguments; the folder and file steps refer to the profile and walk held here, which live until
// those steps have finished.
QCoro::Task<> OfflineFilesStore::makeEntryOffline(RemoteEntry entry, StorageProfile profile)
{
    auto walk = std::make_shared<Walk>(Walk{entry.id, profileDirectoryKey(profile)});
    walks_.append(walk);
    const auto done = qScopeGuard([this, walk] { walks_.removeOne(walk); });
    if (entry.type == folderType)
        co_await makeFolderOffline(entry, profile, *walk);
    else
        co_await makeFileOffline(std::move(entry), profile, *walk);
}

QCoro::Task<> OfflineFilesStore::makeFileOffline(RemoteEntry entry, const StorageProfile& profile, Walk& walk)
{
    if (!download_)
        throw std::logic_error("The offline store has no download wired");
    if (walk.removed)
        co_return;
    if (!isActiveProfile(profile)) {
        // Downloads run for the active profile: going on would put another bucket's files here.
        instanceLogger().info(QStringLiteral("Offline download of ") + walk.rootId
                              + QStringLiteral(" stopped: another profile is active"));
        // Setting the flag makes makeFolderOffline stop as well, so the message is logged once and
        // not for each remaining file.
        walk.removed = true;
        co_return;
    }
    const QString path = offlineFilePath(entry, profile);
    entry.downloadFingerprint = co_await download_(entry, path);
    // The flag may have been set while this coroutine was waiting for the download. removeOffline
    // has then already tried to delete the copy, so one finished later has to be deleted now, and
    // no row may be written.
    if (walk.removed) {
        QFile::remove(path); // removed while downloading: the removal wins
        co_return;
    }
    // Reached after a failed download too, so a row does not prove that a copy exists;
    // isFullyDownloaded checks the file itself.
    storeRow(profile, entry);
}

QCoro::Task<> OfflineFilesStore::makeFolderOffline(const RemoteEntry& folder, const StorageProfile& profile, Walk& walk)
{
    FolderKeySet folders;
    auto pages = listAllObjects(createS3Client(profile), profile.bucketName, folder.id);
    for (auto page = co_await pages.begin(); page != pages.end() && !walk.removed; co_await ++page) {
        for (const Object& object : (*page).objects) {
            const QString key = object.key.value_or(QString());
            if (walk.removed)
                break;
            if (key.endsWith(u'/')) {
                folders.add(key);
                continue;
            }
            // Only the name and path are decrypted. The id and parent id are taken from the key as
            // stored, the form that the listing prefix and the prefix matching in removeOffline
            // work on.
            const QString plain = decryptRemotePath(key, profile);
            folders.addAncestors(key);
            RemoteEntry file;
            file.id = key;
            file.name = lastPathSegment(plain);
            file.filePath = plain;
            file.fileSize = listedObjectSize(key, plain, object.size, profile);
            file.parentId = rowParentId(key);
            file.updatedAt = object.lastModified;
            file.type = QStringLiteral("file");
            co_await makeFileOffline(std::move(file), profile, walk);
        }
    }
    if (walk.removed)
        co_return;
    // Folder rows come last, so a walk that stopped early writes none. The loop does not suspend,
    // so a removal cannot come between two of them.
    for (const QString& key : folders.keys()) {
        const QString plain = decryptRemotePath(key, profile);
        RemoteEntry entry;
        entry.id = key;
        entry.name = lastPathSegment(plain);
        entry.filePath = plain;
        entry.type = folderType;
        entry.parentId = rowParentId(key);
        storeRow(profile, entry);
    }
}

void OfflineFilesStore::storeRow(const StorageProfile& profile, const RemoteEntry& entry)
{
    openOfflineDatabase(profile).insertOrReplace(entry);
    // A walk may finish a download after the profile has changed: its row goes to its own
    // profile's database, but offlineIds_ describes the active profile and must not receive the
    // id.
    if (isActiveProfile(profile))
        offlineIds_.append(entry.id);
    Q_EMIT changed();
}

void OfflineFilesStore::removeOfflineId(const QString& id)
{
    offlineIds_.removeOne(id);
}

QCoro::Task<> OfflineFilesStore::removeOffline(QList<RemoteEntry> entries)
{
    if (entries.isEmpty())
        co_return;
    const StorageProfile profile = session_.requireActiveProfile();
    const QString profileKey = profileDirectoryKey(profile);
    QStringList ids;
    QStringList folderIds;
    for (const RemoteEntry& entry : entries) {
        ids.append(entry.id);
        if (entry.type == folderType)
            folderIds.append(entry.id);
    }
    // A walk of a removed entry, or of anything below a removed folder, stops and keeps nothing.
    for (const auto& walk : std::as_const(walks_)) {
        const bool below = std::any_of(folderIds.begin(), folderIds.end(),
                                       [&](const QString& folderId) { return walk->rootId.startsWith(folderId); });
        if (walk->profileKey == profileKey && (ids.contains(walk->rootId) || below))
            walk->removed = true;
    }
    OfflineFilesStoreDatabase& database = openOfflineDatabase(profile);
    // The rows below the folders must be looked up before the delete, since they tell which
    // further copies to remove.
    if (!folderIds.isEmpty())
        ids.append(database.idsBelow(folderIds));
    // Rows first, in one transaction: a failure leaves rows and copies as they were.
    database.deleteIds(ids);
    const QString directory = offlineFilesDirectory(profile);
    for (const QString& id : std::as_const(ids)) {
        removeOfflineId(id);
        QFile::remove(directory + u'/' + offlineFileName(id));
    }
    QList<QString> transfers;
    for (const RemoteEntry& entry : entries) {
        if (entry.downloadFingerprint) {
            transferManager_.cancelTransfer(*entry.downloadFingerprint);
            transfers.append(*entry.downloadFingerprint);
        }
    }
    transferManager_.removeTransfers(transfers);
}

QCoro::Task<QStringList> OfflineFilesStore::listOfflineIds(std::optional<QStringList> parentIds)
{
    OfflineFilesStoreDatabase& database = openOfflineDatabase(session_.requireActiveProfile());
    // No list means every id; an empty list means none.
    co_return parentIds ? database.idsBelow(*parentIds) : database.allIds();
}

QCoro::Task<> OfflineFilesStore::loadOfflineIds()
{
    if (!Platform::hasOfflineFiles())
        co_return;
    offlineIds_.clear();
    offlineIds_ = co_await listOfflineIds();
    Q_EMIT changed();
}

QCoro::Task<nlohmann::ordered_json> OfflineFilesStore::queryPage(StorageProfile profile, qint64 page, QueryMap query)
{
    co_return openOfflineDatabase(profile).folderPage(page, query);
}

bool OfflineFilesStore::isFullyDownloaded(const RemoteEntry& entry) const
{
    if (!entry.fileSize)
        throw std::invalid_argument("isFullyDownloaded needs the entry's size");
    const StorageProfile profile = session_.requireActiveProfile();
    const QString path = offlineFilePath(entry, profile);
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    const qint64 size = file.size();
    const qint64 listed = *entry.fileSize;
    // The tag case applies with or without an encryption key: a listed 1016 accepts a copy of
    // 1000. The rclone case needs a key, and a listed size that fits no plain size gives none,
    // which equals no length.
    if (size == listed || size + 16 == listed || (profile.encryptionKey && rclonePlainSize(listed) == size))
        return true;
    instanceLogger().info(QStringLiteral("File (") + path + QStringLiteral(") is not fully downloaded. Expected size: ")
                          + QString::number(listed) + QStringLiteral("; localFileSize: ") + QString::number(size)
                          + u'\'');
    return false;
}

std::optional<QString> OfflineFilesStore::offlineFileFor(const RemoteEntry& entry) const
{
    if (!isFullyDownloaded(entry))
        return std::nullopt;
    return offlineFilePath(entry, session_.requireActiveProfile());
}

} // namespace tessary
