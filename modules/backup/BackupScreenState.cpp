/*
 * Translates the backup service's state into values for the screens and turns their gestures into
 * service calls. The getters read the service afresh on each call and cache nothing, so one
 * forwarded signal is enough to update the screens. Album gestures first resolve an id to an
 * album, then pass the guards, then go through startAction, which supplies the active profile and
 * handles failures. Actions are started without waiting, so their outcome shows later through the
 * service's state or a toast.
 */
#include "backup/BackupScreenState.h"

#include "backup/BackupItemSetNotifier.h"
#include "backup/BackupService.h"
#include "core/AboutPage.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/UsageFeature.h"
#include "core/FeatureUsageReporter.h"
#include "core/WarningOnce.h"
#include "platform/Logger.h"
#include "platform/PicturesFolderGallery.h"
#include "storage/ProfileSession.h"

#include <cstdio>

namespace tessary {

namespace {

QVariantMap albumMap(const AvailableAlbum& album)
{
    return QVariantMap{{QStringLiteral("id"), album.id}, {QStringLiteral("name"), album.name}};
}

QVariantList albumMaps(const QList<AvailableAlbum>& albums)
{
    QVariantList maps;
    for (const AvailableAlbum& album : albums)
        maps.append(albumMap(album));
    return maps;
}

// Matches the gallery's own id for the album of all assets, or the name "Recents" under any id.
// This is wider than the isAll flag given to the screens, which tests the id alone.
bool isAllAssetsAlbum(const AvailableAlbum& album)
{
    return album.id == PicturesFolderGallery::allAlbumId || album.name == QLatin1String("Recents");
}

// The parameters are taken by value so the coroutine frame owns them: the caller's local strings
// are gone once it returns, while the warning may still be waiting.
QCoro::Task<> showWarning(QString message, QString key, QString title, QString icon, QString color)
{
    co_await showWarningOnce(std::move(message), std::move(key), std::move(title), std::move(icon), std::move(color));
}

} // namespace

QString BackupScreenState::warningMessage()
{
    return QStringLiteral(
        "Media backup is a brand new feature. Please be aware the risks and don't use it as the only tool to backup "
        "your valuable moments.\n"
        "We would appreciate your feedback. Thank you.");
}

BackupScreenState::BackupScreenState(BackupService& service, BackupItemSetNotifier& items,
                                     std::function<FeatureUsageReporter&()> reporter, QObject* parent)
    : QObject(parent), service_(service), items_(items), reporter_(std::move(reporter))
{
    // Every property except appState notifies through changed(), so forwarding this one signal
    // makes QML read them all again.
    connect(&service_, &BackupService::stateChanged, this, &BackupScreenState::changed);
}

void BackupScreenState::setAppState(const QString& state)
{
    if (appState_ == state)
        return;
    // The first state ever set is no return to the foreground: "" to "resumed" refreshes nothing,
    // as openControllerPage() covers the first show, while "paused" to "resumed" does. It is
    // computed before appState_ is overwritten.
    const bool returned = !appState_.isEmpty() && state == QLatin1String("resumed");
    appState_ = state;
    Q_EMIT appStateChanged();
    if (returned)
        refreshWhenIdle();
}

QString BackupScreenState::progress() const
{
    // Keeps what follows the first dot of the enum's text, so a text ending in ".idle" gives
    // "idle"; a text without a dot would give "". refreshWhenIdle() compares against these short
    // names.
    return toString(service_.state().progress).section(u'.', 1);
}

bool BackupScreenState::inBackground() const
{
    return service_.state().progress == BackupProgressEnum::inBackground;
}

bool BackupScreenState::inProgress() const
{
    return service_.state().progress == BackupProgressEnum::inProgress;
}

bool BackupScreenState::autoBackup() const { return service_.state().autoBackup; }

bool BackupScreenState::albumsLoaded() const { return !service_.state().availableAlbums.isEmpty(); }

int BackupScreenState::totalCount() const { return int(service_.state().candidateAssets.size()); }

int BackupScreenState::backedUpCount() const { return int(service_.state().backedUpCandidateIds.size()); }

QString BackupScreenState::selectedLine() const
{
    const QList<AvailableAlbum>& albums = service_.state().selectedAlbums;
    if (albums.isEmpty())
        return text(QStringLiteral("backup_controller_page_none_selected"));
    QStringList names;
    for (const AvailableAlbum& album : albums) {
        // Albums with either of these names get the translated "all" text in brackets, such as
        // "Recents (All)"; other names are listed as they are.
        const bool wholeGallery = album.name == QLatin1String("Recent") || album.name == QLatin1String("Recents");
        names.append(wholeGallery ? album.name + QStringLiteral(" (") + text(QStringLiteral("backup_all")) + u')'
                                  : album.name);
    }
    return text(QStringLiteral("backup_controller_page_backup_selected")) + names.join(QStringLiteral(", "));
}

QString BackupScreenState::excludedLine() const
{
    const QList<AvailableAlbum>& albums = service_.state().excludedAlbums;
    if (albums.isEmpty())
        return QString();
    QStringList names;
    for (const AvailableAlbum& album : albums)
        names.append(album.name);
    return text(QStringLiteral("backup_controller_page_excluded")) + names.join(QStringLiteral(", "));
}

QVariantList BackupScreenState::availableAlbums() const
{
    QVariantList maps;
    const BackupState& state = service_.state();
    for (const AvailableAlbum& album : state.availableAlbums) {
        QVariantMap map = albumMap(album);
        map.insert(QStringLiteral("isAll"), album.id == PicturesFolderGallery::allAlbumId);
        // Both flags compare whole albums through AvailableAlbum's equality, not ids as
        // availableAlbum() does.
        map.insert(QStringLiteral("selected"), state.selectedAlbums.contains(album));
        map.insert(QStringLiteral("excluded"), state.excludedAlbums.contains(album));
        maps.append(map);
    }
    return maps;
}

QVariantList BackupScreenState::selectedAlbums() const
{
    return albumMaps(service_.state().selectedAlbums);
}

QVariantList BackupScreenState::excludedAlbums() const
{
    return albumMaps(service_.state().excludedAlbums);
}

QString BackupScreenState::text(const QString& key, const QVariant& argument) const
{
    QString shown = translationOf(key);
    // Replaces every "{}" in the text: "{} of {}" with 3 gives "3 of 3". A default QVariant is
    // invalid and leaves the braces, whereas 0 is valid and is inserted.
    if (argument.isValid())
        shown.replace(QStringLiteral("{}"), argument.toString());
    return shown;
}

void BackupScreenState::openControllerPage()
{
    const QString title = QStringLiteral("Early release");
    const QString icon = QStringLiteral("warning");
    const QString color = QStringLiteral("orange");
    // The warning is not awaited, so the refresh below does not depend on the user closing it.
    startReported(QStringLiteral("Media backup warning"), showWarning(warningMessage(), warningKey, title, icon, color));
    std::printf("useEffect() - BackupControllerPage\n");
    // stdout may be buffered when it is not a terminal; flushing makes the line appear at once.
    std::fflush(stdout);
    refreshWhenIdle();
}

void BackupScreenState::refreshWhenIdle()
{
    const QString phase = progress();
    if (phase == QLatin1String("idle") || phase == QLatin1String("done"))
        refresh();
}

void BackupScreenState::refresh()
{
    // The lambda captures the service's address instead of this, so the action does not touch this
    // state object after a suspension; the service has to outlive the action.
    startAction(QStringLiteral("Backup refresh"),
                [service = &service_](StorageProfile) -> QCoro::Task<> { co_await service->refreshBackupInfo(); });
}

void BackupScreenState::setAutoBackup(bool enabled)
{
    // Only switching on counts as use of the feature; switching off goes straight to the service.
    if (enabled)
        startFeatureUseReport(reporter_(), usageFeatureName(UsageFeature::photoBackup));
    startAction(QStringLiteral("Auto-backup switch"), [service = &service_, enabled](StorageProfile profile) -> QCoro::Task<> {
        co_await service->setAutoBackup(profile, enabled);
    });
}

void BackupScreenState::startBackup()
{
    // The report and the clearing come before the background check, so a press during the
    // background run still does both and only the pass is skipped.
    startFeatureUseReport(reporter_(), usageFeatureName(UsageFeature::photoBackup));
    items_.clear();
    if (inBackground())
        return;
    startAction(QStringLiteral("Backup pass"),
                [service = &service_](StorageProfile) -> QCoro::Task<> { co_await service->startBackupProcess(); });
}

void BackupScreenState::cancel()
{
    service_.cancel();
}

// Returns a copy, which an action can hold while the service's lists change. All three lists are
// searched because search() narrows the available ones: a selected album filtered out of view can
// still be removed by its id. The first match wins, and an unknown id gives nullopt, on which the
// album actions return silently.
std::optional<AvailableAlbum> BackupScreenState::availableAlbum(const QString& id) const
{
    const BackupState& state = service_.state();
    for (const QList<AvailableAlbum>* list : {&state.availableAlbums, &state.selectedAlbums, &state.excludedAlbums})
        for (const AvailableAlbum& album : *list)
            if (album.id == id)
                return album;
    return std::nullopt;
}

bool BackupScreenState::refusedAsOnlySelected(const QString& id) const
{
    const QList<AvailableAlbum>& selected = service_.state().selectedAlbums;
    // With only A selected, A is refused and B passes; with A and B selected, or none, neither is
    // refused. The toast is shown here, so callers just return on true.
    if (selected.size() != 1 || selected.first().id != id)
        return false;
    showToastBox(text(QStringLiteral("backup_err_only_album")));
    return true;
}

void BackupScreenState::addSelectedAlbum(const QString& id, bool onlyNew)
{
    const std::optional<AvailableAlbum> album = availableAlbum(id);
    if (!album)
        return;
    startAction(QStringLiteral("Album selection"), [service = &service_, album = *album, onlyNew](StorageProfile profile) -> QCoro::Task<> {
        co_await service->addSelectedAlbum(profile, album, onlyNew);
    });
}

void BackupScreenState::removeSelectedAlbum(const QString& id)
{
    const std::optional<AvailableAlbum> album = availableAlbum(id);
    if (!album)
        return;
    if (refusedAsOnlySelected(id))
        return;
    startAction(QStringLiteral("Album removal"), [service = &service_, album = *album](StorageProfile profile) -> QCoro::Task<> {
        co_await service->removeSelectedAlbum(profile, album);
    });
}

void BackupScreenState::excludeAlbum(const QString& id)
{
    const std::optional<AvailableAlbum> album = availableAlbum(id);
    if (!album)
        return;
    if (refusedAsOnlySelected(id))
        return;
    // Tested after the only-selected guard, so an all-assets album that is also the sole selection
    // gets that guard's toast and not this one.
    if (isAllAssetsAlbum(*album)) {
        showToastBox(QStringLiteral("Cannot exclude albums containing all assets"));
        return;
    }
    startAction(QStringLiteral("Album exclusion"), [service = &service_, album = *album](StorageProfile profile) -> QCoro::Task<> {
        co_await service->excludeAlbum(profile, album);
    });
}

void BackupScreenState::removeExcludedAlbum(const QString& id)
{
    const std::optional<AvailableAlbum> album = availableAlbum(id);
    if (!album)
        return;
    startAction(QStringLiteral("Exclusion removal"), [service = &service_, album = *album](StorageProfile profile) -> QCoro::Task<> {
        co_await service->removeExcludedAlbum(profile, album);
    });
}

// An unknown id also takes the else branch, where excludeAlbum() finds no album and returns.
// Excluding from here passes the same guards as a direct call.
void BackupScreenState::toggleExclusion(const QString& id)
{
    const std::optional<AvailableAlbum> album = availableAlbum(id);
    if (album && service_.state().excludedAlbums.contains(*album))
        removeExcludedAlbum(id);
    else
        excludeAlbum(id);
}

void BackupScreenState::search(const QString& text)
{
    service_.searchAvailableAlbums(text);
}

void BackupScreenState::startAction(const QString& what, std::function<QCoro::Task<>(StorageProfile)> action)
{
    // This lambda captures nothing and takes both values as parameters, because a coroutine copies
    // its parameters into its frame but not its lambda's captures. The actions do capture, and
    // their captures live in the std::function held by this frame, so they stay valid until the
    // co_await ends. Passing the action by reference would leave them dangling after the first
    // suspension.
    auto run = [](QString what, std::function<QCoro::Task<>(StorageProfile)> action) -> QCoro::Task<> {
        try {
            // The profile is fetched inside the try, so an exception from requireActiveProfile()
            // ends in the same log entry and toast as a failing action.
            co_await action(requireActiveProfile());
        } catch (const std::exception& error) {
            const QString reason = QString::fromStdString(error.what());
            instanceLogger().warning(what + QStringLiteral(" failed"), reason);
            showErrorToast(reason);
        }
    };
    startReported(what, run(what, std::move(action)));
}

} // namespace tessary
