/*
 * Turns an entry id and a services tree into a kind, a source and a network flag for a view to
 * bind to. Changes of input, drive state, profile session or cache generation lead to rebuild,
 * which looks the entry up, sums up its situation in an identity string and builds again only when
 * that string differs. Pictures and SVGs are settled at once, while a video shows a placeholder
 * until a coroutine brings its still. The build counter ties that coroutine to the build that
 * started it.
 */
#include "browser/thumbnails/ThumbnailSource.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/preview/PreviewCacheManager.h"
#include "browser/preview/PreviewImageProvider.h"
#include "browser/thumbnails/RemoteVideoThumbnail.h"
#include "core/Services.h"
#include "platform/Logger.h"
#include "platform/VideoThumbnailService.h"
#include "storage/ProfileSession.h"
#include "transfers/DownloadRequest.h"
#include "transfers/OfflineFilesStore.h"

namespace tessary {

namespace {

// No location at all counts as not offline.
bool isOfflineLocation(const DriveState& state)
{
    const auto& location = state.location();
    return location
        && (location->kind == LocationKind::OfflineRootLocation || location->kind == LocationKind::OfflineFolderLocation);
}

// The still exists only as bytes in memory, so it is handed to the view inline in the URL instead
// of through a file.
QUrl pngDataUrl(const QByteArray& bytes)
{
    return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()));
}

} // namespace

ThumbnailSource::ThumbnailSource(QObject* parent) : QObject(parent)
{
    connect(&PreviewCacheGeneration::instance(), &PreviewCacheGeneration::raised, this, &ThumbnailSource::rebuild);
}

QObject* ThumbnailSource::services() const
{
    return services_;
}

void ThumbnailSource::setServices(QObject* services)
{
    // The cast gives null for null and for an object of another class, and both detach the source
    // from its drive state.
    auto* tree = qobject_cast<Services*>(services);
    if (services_ == tree)
        return;
    // Only the connections made for the old tree are cut. The one to the cache generation, made in
    // the constructor, stays for the object's lifetime.
    for (const QMetaObject::Connection& connection : connections_)
        disconnect(connection);
    connections_.clear();
    services_ = tree;
    driveState_ = tree ? &tree->get<DriveState>() : nullptr;
    if (driveState_) {
        connections_.append(connect(driveState_, &DriveState::changed, this, &ThumbnailSource::rebuild));
        connections_.append(connect(&profileSession(), &ProfileSession::changed, this, &ThumbnailSource::rebuild));
    }
    Q_EMIT inputChanged();
    rebuild();
}

void ThumbnailSource::setEntryId(const QString& id)
{
    if (entryId_ == id)
        return;
    entryId_ = id;
    Q_EMIT inputChanged();
    rebuild();
}

// For example "a/logo.SVG" gives "svg" and "x.tar.GZ" gives "gz"; an id without a dot, or ending
// in one, gives an empty string.
QString ThumbnailSource::extensionOf(const QString& id)
{
    const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    QString extension = id.mid(dot + 1);
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    return extension.toLower();
}

std::optional<RemoteEntry> ThumbnailSource::entry() const
{
    // services_ is a guarded pointer that turns null with its object, while driveState_ is a plain
    // one that does not, so services_ has to be part of this test.
    if (!services_ || !driveState_ || entryId_.isEmpty())
        return std::nullopt;
    // The current listing wins over the entry cache, which is asked only for an id the listing
    // does not hold.
    for (const RemoteEntry& listed : driveState_->entries())
        if (listed.id == entryId_)
            return listed;
    return services_->get<EntryCache>().get(entryId_);
}

// Needs a non-null driveState_, which entry() has checked by the time rebuild calls this.
ThumbnailSource::Situation ThumbnailSource::situation(const RemoteEntry& entry) const
{
    Situation now;
    now.profile = driveState_->locationProfile();
    now.offlineLocation = isOfflineLocation(*driveState_);
    if (now.offlineLocation) {
        try {
            now.offlineFile = services_->get<OfflineFilesStore>().offlineFileFor(entry);
        } catch (const std::exception&) {
            // Without a profile (or a size to check the copy by) there is no complete copy.
        }
    }
    now.cacheKey = entry.id;
    const auto& location = driveState_->location();
    // Every received share reads with the same empty profile: its key alone would let two
    // shares holding the same object key show each other's pictures.
    if (location && location->kind == LocationKind::SharedFilesLocation)
        now.cacheKey = location->manifestAddress.value_or(QString()) + QLatin1Char('\n') + entry.id;
    const QString profileKey = now.profile ? profileKeyFingerprint(*now.profile, true) : QString();
    // Whatever should cause a new build has to be in this string. The generation number is there
    // so that raising it changes the identity even when entry, profile and location are the same.
    now.identity = QStringList{entry.id, entry.type, entry.fullUrl.value_or(QString()), profileKey,
                               now.cacheKey, now.offlineLocation ? QStringLiteral("offline") : QString(),
                               now.offlineFile.value_or(QString()),
                               QString::number(PreviewCacheGeneration::instance().value())}
                       .join(QLatin1Char('\n'));
    return now;
}

void ThumbnailSource::rebuild()
{
    const std::optional<RemoteEntry> current = entry();
    if (!current) {
        // Forgetting the identity makes the same entry build again when it comes back, instead of
        // being taken for unchanged and left on the placeholder.
        identity_.reset();
        show(QStringLiteral("placeholder"));
        return;
    }
    const Situation now = situation(*current);
    if (identity_ == now.identity)
        return;
    identity_ = now.identity;
    // Raised before build, because buildVideo passes the new number on and loadVideoStill compares
    // it later.
    ++build_;
    build(*current, now);
}

void ThumbnailSource::build(const RemoteEntry& entry, const Situation& now)
{
    const QUrl offlineUrl = now.offlineFile ? QUrl::fromLocalFile(*now.offlineFile) : QUrl();
    // Tested before the type, so the extension alone sends an entry down the SVG path.
    if (extensionOf(entry.id) == QLatin1String("svg")) {
        if (now.offlineLocation)
            return show(now.offlineFile ? QStringLiteral("svg") : QStringLiteral("default"), offlineUrl);
        if (!now.profile)
            return show(QStringLiteral("default"));
        try {
            return show(QStringLiteral("svg"), QUrl(QString::fromUtf8(resolveDownloadUrl(entry, false, *now.profile))));
        } catch (const std::exception&) {
            return show(QStringLiteral("default"));
        }
    }
    if (entry.type == QLatin1String("video"))
        return buildVideo(entry, now);
    if (now.offlineLocation)
        return show(now.offlineFile ? QStringLiteral("image") : QStringLiteral("default"), offlineUrl);
    if (!now.profile) {
        instanceLogger().warning(QStringLiteral("Empty credentials when fetching thumbnail."));
        return show(QStringLiteral("empty"));
    }
    try {
        const QByteArray address = resolveDownloadUrl(entry, false, *now.profile);
        // The cache key travels beside the address because the address changes with every signing
        // and could not find an earlier picture again.
        show(QStringLiteral("image"), previewImageSource(previewCacheManager(*now.profile), address, now.cacheKey), true);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Thumbnail not available"), QString::fromUtf8(error.what()));
        show(QStringLiteral("default"));
    }
}

void ThumbnailSource::buildVideo(const RemoteEntry& entry, const Situation& now)
{
    if (now.offlineLocation && !now.offlineFile)
        return show(QStringLiteral("default"));
    // Replaces the previous entry's picture while the still is loading. It also remains as the
    // result when there is no profile to read with.
    show(QStringLiteral("placeholder"));
    QByteArray address;
    if (!now.offlineLocation) {
        if (!now.profile)
            return;
        try {
            address = resolveDownloadUrl(entry, false, *now.profile);
        } catch (const std::exception&) {
            return show(QStringLiteral("default"));
        }
    }
    // At this point either offlineFile or profile is set, and loadVideoStill relies on that when
    // it dereferences the profile. The task is not awaited; the coroutine runs on by itself, which
    // is why it takes its arguments by value.
    loadVideoStill(build_, now.offlineFile, now.profile, address, now.cacheKey);
}

QCoro::Task<> ThumbnailSource::loadVideoStill(quint64 build, std::optional<QString> offlineFile,
                                              std::optional<StorageProfile> profile, QByteArray address,
                                              QString cacheKey)
{
    // The object may be destroyed while the coroutine is suspended, so the members may be used
    // after the wait only once this pointer has been checked.
    QPointer<ThumbnailSource> self(this);
    std::optional<QByteArray> still;
    try {
        if (offlineFile) {
            const VideoThumbnailRequest request;
            still = co_await VideoThumbnailService::instance().thumbnail(*offlineFile, request);
        } else {
            still = co_await remoteVideoThumbnail(previewCacheManager(*profile), *profile, address, cacheKey);
        }
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Video thumbnail not available"), QString::fromUtf8(error.what()));
    }
    // self comes first because reading build_ needs a live object. If build 4 started this load
    // and build 5 has begun since, the still belongs to an outdated situation and is dropped. A
    // missing still leaves the placeholder.
    if (!self || build != build_ || !still)
        co_return;
    show(QStringLiteral("image"), pngDataUrl(*still));
}

void ThumbnailSource::show(const QString& kind, const QUrl& source, bool network)
{
    // The three properties share one notify signal, so it is sent once after all three are set,
    // and not at all when nothing differs.
    if (kind_ == kind && source_ == source && network_ == network)
        return;
    kind_ = kind;
    source_ = source;
    network_ = network;
    Q_EMIT changed();
}

} // namespace tessary
