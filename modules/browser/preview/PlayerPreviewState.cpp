/*
 * Chooses where a video plays from, according to the view's kind and the entry's location, and
 * runs an mpv player on it. begin() leads from the usage report through findSource() to play(),
 * and announces the source before the player exists. Exceptions on that path and the player's own
 * failures meet in onPlayerFailure(), which sets the message that failed() is derived from. The
 * kind has to be set before start(), since findSource() reads it.
 */
#include "browser/preview/PlayerPreviewState.h"

#include "browser/listing/DriveState.h"
#include "browser/preview/MpvVideoItem.h"
#include "browser/listing/PhotoGallery.h"
#include "core/FeatureUsageReporter.h"
#include "core/Services.h"
#include "platform/Logger.h"
#include "platform/SecretMask.h"
#include "transfers/DownloadRequest.h"
#include "transfers/OfflineFilesStore.h"

#include <QPointer>
#include <QTimer>

namespace tessary {

namespace {

MpvPlayer::Options& testOptions()
{
    static MpvPlayer::Options options;
    return options;
}

} // namespace

PlayerPreviewState::PlayerPreviewState(QObject* parent) : PreviewViewState(parent) {}

PlayerPreviewState::~PlayerPreviewState() = default;

void PlayerPreviewState::setPlayerOptionsForTesting(MpvPlayer::Options options) { testOptions() = std::move(options); }

QString PlayerPreviewState::kindName() const
{
    switch (kind_) {
    case Kind::mobile: return QStringLiteral("mobile");
    case Kind::web: return QStringLiteral("web");
    case Kind::desktop: break;
    }
    return QStringLiteral("desktop");
}

void PlayerPreviewState::setKindName(const QString& name)
{
    // A name that is neither "mobile" nor "web" gives the desktop kind.
    kind_ = name == QLatin1String("mobile") ? Kind::mobile : name == QLatin1String("web") ? Kind::web : Kind::desktop;
    Q_EMIT changed();
}

bool PlayerPreviewState::drawsVideo() const { return MpvVideoItem::sceneUsesOpenGL(); }

void PlayerPreviewState::start() { begin(); }

QCoro::Task<> PlayerPreviewState::begin()
{
    startFeatureUseReport(tree().get<FeatureUsageReporter>(), QStringLiteral("vid_streaming"), locationProfile());
    QPointer<PlayerPreviewState> self(this);
    try {
        PlayerSource source = co_await findSource();
        if (!self)
            co_return;
        source_ = std::move(source);
        Q_EMIT changed();
        play();
    } catch (const std::exception& error) {
        // The text goes to the log and onto the screen, so secrets and URL queries are masked
        // first.
        if (self)
            onPlayerFailure(maskUrlQueries(maskSecrets(QString::fromUtf8(error.what()))));
    }
}

QCoro::Task<PlayerSource> PlayerPreviewState::findSource()
{
    const RemoteEntry shown = entry();
    if (kind_ == Kind::mobile && inOfflineLocation()) {
        const std::optional<QString> file = offlineFiles().offlineFileFor(shown);
        // A missing offline copy gives an empty address, with which play() makes no player; it
        // does not fall back to the network.
        co_return PlayerSource{file.value_or(QString()), true, std::nullopt, 0, 0};
    }
    if (kind_ == Kind::mobile && inKind(LocationKind::DeviceAlbumsLocation)) {
        const std::optional<GalleryAsset> asset = co_await driveState().gallery().asset(shown.id);
        co_return PlayerSource{asset ? asset->storedFilePath : QString(), true, std::nullopt, 0, 0};
    }
    // Desktop and web views come here from offline and album locations too, as the two checks
    // above apply to phones only.
    const std::optional<StorageProfile> profile = locationProfile();
    if (!profile)
        throw NoActiveProfileError();
    // The web plays the object's own address: a web page cannot run the streaming proxy.
    const bool preferStream = kind_ != Kind::web;
    const QString address = QString::fromUtf8(resolveDownloadUrl(shown, preferStream, *profile));
    if (kind_ != Kind::mobile)
        co_return PlayerSource{address, false, std::nullopt, 0, 0};
    co_return PlayerSource{address, false, shown.id, PlayerSource::phoneCacheBytes, PlayerSource::phoneCacheBytes};
}

void PlayerPreviewState::play()
{
    // With no way to show video, a player is made only when test options are set. An empty address
    // rules it out in either case.
    if (source_.address.isEmpty() || (!drawsVideo() && testOptions().isEmpty()))
        return;
    player_ = std::make_unique<MpvPlayer>(testOptions());
    // Connected before load(), so that a failure raised while loading is not lost.
    connect(player_.get(), &MpvPlayer::failed, this, &PlayerPreviewState::onPlayerFailure);
    const QString address = source_.address;
    player_->load(address);
    Q_EMIT changed();
}

void PlayerPreviewState::dispose()
{
    // Destroyed before changed() is emitted, so a view that reads the player again finds null.
    player_.reset();
    Q_EMIT changed();
}

void PlayerPreviewState::onPlayerFailure(const QString& error)
{
    const bool web = kind_ == Kind::web;
    // Logged ahead of the phone exception below, so a local file's failure leaves a trace even
    // though the view shows no message.
    instanceLogger().warning((web ? QStringLiteral("Playback has failed: ") : QStringLiteral("Player exception: ")) + error);
    // On phones a file on the device keeps its player.
    if (kind_ == Kind::mobile && source_.local && !source_.address.isEmpty())
        return;
    // After the current frame, as the player's event may arrive while the view draws.
    QPointer<PlayerPreviewState> self(this);
    // The message is put together now and carried by value. Its prefix is never empty, so failed()
    // turns true even when the error text is empty.
    QTimer::singleShot(0, this, [self, message = (web ? webFailurePrefix : mobileFailurePrefix) + error] {
        if (!self)
            return;
        self->failureMessage_ = message;
        Q_EMIT self->changed();
    });
}

} // namespace tessary
