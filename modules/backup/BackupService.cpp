#include "backup/BackupService.h"

#include "backup/BackupBoxes.h"
#include "core/ServicesNotAvailable.h"
#include "platform/BoxStore.h"
#include "storage/ProfileBox.h"

namespace tessary {

namespace {

const QString mediaBackup = QStringLiteral("Media backup");

QList<AvailableAlbum> without(const QList<AvailableAlbum>& albums, const AvailableAlbum& album)
{
    QList<AvailableAlbum> rest;
    for (const AvailableAlbum& each : albums) {
        if (!(each == album))
            rest.append(each);
    }
    return rest;
}

} // namespace

BackupService::BackupService(TransferManagerHolder holder, BackgroundBackupService& background, AppStateScope& scope)
    : uploader_(holder), background_(background), scope_(scope)
{
}

void BackupService::setState(BackupState state)
{
    state_ = std::move(state);
    Q_EMIT stateChanged();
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

// The album leaves the exclusion list before it joins the selection, each list written before the
// state shows it: a failure of either write leaves the state with what the box holds.
QCoro::Task<> BackupService::addSelectedAlbum(const StorageProfile& profile, AvailableAlbum album, bool onlyNew)
{
    if (state_.excludedAlbums.contains(album))
        co_await removeExcludedAlbum(profile, album);
    if (onlyNew)
        album = album.copyWith(QDateTime::currentDateTimeUtc(), album.thumbnailData);
    QList<AvailableAlbum> selected = state_.selectedAlbums;
    selected.append(album);
    writeAlbums(profile, backupBoxes::selectedAlbumsKey, selected);
    BackupState next = state_;
    next.selectedAlbums = selected;
    setState(std::move(next));
}

QCoro::Task<> BackupService::removeSelectedAlbum(const StorageProfile& profile, AvailableAlbum album)
{
    const QList<AvailableAlbum> selected = without(state_.selectedAlbums, album);
    writeAlbums(profile, backupBoxes::selectedAlbumsKey, selected);
    BackupState next = state_;
    next.selectedAlbums = selected;
    setState(std::move(next));
    co_return;
}

QCoro::Task<> BackupService::excludeAlbum(const StorageProfile& profile, AvailableAlbum album)
{
    if (state_.selectedAlbums.contains(album))
        co_await removeSelectedAlbum(profile, album);
    QList<AvailableAlbum> excluded = state_.excludedAlbums;
    excluded.append(album);
    writeAlbums(profile, backupBoxes::excludedAlbumsKey, excluded);
    BackupState next = state_;
    next.excludedAlbums = excluded;
    setState(std::move(next));
}

QCoro::Task<> BackupService::removeExcludedAlbum(const StorageProfile& profile, AvailableAlbum album)
{
    const QList<AvailableAlbum> excluded = without(state_.excludedAlbums, album);
    writeAlbums(profile, backupBoxes::excludedAlbumsKey, excluded);
    BackupState next = state_;
    next.excludedAlbums = excluded;
    setState(std::move(next));
    co_return;
}

QCoro::Task<> BackupService::resumeBackup()
{
    throw NotAvailableYetError(mediaBackup);
    co_return;
}

QCoro::Task<> BackupService::closeBoxes()
{
    throw NotAvailableYetError(mediaBackup);
    co_return;
}

void BackupService::cancel()
{
    throw NotAvailableYetError(mediaBackup);
}

void BackupService::resetState()
{
    setState(BackupState::initial());
}

} // namespace tessary
