/*
 * Runs the foreground gallery backup around one BackupState value, which is copied, changed and
 * put back with a signal. Album edits write the profile's box and then start a candidate load; a
 * pass waits for the newest load, takes the uploaded ids out of the candidates and hands the rest
 * to the uploader, whose reports come back through the handlers at the end. Loads and passes
 * suspend at many points, so code after a co_await must reckon with a changed state, another
 * active profile or a newer load. A load counter and profile checks guard against that.
 */
#include "backup/BackupService.h"

#include "backup/BackgroundBackupService.h"
#include "backup/BackupBoxes.h"
#include "backup/BackupItemSetNotifier.h"
#include "core/CrashReporter.h"
#include "platform/BoxStore.h"
#include "platform/Logger.h"
#include "platform/MediaGallery.h"
#include "storage/ProfileBox.h"
#include "storage/ProfileSession.h"
#include "storage/S3Transport.h"

#include <QElapsedTimer>
#include <QCoro/QCoroSignal>
#include <cstdio>

namespace tessary {

namespace {

const Logger& backupLogger()
{
    static const Logger logger(QStringLiteral("Backup"));
    return logger;
}

void print(const QString& line)
{
    // The text goes in as an argument, so a % in an album or file name is not read as a format.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

constexpr int albumThumbnailSize = 512;
constexpr int albumThumbnailQuality = 95;

QList<AvailableAlbum> storedAlbums(const Box& box, const QString& key)
{
    // A key never written gives an empty list, the same as a stored list without albums.
    const std::optional<QVariant> stored = box.get(key);
    return stored ? albumListFromJsonText(stored->toString()) : QList<AvailableAlbum>();
}

// Every asset of the album under the filter; an album gone from the device gives none.
QCoro::Task<QList<MediaAsset>> albumAssets(MediaGallery& gallery, QString albumId, MediaFilter filter)
{
    try {
        // The result is dropped. A MediaAlbumUnavailableError from this call or the two after it
        // ends as an empty list, so one missing album does not end a whole candidate load; other
        // errors pass through to the caller.
        co_await gallery.album(albumId, filter);
        const int count = co_await gallery.assetCount(albumId, filter);
        if (count <= 0)
            co_return QList<MediaAsset>();
        co_return co_await gallery.assets(albumId, 0, count, filter);
    } catch (const MediaAlbumUnavailableError&) {
        co_return QList<MediaAsset>();
    }
}

QList<AvailableAlbum> without(const QList<AvailableAlbum>& albums, const AvailableAlbum& album)
{
    QList<AvailableAlbum> rest;
    for (const AvailableAlbum& each : albums) {
        // Equality goes by the album's id, so an entry with another start date or thumbnail is
        // dropped as well.
        if (!(each == album))
            rest.append(each);
    }
    return rest;
}

} // namespace

// The gallery, the background service and the item set are kept as references and must outlive
// this object. The uploader works on the same gallery.
BackupService::BackupService(Parts parts)
    : uploader_(parts.transfers, parts.gallery), gallery_(parts.gallery), background_(parts.background),
      items_(parts.items), appState_(std::move(parts.appState))
{
}

void BackupService::setState(BackupState state)
{
    state_ = std::move(state);
    // Directly connected slots run inside this emit and already read the new state.
    Q_EMIT stateChanged();
}

void BackupService::update(const std::function<void(BackupState&)>& change)
{
    // The change works on a copy, so listeners never see a half-made state, and an exception
    // thrown by it leaves state_ as it was.
    BackupState next = state_;
    change(next);
    setState(std::move(next));
}

void BackupService::writeAlbums(const StorageProfile& profile, const QString& key, const QList<AvailableAlbum>& albums)
{
    openProfileBox(backupBoxes::infoBox, profile).put(key, albumListToJsonText(albums));
}

QCoro::Task<bool> BackupService::readAutoBackupFlag(const StorageProfile& profile)
{
    const std::optional<QVariant> stored = openProfileBox(backupBoxes::infoBox, profile).get(backupBoxes::autoBackupKey);
    if (!stored)
        co_return false;
    // toBool() would also convert a number or a text without complaint, so a value of another type
    // has to be caught before it reaches the state.
    if (stored->metaType() != QMetaType::fromType<bool>())
        throw BoxError(("Box " + backupBoxes::infoBox + ": " + backupBoxes::autoBackupKey + " is not a bool").toStdString());
    BackupState next = state_;
    next.autoBackup = stored->toBool();
    setState(std::move(next));
    co_return state_.autoBackup;
}

QCoro::Task<> BackupService::setAutoBackup(const StorageProfile& profile, bool enabled)
{
    openProfileBox(backupBoxes::infoBox, profile).put(backupBoxes::autoBackupKey, enabled);
    BackupState next = state_;
    next.autoBackup = enabled;
    setState(std::move(next));
    co_return;
}

QCoro::Task<> BackupService::addSelectedAlbum(const StorageProfile& profile, AvailableAlbum album, bool onlyNew)
{
    // The start date is stored with the album and later becomes the lower bound of its candidate
    // filter. Without onlyNew the album keeps the start date it came with, if it has one.
    if (onlyNew)
        album = album.copyWith(QDateTime::currentDateTimeUtc(), album.thumbnailData);
    listAlbum(profile, AlbumList::selected, album, true);
    co_return;
}

QCoro::Task<> BackupService::removeSelectedAlbum(const StorageProfile& profile, AvailableAlbum album)
{
    listAlbum(profile, AlbumList::selected, album, false);
    co_return;
}

QCoro::Task<> BackupService::excludeAlbum(const StorageProfile& profile, AvailableAlbum album)
{
    listAlbum(profile, AlbumList::excluded, album, true);
    co_return;
}

QCoro::Task<> BackupService::removeExcludedAlbum(const StorageProfile& profile, AvailableAlbum album)
{
    listAlbum(profile, AlbumList::excluded, album, false);
    co_return;
}

// The album leaves the other list before it joins this one, each list written before the state
// shows it: a failure of either write leaves the state with what the box holds.
void BackupService::listAlbum(const StorageProfile& profile, AlbumList list, const AvailableAlbum& album, bool listed)
{
    const bool selection = list == AlbumList::selected;
    // A pointer to member lets one body serve both lists: it names the same list in state_ and in
    // the copy made further down.
    QList<AvailableAlbum> BackupState::*const albumsOf =
        selection ? &BackupState::selectedAlbums : &BackupState::excludedAlbums;
    if (listed) {
        const AlbumList other = selection ? AlbumList::excluded : AlbumList::selected;
        // The inner call passes listed = false, so the recursion ends after one level. It does its
        // own write, signal and candidate load; that load is outdated as soon as the one at the
        // end of this call starts.
        if ((selection ? state_.excludedAlbums : state_.selectedAlbums).contains(album))
            listAlbum(profile, other, album, false);
    }
    const QList<AvailableAlbum> albums = listed ? state_.*albumsOf + QList{album} : without(state_.*albumsOf, album);
    writeAlbums(profile, selection ? backupBoxes::selectedAlbumsKey : backupBoxes::excludedAlbumsKey, albums);
    BackupState next = state_;
    next.*albumsOf = albums;
    setState(std::move(next));
    // Comes after setState, because the load copies both album lists out of the state when it
    // starts.
    startCandidateLoad(profile);
}

QCoro::Task<> BackupService::resumeBackup()
{
    // Kept because the next line overwrites it: the state shows inBackground while the lock is
    // awaited, and the former phase is put back once the lock is held.
    const BackupProgressEnum remembered = state_.progress;
    update([](BackupState& s) { s.progress = BackupProgressEnum::inBackground; });
    // Without the lock the phase stays inBackground, and refreshBackupInfo then loads neither
    // albums nor candidates.
    if (!co_await background_.acquireLock()) {
        backupLogger().warning(QStringLiteral("WARNING [resumeBackup] failed to acquireLock"));
        co_return;
    }
    // Looked up after the wait for the lock, since the active profile may have changed during it.
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    if (!profile) {
        update([remembered](BackupState& s) { s.progress = remembered; });
        backupLogger().info(QStringLiteral("Backup won't start without valid credentials"));
        co_return;
    }
    const Box& info = openProfileBox(backupBoxes::infoBox, *profile);
    const QList<AvailableAlbum> selected = storedAlbums(info, backupBoxes::selectedAlbumsKey);
    const QList<AvailableAlbum> excluded = storedAlbums(info, backupBoxes::excludedAlbumsKey);
    const std::optional<QVariant> wifi = info.get(backupBoxes::requireWifiKey);
    const std::optional<QVariant> charging = info.get(backupBoxes::requireChargingKey);
    const std::optional<QVariant> delay = info.get(backupBoxes::triggerDelayKey);
    // Lists, settings and phase go in with one update and so one signal. A list missing from the
    // box becomes empty, but a missing setting leaves the state's value: with no stored delay, a
    // fresh state keeps 5000.
    update([&](BackupState& s) {
        s.selectedAlbums = selected;
        s.excludedAlbums = excluded;
        if (wifi)
            s.requireWifi = wifi->toBool();
        if (charging)
            s.requireCharging = charging->toBool();
        if (delay)
            s.triggerDelayMs = delay->toLongLong();
        s.progress = remembered;
    });
    // The flag is read from the state and not from the box, so readAutoBackupFlag or setAutoBackup
    // must have set it earlier for a pass to start here.
    if (!state_.autoBackup)
        co_return;
    // This tests the remembered phase, so a pass that was already running when the app resumed is
    // not started a second time. Both idle and done lead to a new pass.
    if (state_.progress == BackupProgressEnum::inProgress) {
        backupLogger().info(QStringLiteral("Backup already in progress"));
    } else if (state_.progress == BackupProgressEnum::inBackground) {
        backupLogger().info(QStringLiteral("Background backup is currently running"));
    } else {
        backupLogger().info(QStringLiteral("Backup starts !"));
        co_await startBackupProcess();
    }
}

QCoro::Task<> BackupService::startBackupProcess()
{
    const std::optional<StorageProfile> active = activeProfileOrNull();
    if (!active) {
        backupLogger().info(QStringLiteral("Backup won't start without valid credentials"));
        co_return;
    }
    const StorageProfile profile = *active; // the pass's profile, whatever becomes active meanwhile
    // Set before refreshBackupInfo, which would stop short of the albums and candidates if the
    // phase were still inBackground.
    update([](BackupState& s) { s.progress = BackupProgressEnum::inProgress; });
    co_await refreshBackupInfo();
    // refreshBackupInfo has run a load of its own, but an album edited meanwhile starts a newer
    // one, and only the newest is applied. Reading candidateAssets without this wait could give
    // the old selection.
    co_await awaitNewestCandidateLoad();

    if (co_await gallery_.requestAccess() != MediaAccess::authorized) {
        gallery_.openAppSettings();
        co_return;
    }
    co_await gallery_.clearFileCache();
    // Also the case when no album is selected or the exclusions cover everything. The phase set
    // above is taken back here, since no upload follows that would end it.
    if (state_.candidateAssets.isEmpty()) {
        backupLogger().info(QStringLiteral("No assets to backup - finish"));
        update([](BackupState& s) { s.progress = BackupProgressEnum::idle; });
        co_return;
    }
    QList<MediaAsset> remaining;
    // The candidates still hold assets uploaded earlier, because onAssetUploaded compares against
    // their full number. With candidates a, b, c and uploaded ids b, x, the uploader gets a and c,
    // in that order.
    for (const MediaAsset& asset : state_.candidateAssets) {
        if (!state_.uploadedAssetIds.contains(asset.id))
            remaining.append(asset);
    }
    if (remaining.isEmpty())
        update([](BackupState& s) { s.progress = BackupProgressEnum::idle; });
    // Each pass gets its own token, placed in the state where cancel() finds it. Shared ownership
    // keeps it alive for the uploader even when the state is replaced during the pass.
    const auto token = std::make_shared<S3CancelToken>();
    update([&token](BackupState& s) { s.cancelToken = token; });

    // Reports of the pass reach the state only while its profile is the active one.
    const auto whileActive = [profile](auto report) {
        // Profile and handler are copied into the returned function, which is called long after
        // this lambda has returned. The profile check runs anew at each report.
        return [profile, report](auto&&... values) {
            if (isActiveProfile(profile))
                report(values...);
        };
    };
    // Designated initialisers must follow the order in which BackupProgressListener declares its
    // fields.
    BackupProgressListener listener{
        .currentAsset = whileActive([this](const CurrentUploadAsset& asset) { onCurrentUploadAsset(asset); }),
        .uploadProgress = whileActive([this](qint64 sent, qint64 total) { onUploadProgress(sent, total); }),
        .assetUploaded = whileActive([this](const QString& id) { onAssetUploaded(id, QString(), false); }),
        .assetFailed = whileActive([this](const QString& id) { onBackupItem(id); }),
    };
    co_await uploader_.backupAssets(remaining, token, profile, std::move(listener));

    // Reads the uploaded ids back from the box, so the state ends with what was recorded and not
    // just with what the reports added.
    co_await loadBackupCandidates(profile);
    if (isActiveProfile(profile))
        update([](BackupState& s) { s.progress = BackupProgressEnum::idle; });
    // Does nothing while the app is in the foreground, so boxes and lock may stay held after the
    // pass.
    co_await closeBoxes();
}

QCoro::Task<> BackupService::refreshBackupInfo()
{
    const bool enabled = co_await background_.isForegroundServiceEnabled();
    update([enabled](BackupState& s) { s.backgroundBackup = enabled; });
    // While the background run holds the lock, only the flag above is refreshed; going on would
    // open the profile's uploaded-assets box.
    if (state_.progress == BackupProgressEnum::inBackground)
        co_return;
    co_await loadAvailableBackupAlbumsInfo();
    // The album list needs no profile but the candidates do, so without an active one the albums
    // are still refreshed.
    if (const std::optional<StorageProfile> profile = activeProfileOrNull())
        co_await loadBackupCandidates(*profile);
}

QCoro::Task<> BackupService::loadAvailableBackupAlbumsInfo()
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    QList<AvailableAlbum> available;
    const QList<MediaAlbum> albums = co_await gallery_.albums();
    for (const MediaAlbum& album : albums) {
        // Asking for a single asset answers two questions: whether the album holds anything, since
        // empty ones are not offered, and which asset supplies the thumbnail.
        const QList<MediaAsset> first = co_await gallery_.assets(album.id, 0, 1);
        if (first.isEmpty())
            continue;
        std::optional<QByteArray> thumbnail;
        const MediaAssetKind kind = first.front().kind;
        if (kind == MediaAssetKind::image || kind == MediaAssetKind::video)
            thumbnail = co_await gallery_.thumbnail(first.front().id, albumThumbnailSize, albumThumbnailSize,
                                                    albumThumbnailQuality);
        available.append(AvailableAlbum{album.id, album.name, std::nullopt, std::nullopt, thumbnail});
    }
    // The list is swapped only when complete, so the former one stays visible during the thumbnail
    // calls and survives an exception from them.
    update([&available](BackupState& s) { s.availableAlbums = available; });
    print("_loadAvailableBackupAlbumsInfo takes " + QString::number(stopwatch.elapsed()) + "ms");
}

void BackupService::startCandidateLoad(const StorageProfile& profile)
{
    // loadBackupCandidates takes the profile by value, so the running load does not depend on the
    // caller's reference.
    startReported(QStringLiteral("Loading the backup candidates"), loadBackupCandidates(profile));
}

QCoro::Task<> BackupService::awaitNewestCandidateLoad()
{
    // A loop, because older loads signal their end too: with loads 4 and 5 running, the end of 4
    // wakes this, but the flag stays true until 5 ends.
    while (newestCandidateLoadRunning_)
        co_await qCoro(this, &BackupService::candidateLoadEnded);
}

QCoro::Task<> BackupService::loadBackupCandidates(StorageProfile profile)
{
    // Number and flag are set before the first co_await, so this load counts as the newest from
    // its start and outdates those still running.
    const quint64 number = ++candidateLoadsStarted_;
    newestCandidateLoadRunning_ = true;
    // However the load ends, a pass waiting for the newest one hears of it.
    struct Ended {
        BackupService& service;
        quint64 number;
        ~Ended()
        {
            // Only the newest load may clear the flag; an older one doing so would let a waiting
            // pass go on with the former candidates.
            if (number == service.candidateLoadsStarted_)
                service.newestCandidateLoadRunning_ = false;
            Q_EMIT service.candidateLoadEnded();
        }
    } ended{*this, number};

    // Copied, since the lists in state_ may be replaced while the loops below are suspended.
    const QList<AvailableAlbum> selectedAlbums = state_.selectedAlbums;
    const QList<AvailableAlbum> excludedAlbums = state_.excludedAlbums;
    QList<MediaAsset> selected;
    QSet<QString> selectedIds;
    for (const AvailableAlbum& album : selectedAlbums) {
        MediaFilter filter;
        // The upper bound lies a day ahead, so assets created up to this moment fall inside it: a
        // start date of 1 May read on 10 May gives 1 to 11 May. Without a start date the filter
        // stays at its defaults.
        if (album.backupStartDate) {
            filter.createdFrom = *album.backupStartDate;
            filter.createdTo = QDateTime::currentDateTimeUtc().addDays(1);
        }
        const QList<MediaAsset> assets = co_await albumAssets(gallery_, album.id, filter);
        for (const MediaAsset& asset : assets) {
            // An asset can be in several albums; its first appearance decides its place in the
            // upload order.
            if (!selectedIds.contains(asset.id)) {
                selectedIds.insert(asset.id);
                selected.append(asset);
            }
        }
    }
    QSet<QString> excludedIds;
    // A start date on an excluded album is not looked at: the whole album is excluded.
    const MediaFilter everyAsset;
    for (const AvailableAlbum& album : excludedAlbums) {
        const QList<MediaAsset> assets = co_await albumAssets(gallery_, album.id, everyAsset);
        for (const MediaAsset& asset : assets)
            excludedIds.insert(asset.id);
    }
    const QSet<QString> uploaded = co_await uploader_.getUploadedAssetIds(profile);

    QList<MediaAsset> candidates;
    QSet<QString> candidateIds;
    QSet<QString> backedUp;
    // With a, b, c selected, b excluded and a, x uploaded, the candidates are a and c and the
    // backed-up set is a. The id x stays in uploadedAssetIds only.
    for (const MediaAsset& asset : selected) {
        if (excludedIds.contains(asset.id))
            continue;
        candidates.append(asset);
        candidateIds.insert(asset.id);
        if (uploaded.contains(asset.id))
            backedUp.insert(asset.id);
    }
    // A newer load, or another profile, owns the state now.
    if (number != candidateLoadsStarted_ || !isActiveProfile(profile))
        co_return;
    if (candidates.isEmpty())
        backupLogger().info(QStringLiteral("Not found albums or assets on the device to backup"));
    // These sets describe one another, the backed-up ids being part of the candidate ids, so they
    // are replaced in one update.
    update([&](BackupState& s) {
        if (candidates.isEmpty())
            s.progress = BackupProgressEnum::idle;
        s.uploadedAssetIds = uploaded;
        s.candidateAssets = candidates;
        s.candidateAssetIds = candidateIds;
        s.backedUpCandidateIds = backedUp;
    });
}

QCoro::Task<> BackupService::closeBoxes()
{
    const AppStateEnum appState = appState_();
    if (appState != AppStateEnum::Inactive && appState != AppStateEnum::Paused && appState != AppStateEnum::Detached)
        co_return;
    if (const std::optional<StorageProfile> profile = activeProfileOrNull()) {
        // Each box has its own try, so a failure with the first is logged and the second is still
        // closed.
        const auto closeBox = [&profile](const QString& box, const QString& shownName) {
            const QString name = profileBoxName(box, *profile);
            try {
                if (BoxStore::instance().isBoxOpen(name))
                    BoxStore::instance().closeBox(name);
            } catch (const std::exception& error) {
                backupLogger().severe("Failed to close box: " + shownName, QString::fromUtf8(error.what()));
            }
        };
        closeBox(backupBoxes::uploadedAssetsBox, QStringLiteral("uploadedAssetsBox"));
        closeBox(backupBoxes::infoBox, QStringLiteral("backgroundBackupInfoBox"));
    }
    // Comes last, so the lock is given up only after closing was tried. It is released without an
    // active profile too.
    background_.releaseLock();
}

void BackupService::cancel()
{
    // A running pass still needs its boxes and calls closeBoxes itself at its end.
    if (state_.progress != BackupProgressEnum::inProgress)
        startReported(QStringLiteral("Closing the backup boxes"), closeBoxes());
    // The uploader looks at the token between assets, so the asset being uploaded now still runs
    // to its end.
    if (state_.cancelToken)
        state_.cancelToken->cancel();
    update([](BackupState& s) {
        s.progress = BackupProgressEnum::idle;
        s.progressPercent = 0;
    });
}

void BackupService::onUploadProgress(qint64 sent, qint64 total)
{
    // A total of zero would mean a division by zero; such a report leaves the percentage as it is.
    if (total <= 0)
        return;
    // The casts keep the fraction: 512 of 2048 gives 25, where integer division would give 0.
    update([sent, total](BackupState& s) { s.progressPercent = double(sent) / double(total) * 100; });
}

void BackupService::onAssetUploaded(const QString& assetId, const QString& unused, bool isDuplicate)
{
    Q_UNUSED(unused);
    update([&](BackupState& s) {
        // A duplicate shrinks the candidates while a new upload grows the backed-up set, so either
        // closes the gap: with 10 candidates and 9 backed up, one more report of either kind makes
        // the sizes equal and the phase done.
        if (isDuplicate) {
            s.candidateAssets.removeIf([&assetId](const MediaAsset& asset) { return asset.id == assetId; });
        } else {
            s.backedUpCandidateIds.insert(assetId);
            s.uploadedAssetIds.insert(assetId);
        }
        if (s.candidateAssets.size() == s.backedUpCandidateIds.size()) {
            s.progress = BackupProgressEnum::done;
            s.progressPercent = 0;
        }
    });
}

void BackupService::onCurrentUploadAsset(const CurrentUploadAsset& asset)
{
    update([&asset](BackupState& s) { s.currentUploadAsset = asset; });
}

void BackupService::onBackupItem(const QString& item)
{
    // Failed assets are collected outside the state, so this sends no stateChanged().
    items_.add(item);
}

void BackupService::searchAvailableAlbums(const QString& text)
{
    // Searches add up, as each works on what the last one left: "ab" and then "c" keeps only names
    // holding both. An empty text removes nothing.
    update([&text](BackupState& s) {
        s.availableAlbums.removeIf(
            [&text](const AvailableAlbum& album) { return !album.name.contains(text, Qt::CaseInsensitive); });
    });
}

void BackupService::resetState()
{
    // This cancels no running pass. The pass holds its own pointer to the old token and stops at
    // the uploader's profile check once another profile is active.
    setState(BackupState::initial());
}

} // namespace tessary
