#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <memory>

struct mpv_handle;

namespace tessary {

// One libmpv player, driven from the UI thread: it opens an address, plays at once and reports
// its position, length, pause state, volume, end and failure as properties. Its pictures go to a
// render context (MpvVideoItem) made on the scene graph's thread, which shares the handle, so the
// handle is destroyed only after the render context has been freed.
//
// Options: no configuration files, scripts, outside downloader (an address of ours goes to no
// other program), default key bindings (the preview screen pages with the arrow keys) or on-screen
// controller; the file stays open at its end. mpv's own messages are never requested: they carry
// the address, which holds a presigned query.
class MpvPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY changed)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY changed)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY changed)

public:
    using Options = QList<QPair<QString, QString>>;

    // `extraOptions` are set after ours (tests choose "vo=null" or shorter network waits). Throws
    // std::runtime_error when mpv cannot be created or initialised.
    explicit MpvPlayer(const Options& extraOptions = {}, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Opens the address and plays it.
    void load(const QString& address);
    double duration() const { return duration_; }
    double position() const { return position_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    double volume() const { return volume_; }
    void setVolume(double volume);
    bool ended() const { return ended_; }
    bool hasVideo() const { return hasVideo_; }
    Q_INVOKABLE void togglePause() { setPaused(!paused_); }
    // Seeks to a time in seconds from the start.
    Q_INVOKABLE void seek(double seconds);

    // For the render context.
    std::shared_ptr<mpv_handle> handle() const { return handle_; }

Q_SIGNALS:
    void changed();
    // The file could not be opened or played; the text is mpv's, any address in it masked.
    void failed(const QString& error);
    // The file has been opened and its playback started.
    void loaded();

private:
    void drainEvents();
    void command(const QList<QByteArray>& args);

    std::shared_ptr<mpv_handle> handle_;
    std::shared_ptr<QPointer<MpvPlayer>> wakeupContext_;
    double duration_ = 0;
    double position_ = 0;
    bool paused_ = false;
    double volume_ = 100;
    bool ended_ = false;
    bool hasVideo_ = false;
};

} // namespace tessary
