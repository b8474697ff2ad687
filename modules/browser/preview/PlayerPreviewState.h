#pragma once

#include "browser/preview/MpvPlayer.h"
#include "browser/preview/PreviewViewState.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

// Where a player view plays from. On phones a network source names the player's own cache (the
// entry's id as key, 200 MiB for the cache and for one file); the player layer here, libmpv,
// caches nothing and ignores them.
struct PlayerSource {
    static constexpr qint64 phoneCacheBytes = 209715200;

    QString address; // a local file or a network address; empty: nothing to play (yet)
    bool local = false;
    std::optional<QString> cacheKey;
    qint64 maxCacheSize = 0;
    qint64 maxCacheFileSize = 0;
};

// The three player views over one player layer (QML "PlayerPreviewState" of "Tessary.Browser"):
// the view names its kind, then calls start(). The phone player plays the offline copy in an
// offline location, the gallery's file in the albums location and otherwise the entry's address
// (the streaming proxy's for an encrypted video); the desktop player that address too; the web
// player the object's own address. A failure replaces the player by the not-available view with
// the kind's message and the player's error (on phones, a local file keeps its player).
class PlayerPreviewState : public PreviewViewState {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY changed)
    Q_PROPERTY(tessary::MpvPlayer* player READ player NOTIFY changed)
    // The scene can show the player's pictures (MpvVideoItem::sceneUsesOpenGL).
    Q_PROPERTY(bool drawsVideo READ drawsVideo CONSTANT)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(QString sourceAddress READ sourceAddress NOTIFY changed)
    Q_PROPERTY(bool localSource READ localSource NOTIFY changed)
    Q_PROPERTY(QString cacheKey READ cacheKey NOTIFY changed)
    Q_PROPERTY(qint64 maxCacheSize READ maxCacheSize NOTIFY changed)
    Q_PROPERTY(qint64 maxCacheFileSize READ maxCacheFileSize NOTIFY changed)

public:
    enum class Kind { mobile, desktop, web };

    static inline const QString mobileFailurePrefix = QStringLiteral(
        "File preview has failed.\n\nIn case your file is encrypted, live preview is experimental. We would appreciate "
        "if you could report this issue. You can always download a video or open using external app.\n\nError: ");
    static inline const QString webFailurePrefix = QStringLiteral(
        "File preview has failed.\n\nIn case your file is encrypted, live preview on Web isn't yet supported. You can "
        "either download it or preview using desktop or mobile app.\n\nError: ");

    explicit PlayerPreviewState(QObject* parent = nullptr);
    ~PlayerPreviewState() override;

    // Options every player of the process gets after the app's own (tests: "vo=null", shorter
    // network waits); with any set, a player is made also where the scene draws no video.
    static void setPlayerOptionsForTesting(MpvPlayer::Options options);

    QString kindName() const;
    void setKindName(const QString& name);
    MpvPlayer* player() const { return player_.get(); }
    bool drawsVideo() const;
    bool failed() const { return !failureMessage_.isEmpty(); }
    QString failureMessage() const { return failureMessage_; }
    QString sourceAddress() const { return source_.address; }
    bool localSource() const { return source_.local; }
    QString cacheKey() const { return source_.cacheKey.value_or(QString()); }
    qint64 maxCacheSize() const { return source_.maxCacheSize; }
    qint64 maxCacheFileSize() const { return source_.maxCacheFileSize; }

    // Reports "vid_streaming", finds the source and plays it at once.
    Q_INVOKABLE void start();
    QCoro::Task<> begin();
    // Destroys the player (paging away).
    Q_INVOKABLE void dispose();
    // A failure of the player (its error text).
    void onPlayerFailure(const QString& error);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<PlayerSource> findSource();
    void play();

    Kind kind_ = Kind::desktop;
    PlayerSource source_;
    std::unique_ptr<MpvPlayer> player_;
    QString failureMessage_;
};

} // namespace tessary
