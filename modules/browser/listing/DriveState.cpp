/*
 * Holds the browser's listing and turns finished loads into it: remote pages, database pages, the
 * trash's JSON text and share manifests. Each kind is first brought to a list of entries, which
 * pass one by one through addEntry for the media type and the entry cache; finishAppend then
 * closes the load and notifies. Changes outside a load, such as uploads, removals and changed
 * entries, edit the listing in place through insertEntries, replaceEntry and
 * removeEntriesFromListing. These three leave the notification to their caller, except that a
 * removal can be asked to send it.
 */
#include "browser/listing/DriveState.h"

#include "browser/listing/DriveEntryListModel.h"
#include "browser/listing/EntryCache.h"
#include "browser/share/ShareManifest.h"
#include "core/AppGlobals.h"
#include "core/CrashReporter.h"
#include "core/Router.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/S3Transport.h"
#include "transfers/EntryPath.h"
#include "transfers/MediaKind.h"
#include "transfers/TransferManager.h"

#include <QSet>
#include <stdexcept>

namespace tessary {

namespace {

// Removes a whole run of slashes: "a/b//" becomes "a/b", and "/" becomes empty. Folder paths can
// then be compared whether or not they carry the slash.
QString withoutTrailingSlash(QString path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool listsUploads(LocationKind kind)
{
    return kind == LocationKind::RootLocation || kind == LocationKind::FolderLocation;
}

} // namespace

// entryModel_ is the last member declared, so the other members are already initialised when the
// model receives *this. As a QObject child it is deleted with the state.
DriveState::DriveState(DriveService& driveService, EntryCache& entryCache, SearchIndex& searchIndex,
                       OfflineFilesStore& offlineFilesStore, AppSettings& appSettings, ProfileSession& session,
                       TransferManager& transferManager, PhotoGallery& gallery, AffectedPairsSync syncAffectedPairs)
    : driveService_(driveService), entryCache_(entryCache), searchIndex_(searchIndex),
      offlineFilesStore_(offlineFilesStore), appSettings_(appSettings), session_(session),
      transferManager_(transferManager), gallery_(gallery), syncAffectedPairs_(std::move(syncAffectedPairs)),
      entryModel_(new DriveEntryListModel(*this, entryCache, offlineFilesStore, this))
{
    connect(&transferManager_, &TransferManager::uploadedEntry, this, &DriveState::onUploadedEntry);
    // Taken before the connection to changed, so the handler has the keys of the starting profile
    // to compare with at the first signal.
    nameKeys_ = nameKeysOf(session_.activeProfile());
    connect(&session_, &ProfileSession::changed, this, &DriveState::onProfileSessionChanged);
}

DriveState::~DriveState()
{
    if (cancelToken_)
        cancelToken_->cancel();
}

QAbstractListModel* DriveState::entryModel() const
{
    return entryModel_;
}

QList<DeviceAlbum> DriveState::albumsInOrder() const
{
    // An id in albumOrder_ that is missing from albums_ would yield a default-constructed album,
    // so the two have to change together.
    QList<DeviceAlbum> albums;
    for (const QString& id : albumOrder_)
        albums.append(albums_.value(id));
    return albums;
}

QString DriveState::currentFolderId() const
{
    return location_ ? location_->query.value(QStringLiteral("folderId")).value_or(QString()) : QString();
}

std::optional<StorageProfile> DriveState::locationProfile() const
{
    // A share's page without a router gives no profile at all. Falling back to the active one
    // would read the share's keys with the wrong encryption.
    if (location_ && location_->kind == LocationKind::SharedFilesLocation) {
        const Router* router = ActiveRouter::instance().router();
        return router ? router->shareLinkProfile() : std::nullopt;
    }
    return session_.activeProfile();
}

QString DriveState::locationKindName() const
{
    if (!location_)
        return {};
    switch (location_->kind) {
    case LocationKind::RootLocation:
        return QStringLiteral("RootLocation");
    case LocationKind::FolderLocation:
        return QStringLiteral("FolderLocation");
    case LocationKind::TrashRootLocation:
        return QStringLiteral("TrashRootLocation");
    case LocationKind::TrashFolderLocation:
        return QStringLiteral("TrashFolderLocation");
    case LocationKind::OfflineRootLocation:
        return QStringLiteral("OfflineRootLocation");
    case LocationKind::OfflineFolderLocation:
        return QStringLiteral("OfflineFolderLocation");
    case LocationKind::RecentLocation:
        return QStringLiteral("RecentLocation");
    case LocationKind::SearchResultsLocation:
        return QStringLiteral("SearchResultsLocation");
    case LocationKind::DeviceAlbumsLocation:
        return QStringLiteral("DeviceAlbumsLocation");
    case LocationKind::SharedFilesLocation:
        return QStringLiteral("SharedFilesLocation");
    }
    return {};
}

QString DriveState::folderName() const
{
    return location_ && location_->folderEntry ? location_->folderEntry->name.value_or(QString()) : QString();
}

QVariant DriveState::lastErrorValue() const
{
    if (!lastError_)
        return {};
    return QVariantMap{{QStringLiteral("message"), lastError_->message},
                       {QStringLiteral("noInternet"), lastError_->noInternet},
                       {QStringLiteral("status"), lastError_->status}};
}

QVariantMap DriveState::pageInfoValue() const
{
    // An unset field becomes an invalid QVariant under its key, so the views find the same four
    // keys whichever kind of page was loaded.
    const auto value = [](const auto& field) { return field ? QVariant(*field) : QVariant(); };
    return {{QStringLiteral("current_page"), value(pageInfo_.currentPage)},
            {QStringLiteral("last_page"), value(pageInfo_.lastPage)},
            {QStringLiteral("continuation_token"), value(pageInfo_.continuationToken)},
            {QStringLiteral("has_next"), value(pageInfo_.hasNext)}};
}

void DriveState::clearForProfileChange()
{
    // Comes first, so a load still running can't fill the listing emptied below. As that load will
    // no longer reach finishAppend, the loading flag is cleared here by hand.
    supersedeLoads();
    resetListing();
    location_.reset();
    selection_.clear();
    loading_ = false;
    lastError_.reset();
}

void DriveState::clearSelection(bool notify)
{
    selection_.clear();
    if (notify)
        notifyListeners();
}

void DriveState::setEntrySelected(const QString& id, bool selected)
{
    if (selection_.set(id, selected))
        notifyListeners();
}

void DriveState::selectAllEntries()
{
    selection_.selectAll(entries_);
    notifyListeners();
}

void DriveState::resetListing()
{
    // Leaves loading_ and lastError_ alone; finishAppend clears those when the next page arrives.
    pageInfo_ = PageInfo();
    entries_ = QList<RemoteEntry>();
    pageApplied_ = false;
}

void DriveState::addEntry(RemoteEntry entry)
{
    if (!entry.filePath)
        throw std::invalid_argument("A listed entry has no filePath: " + entry.id.toStdString());
    // Only the plain "file" type is refined, by the path's name; a folder or an already typed
    // entry keeps its type.
    if (entry.type == QLatin1String("file"))
        entry.type = entryTypeForPath(*entry.filePath);
    // The id is copied first: moving the entry into put's parameter may empty entry.id before
    // put reads it, caching the entry under "".
    const QString id = entry.id;
    // What the cache returns is what gets listed. No listed id is looked for here, so an entry
    // added twice appears twice; insertEntries is the one that matches ids.
    entries_.append(entryCache_.put(id, std::move(entry)));
}

void DriveState::finishAppend()
{
    // Set for an empty page too: it records that a load delivered its result, not that there are
    // entries.
    pageApplied_ = true;
    lastError_.reset();
    loading_ = false;
    notifyListeners();
}

void DriveState::applyEntries(const QList<RemoteEntry>& entries)
{
    for (const RemoteEntry& entry : entries)
        addEntry(entry);
    finishAppend();
}

void DriveState::applyRemotePage(const RemotePage& page)
{
    pageInfo_ = page.pageInfo;
    for (const RemoteEntry& entry : page.data)
        addEntry(entry);
    // The bucket lists keys in the order of their stored form, which under name encryption is
    // no order of the names shown; each page merges into what earlier pages listed.
    if (location_)
        sortEntries(entries_, location_->sortColumn, location_->sortDirection);
    finishAppend();
}

void DriveState::applyDbPage(const std::optional<nlohmann::ordered_json>& page)
{
    if (!page) {
        // Page 1 of 1 tells the paging that nothing follows. Entries already listed stay.
        pageInfo_ = PageInfo();
        pageInfo_.currentPage = 1;
        pageInfo_.lastPage = 1;
        finishAppend();
        return;
    }
    // Every row is read before any is listed, so a bad row leaves the listing as it was.
    QList<RemoteEntry> rows;
    if (page->contains("data"))
        for (const auto& row : page->at("data"))
            rows.append(RemoteEntry::fromJson(row));
    pageInfo_ = PageInfo::fromJson(*page);
    applyEntries(rows);
}

void DriveState::applyTrashJson(const QByteArray& text)
{
    std::optional<nlohmann::ordered_json> page;
    // Only a parse error is swallowed. It leaves page unset, so empty or broken text ends as a
    // single empty page through applyDbPage.
    try {
        page = nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::parse_error&) {
    }
    applyDbPage(page);
}

void DriveState::addSharedFiles(const nlohmann::ordered_json& files)
{
    const std::optional<StorageProfile> profile = locationProfile();
    if (!profile)
        throw NoActiveProfileError();
    // Entries are collected first and applied together, so one bad address in the manifest lists
    // none of its files.
    QList<RemoteEntry> entries;
    for (const auto& file : files) {
        RemoteEntry entry = RemoteEntry::fromJson(file);
        if (entry.fullUrl && !isWebAddress(*entry.fullUrl))
            throw ShareManifestError("A shared file's address is not an http or https address: " + entry.id);
        // Path and name come from the decrypted id and overwrite whatever the manifest gave for
        // them; the id itself stays the stored key.
        entry.filePath = decryptRemotePath(entry.id, *profile);
        entry.name = lastPathSegment(*entry.filePath);
        entries.append(std::move(entry));
    }
    applyEntries(entries);
}

void DriveState::insertEntries(const QList<RemoteEntry>& entries)
{
    QList<RemoteEntry> listed = entries_;
    // The number of folders serves as the insert position, which relies on folders standing first.
    // With [dirA, dirB, f1] the index is 2, and inserting x, then y gives [dirA, dirB, y, x, f1]:
    // the later one ends up in front.
    const qsizetype index = std::count_if(listed.begin(), listed.end(), [](const RemoteEntry& entry) {
        return entry.type == QLatin1String("folder");
    });
    for (const RemoteEntry& entry : entries) {
        entryCache_.put(entry.id, entry);
        const auto same = std::find_if(listed.begin(), listed.end(),
                                       [&](const RemoteEntry& other) { return other.id == entry.id; });
        if (same == listed.end())
            listed.insert(index, entry);
        else if (entry.type != QLatin1String("folder"))
            *same = entry;
    }
    entries_ = std::move(listed);
}

void DriveState::replaceEntry(const RemoteEntry& entry)
{
    entryCache_.put(entry.id, entry);
    for (RemoteEntry& listed : entries_)
        if (listed.id == entry.id)
            listed = entry;
}

// The path sync starts for the ids as passed, listed or not. The selection is not touched, so
// removed ids remain selected until the caller clears them.
void DriveState::removeEntriesFromListing(const QStringList& ids, bool notify)
{
    const QSet<QString> removed(ids.begin(), ids.end());
    QList<RemoteEntry> kept;
    for (const RemoteEntry& entry : entries_)
        if (!removed.contains(entry.id))
            kept.append(entry);
    entries_ = std::move(kept);
    // Folder pairs belong to the user's own profile, never to a received share's.
    if (const std::optional<StorageProfile> profile = session_.activeProfile())
        for (const QString& id : ids)
            startReported(QStringLiteral("The sync of the removed path"), syncAffectedPairs_(*profile, id));
    if (notify)
        notifyListeners();
}

QCoro::Task<> DriveState::copyOrMoveEntries(QList<RemoteEntry> entries, RemoteEntry destination, EntryMoveType moveType)
{
    // Read before the first suspension, so a profile switch during the copying can't change the
    // choice. A profile without the setting counts as versioned.
    const bool versioning = requireActiveProfile().supportVersioning.value_or(true);
    co_await driveService_.copyOrMoveEntries(entries, destination, moveType, versioning);
    // Reached only when the service succeeded; its failure leaves this coroutine earlier, with the
    // listing unchanged and no notification. The removal stays silent because one notification
    // follows for both cases.
    if (moveType == EntryMoveType::move) {
        QStringList ids;
        for (const RemoteEntry& entry : entries)
            ids.append(entry.id);
        removeEntriesFromListing(ids);
    }
    notifyListeners();
}

void DriveState::onUploadedEntry(const RemoteEntry& entry)
{
    if (!location_)
        return;
    const std::optional<RemoteEntry>& folder = location_->folderEntry;
    const QString parentId = entry.parentId.value_or(QString());
    // With a folder open, the parent id must equal that folder's id; without one, only an upload
    // that has no parent belongs.
    const bool belongs = folder ? parentId == folder->id : parentId.isEmpty();
    const LocationKind kind = location_->kind;
    if (belongs && (listsUploads(kind) || kind == LocationKind::RecentLocation)) {
        insertEntries({entry});
        notifyListeners();
    }
    if (!listsUploads(kind))
        return;
    const std::optional<QString> path = subFolderPathOf(entry);
    const std::optional<StorageProfile> profile = locationProfile();
    if (!path || !profile)
        return;
    RemoteEntry subFolder;
    // The id is built in its stored form, encrypted without the slash and then closed with one,
    // because insertEntries recognises an already listed folder by its id alone.
    subFolder.id = encryptRemotePath(withoutTrailingSlash(*path), *profile) + u'/';
    subFolder.name = lastPathSegment(*path);
    subFolder.filePath = *path;
    subFolder.type = QStringLiteral("folder");
    insertEntries({subFolder});
    notifyListeners();
}

// Walks the plain path's folders upwards (every step shortens it, so the walk ends) to the one
// just below the open folder, or below the root.
std::optional<QString> DriveState::subFolderPathOf(const RemoteEntry& entry) const
{
    if (!entry.filePath)
        return std::nullopt;
    const std::optional<RemoteEntry>& folder = location_->folderEntry;
    const QString openPath = folder ? withoutTrailingSlash(folder->filePath.value_or(QString())) : QString();
    // The added slash keeps the match on whole segments: with "a" open, "ab/x.txt" is not inside
    // it. location_ is read unchecked above, so callers must have a location.
    if (folder && !entry.filePath->startsWith(openPath + u'/'))
        return std::nullopt;
    std::optional<QString> below;
    // With "a" open and "a/b/c/x.txt" uploaded, below becomes the "a/b/c" folder, then "a/b", and
    // reaching "a" returns "a/b". For "a/x.txt" the first step already meets the open folder, so
    // below is still unset and no sub-folder is listed.
    for (QString dir = parentFolderKey(*entry.filePath); !dir.isEmpty(); dir = parentFolderKey(dir)) {
        if (folder && withoutTrailingSlash(dir) == openPath)
            return below;
        below = dir;
    }
    // At the root the walk runs out at the topmost folder, here "a". With a folder open, running
    // out means it was not met, so there is no sub-folder to show.
    return folder ? std::nullopt : below;
}

} // namespace tessary
