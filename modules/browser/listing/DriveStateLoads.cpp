// DriveState's loads: opening a location, the load of each location kind, the mapping of their
// failures, paging while scrolling and reloading.
#include "browser/listing/DriveState.h"

#include "browser/listing/DriveService.h"
#include "browser/listing/PhotoGallery.h"
#include "browser/search/SearchIndex.h"
#include "browser/share/ShareManifest.h"
#include "core/AppSettings.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Utilities.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/S3Transport.h"
#include "storage/SorviError.h"
#include "transfers/EntryPath.h"
#include "transfers/MediaKind.h"
#include "transfers/OfflineFilesStore.h"

#include <QTimer>
#include <algorithm>
#include <utility>
#include <stdexcept>

namespace tessary {

namespace {

// The trailing slash makes this a folder id, which loadTrash sends as folderId when it lists the
// trash root of a bucket without versions.
const QString trashPrefix = QStringLiteral(".aatrash/");

// Runs a load nobody waits for. Its failure has been logged and shown as lastError already.
QCoro::Task<> runUnawaited(QCoro::Task<> load)
{
    // failLoad rethrows whatever is neither a network nor a storage failure, so a coroutine with
    // no awaiting caller needs this catch to end it.
    try {
        co_await std::move(load);
    } catch (const std::exception&) {
    }
}

// Guesses the media kind from English words in the album name, case-sensitively. Video words are
// tested first, so "Music Videos" gives video, and a name that matches nothing gives image.
DeviceAlbumKind albumKind(const QString& name)
{
    if (name.contains(QLatin1String("Movie")) || name.contains(QLatin1String("Video")))
        return DeviceAlbumKind::video;
    if (name.contains(QLatin1String("Audio")) || name.contains(QLatin1String("Music"))
        || name.contains(QLatin1String("Song")))
        return DeviceAlbumKind::audio;
    return DeviceAlbumKind::image;
}

// Only a failed host lookup or a connection closed during the TLS handshake counts as being
// offline; other network errors leave noInternet false.
bool isNoInternet(const S3NetworkError& error)
{
    return error.networkError() == QNetworkReply::HostNotFoundError || error.closedDuringTlsHandshake();
}

} // namespace

// One load: its generation (a newer load or location makes it stale) and its cancel token.
struct DriveState::LoadTicket {
    quint64 generation;
    std::shared_ptr<S3CancelToken> cancelToken;
};

// Ends the running load in two ways: the raised generation makes its results stale, even for calls
// that take no token, and the cancel stops calls that do. The number goes up before the cancel, so
// code that reacts to the cancel already finds its ticket stale.
std::shared_ptr<S3CancelToken> DriveState::supersedeLoads()
{
    ++loadGeneration_;
    if (cancelToken_ && !cancelToken_->isCancelled())
        cancelToken_->cancel();
    cancelToken_ = std::make_shared<S3CancelToken>();
    return cancelToken_;
}

bool DriveState::isCurrent(const LoadTicket& ticket) const
{
    return ticket.generation == loadGeneration_;
}

void DriveState::openLocation(Location location, bool showMessages)
{
    // Only the names are compared, so a location with the shown name is ignored, whatever its
    // other fields hold, unless forceReload is set.
    if (location_ && location_->name == location.name && !location.forceReload.value_or(false))
        return;
    // A load of the location left behind must not land in this one.
    supersedeLoads();
    // A superseded load leaves failLoad early without touching loading_, so it has to be cleared
    // here; with skipLoad no later step in this method would do it.
    loading_ = false;
    resetListing();
    location_ = std::move(location);
    selection_.clear();
    if (!location_->skipLoad.value_or(false))
        runUnawaited(loadFolder(showMessages));
    else
        // No load will end to tell the listeners (a folder just created, known to be empty).
        notifyListeners();
}

QCoro::Task<> DriveState::loadFolder(bool showMessages)
{
    if (!location_)
        throw std::logic_error("A folder load needs a current location");
    // Set before the first suspension, so onScrollNearEnd cannot ask for another page while this
    // one is pending.
    loading_ = true;
    std::shared_ptr<S3CancelToken> cancelToken = supersedeLoads();
    // supersedeLoads has to run in its own earlier statement: braces evaluate left to right, so
    // calling it inside them would store the old generation, say 4 instead of 5, and the load
    // would be stale from the start. The ticket lives in this coroutine's frame, which keeps the
    // references passed down valid across suspensions.
    const LoadTicket ticket{loadGeneration_, std::move(cancelToken)};
    Q_EMIT loadStarted();
    try {
        co_await loadLocation(ticket, showMessages);
    } catch (const std::exception& error) {
        // Must be called from inside the handler, because failLoad rethrows the exception being
        // handled with a bare throw.
        failLoad(ticket, error);
    }
}

QCoro::Task<> DriveState::loadLocation(const LoadTicket& ticket, bool showMessages)
{
    // Copied because openLocation may replace location_ while this coroutine is suspended.
    const Location location = *location_;
    const qint64 page = pageInfo_.currentPage.value_or(1);
    QueryMap query = location.toQuery(int(page));
    switch (location.kind) {
    case LocationKind::OfflineRootLocation:
    case LocationKind::OfflineFolderLocation:
    case LocationKind::SearchResultsLocation: {
        const std::optional<StorageProfile> profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        // Named, not inside a conditional expression: g++ 12 destroys such a temporary twice.
        QCoro::Task<nlohmann::ordered_json> pageQuery = location.kind == LocationKind::SearchResultsLocation
            ? searchIndex_.query(*profile, page, std::move(query))
            : offlineFilesStore_.queryPage(*profile, page, std::move(query));
        const nlohmann::ordered_json rows = co_await std::move(pageQuery);
        // Another location or load may have taken over during the await, so each result is checked
        // against the ticket before it touches the listing. A stale one is dropped silently.
        if (isCurrent(ticket))
            applyDbPage(rows);
        co_return;
    }
    case LocationKind::TrashRootLocation:
    case LocationKind::TrashFolderLocation: {
        const std::optional<StorageProfile> profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        // loadTrash takes the profile by reference; the optional above stays alive in this frame
        // until the await ends.
        co_await loadTrash(ticket, std::move(query), *profile);
        co_return;
    }
    case LocationKind::RecentLocation: {
        const QList<RemoteEntry> entries = co_await driveService_.listRecent(std::move(query));
        if (isCurrent(ticket))
            applyEntries(entries);
        co_return;
    }
    case LocationKind::DeviceAlbumsLocation:
        co_await loadAlbums(ticket, showMessages);
        co_return;
    case LocationKind::SharedFilesLocation: {
        const nlohmann::ordered_json files =
            co_await fetchShareManifestFiles(location.manifestAddress.value_or(QString()), ticket.cancelToken);
        if (isCurrent(ticket))
            addSharedFiles(files);
        co_return;
    }
    case LocationKind::RootLocation:
    case LocationKind::FolderLocation: {
        const RemotePage remote = co_await driveService_.listFolderPage(
            std::move(query), pageInfo_, ticket.cancelToken, appSettings_.hideFilesStartingWithDot(), true);
        if (isCurrent(ticket))
            applyRemotePage(remote);
        co_return;
    }
    }
}

QCoro::Task<> DriveState::loadTrash(const LoadTicket& ticket, QueryMap query, const StorageProfile& profile)
{
    // An unset supportVersioning counts as versioned, the same default entryParentPathLine uses
    // for the trash root.
    if (profile.supportVersioning.value_or(true)) {
        const QByteArray text = co_await driveService_.listTrashVersions(std::move(query));
        if (isCurrent(ticket))
            applyTrashJson(text);
        co_return;
    }
    // Without versions the trash is the folder deletions move objects into, dot entries and all.
    if (location_->kind == LocationKind::TrashRootLocation)
        query.set(QStringLiteral("folderId"), trashPrefix);
    const RemotePage remote = co_await driveService_.listFolderPage(std::move(query), pageInfo_, ticket.cancelToken,
                                                                    false, false);
    if (isCurrent(ticket))
        applyRemotePage(remote);
}

QCoro::Task<> DriveState::loadAlbums(const LoadTicket& ticket, bool showMessages)
{
    const GalleryAccess access = co_await gallery_.requestAccess();
    if (access != GalleryAccess::granted && access != GalleryAccess::limited) {
        // Not an error: the listing waits (loading stays set) until access is granted.
        if (showMessages)
            showErrorToast(QStringLiteral("Permissions to media files required"));
        // Passing this as the context drops the callback if the DriveState is destroyed within the
        // second.
        QTimer::singleShot(1000, this, [this] { gallery_.openAppSettings(); });
        co_return;
    }
    const QList<GalleryAlbum> found = co_await gallery_.albums();
    if (!isCurrent(ticket))
        co_return;
    // Cleared only after the check above, so an overtaken load cannot wipe the albums of a newer
    // one.
    albums_.clear();
    albumOrder_.clear();
    for (qsizetype i = 0; i < found.size(); ++i) {
        // The first album found is shown as "All" whatever its own name, which also makes
        // albumKind treat it as image. The index counts empty albums too, so when the first is
        // empty no other album inherits the name.
        const QString name = i == 0 ? QStringLiteral("All") : found[i].name;
        if (found[i].assetCount <= 0)
            continue;
        // A repeated id keeps its first place in the order, while the insert below replaces the
        // album stored for it.
        if (!albums_.contains(found[i].id))
            albumOrder_.append(found[i].id);
        albums_.insert(found[i].id, DeviceAlbum{found[i].id, name, found[i].assetCount, albumKind(name)});
    }
    std::optional<QString> listedId;
    if (selectedAlbum_)
        listedId = selectedAlbum_->id;
    else if (!found.isEmpty())
        listedId = found.first().id;
    // The chosen album may have been skipped as empty or may no longer exist. The listing is then
    // emptied rather than switched to another album.
    if (!listedId || !albums_.contains(*listedId)) {
        applyEntries({});
        co_return;
    }
    // A copy, since a newer load may clear albums_ while the assets are being fetched.
    const DeviceAlbum album = albums_.value(*listedId);
    const QList<GalleryAsset> assets = co_await gallery_.assets(album.id, album.assetCount);
    if (!isCurrent(ticket))
        co_return;
    QList<RemoteEntry> entries;
    for (const GalleryAsset& asset : assets) {
        RemoteEntry entry;
        entry.id = asset.id;
        entry.name = asset.title.isEmpty() ? lastPathSegment(asset.storedFilePath) : asset.title;
        // Device entries carry the asset id as filePath too, not a path, so the type below has to
        // come from the name.
        entry.filePath = asset.id;
        entry.type = entryTypeForPath(*entry.name);
        entries.append(std::move(entry));
    }
    applyEntries(entries);
}

// The failures of a listing's connection and storage are the listing's state; anything else is a
// fault that is logged and passed on, and the listing still stops loading so the screen can say so.
void DriveState::failLoad(const LoadTicket& ticket, const std::exception& error)
{
    // A newer load took over (our own token fired, or the load was merely overtaken).
    if (!isCurrent(ticket) || ticket.cancelToken->isCancelled())
        return;
    const QString text = QString::fromUtf8(error.what());
    AppError appError;
    if (const auto* network = dynamic_cast<const S3NetworkError*>(&error)) {
        appError = AppError("Error: " + network->message());
        appError.noInternet = isNoInternet(*network);
    } else if (dynamic_cast<const SorviError*>(&error)) {
        // The inner call runs first, so "SorviError: Exception: denied" is shown as "denied".
        appError = AppError(removePrefix(removePrefix(text, QStringLiteral("SorviError: ")), QStringLiteral("Exception: ")));
    } else {
        instanceLogger().severe("DriveState: " + text);
        // The state is set and announced before the rethrow, as nothing after it would run.
        // Whoever awaits loadFolder or reload receives the exception, while runUnawaited swallows
        // it.
        lastError_ = AppError(text);
        loading_ = false;
        notifyListeners();
        throw;
    }
    instanceLogger().warning(QStringLiteral("The folder listing failed"), text);
    lastError_ = std::move(appError);
    loading_ = false;
    cancelToken_.reset();
    notifyListeners();
}

DriveState::NameKeys DriveState::nameKeysOf(const std::optional<StorageProfile>& profile)
{
    if (!profile)
        return {};
    return {{profile->bucketName, profile->keyId, profile->endpoint}, profile->encryptionKey,
            profile->filepathEncryptionEnabled};
}

void DriveState::onProfileSessionChanged()
{
    // Stores the new keys and hands back the old ones in one step, so the next change is compared
    // with this one even when no reload follows.
    const NameKeys before = std::exchange(nameKeys_, nameKeysOf(session_.activeProfile()));
    // Reloads only when bucket, key id and endpoint are unchanged but the encryption key or the
    // path encryption setting differs. A change of connection starts no reload here.
    if (location_ && before.connection == nameKeys_.connection && !(before == nameKeys_))
        runUnawaited(reload());
}

QCoro::Task<> DriveState::reload()
{
    clearSelection(true);
    scrollToTop();
    resetListing();
    co_await loadFolder();
}

QCoro::Task<> DriveState::sortListing(EntrySortColumn column, EntrySortDirection direction)
{
    if (!location_)
        throw std::logic_error("Sorting needs a current location");
    // Kept in the location, from which loadLocation builds its query, rather than passed to a
    // single load.
    location_->sortColumn = column;
    location_->sortDirection = direction;
    co_await reload();
}

void DriveState::setQueryParam(const QString& key, const std::optional<QString>& value, bool reload)
{
    if (!location_)
        throw std::logic_error("A query parameter needs a current location");
    // Setting the value already held neither reloads nor notifies.
    if (location_->query.value(key) == value)
        return;
    location_->query.set(key, value);
    // The parameter hides the method of the same name, hence the explicit this.
    if (reload)
        runUnawaited(this->reload());
    notifyListeners();
}

void DriveState::onScrollNearEnd(double extentLeft)
{
    // After a failure scrolling stops loading pages, so a failing page is not requested again on
    // every scroll event.
    if (loading_ || lastError_)
        return;
    const PageInfo before = pageInfo_;
    // Overscrolling can make the extent negative; -30 is treated as 0, the very end.
    const bool nearEnd = std::max(0.0, extentLeft) < nearEndExtent;
    if (!nearEnd)
        return;
    // Numbered paging: on page 2 of 5 this asks for page 3, and on page 5 it stops. The copy taken
    // above keeps the tests independent of the changes made to pageInfo_ here.
    if (before.currentPage && before.currentPage != before.lastPage) {
        pageInfo_.currentPage = *before.currentPage + 1;
        runUnawaited(loadFolder());
    }
    if (before.hasNext.value_or(false)) {
        // Listings without page numbers continue through hasNext. It is cleared before the load,
        // so the old answer cannot trigger a further page.
        pageInfo_.hasNext.reset();
        runUnawaited(loadFolder());
    }
}

} // namespace tessary
