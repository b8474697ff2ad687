/*
 * Drives one libmpv handle and mirrors its state into members that QML reads. Commands and
 * property writes go out asynchronously and their outcome returns as events: the wakeup callback
 * queues drainEvents, which copies the values, emits changed and reports loading or failure. The
 * getters therefore lag behind the setters until mpv answers. The destructor has to detach the
 * callback before the members go, because the handle may live on elsewhere.
 */
#include "browser/preview/MpvPlayer.h"

#include "platform/SecretMask.h"

#include <QMetaObject>
#include <QPointer>
#include <mpv/client.h>
#include <stdexcept>
#include <vector>

namespace tessary {

namespace {

// Each value must be distinct: drainEvents tells the properties apart by it alone.
enum ObservedProperty : uint64_t { durationId = 1, positionId, pauseId, volumeId, eofId, videoId };

void setOption(mpv_handle* handle, const QString& name, const QString& value)
{
    const int result = mpv_set_option_string(handle, name.toUtf8().constData(), value.toUtf8().constData());
    if (result < 0)
        throw std::runtime_error(QStringLiteral("mpv refused the option %1: %2")
                                     .arg(name, QString::fromUtf8(mpv_error_string(result)))
                                     .toStdString());
}

double doubleOf(const mpv_event_property& property)
{
    // A property that is unavailable, such as the duration with no file open, arrives without
    // data, so the format is checked before the pointer is read.
    return property.format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(property.data) : 0;
}

bool flagOf(const mpv_event_property& property)
{
    return property.format == MPV_FORMAT_FLAG && *static_cast<int*>(property.data) != 0;
}

} // namespace

MpvPlayer::MpvPlayer(const Options& extraOptions, QObject* parent) : QObject(parent)
{
    mpv_handle* raw = mpv_create();
    if (!raw)
        throw std::runtime_error("mpv could not be created");
    // From here the handle frees itself if a later step throws; the destructor does not run for an
    // object whose constructor failed.
    handle_ = std::shared_ptr<mpv_handle>(raw, mpv_terminate_destroy);
    // These go in before mpv_initialize, which would otherwise already act on the defaults.
    // "vo=libmpv" draws through a render context instead of a window of mpv's own, and "keep-open"
    // lets eof-reached turn true with the file still loaded.
    const Options ours{{QStringLiteral("vo"), QStringLiteral("libmpv")},
                       {QStringLiteral("config"), QStringLiteral("no")},
                       {QStringLiteral("load-scripts"), QStringLiteral("no")},
                       {QStringLiteral("ytdl"), QStringLiteral("no")},
                       {QStringLiteral("input-default-bindings"), QStringLiteral("no")},
                       {QStringLiteral("osc"), QStringLiteral("no")},
                       {QStringLiteral("keep-open"), QStringLiteral("yes")}};
    // The last value of an option wins, so "vo=null" in extraOptions replaces ours.
    for (const auto& [name, value] : ours + extraOptions)
        setOption(raw, name, value);
    const int result = mpv_initialize(raw);
    if (result < 0)
        throw std::runtime_error(("mpv could not start: " + QString::fromUtf8(mpv_error_string(result))).toStdString());
    // The id comes back as reply_userdata with each change. mpv also sends an initial value after
    // this call, so the members fill without a separate query.
    mpv_observe_property(raw, durationId, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, positionId, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, pauseId, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(raw, volumeId, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, eofId, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(raw, videoId, "vo-configured", MPV_FORMAT_FLAG);
    // mpv wakes us from its own thread; the events are read on ours. The callback lives as long
    // as the handle, which may outlive this object (the render context shares it).
    auto* self = new QPointer<MpvPlayer>(this);
    mpv_set_wakeup_callback(
        raw,
        [](void* context) {
            const QPointer<MpvPlayer> player = *static_cast<QPointer<MpvPlayer>*>(context);
            if (player)
                QMetaObject::invokeMethod(player.data(), &MpvPlayer::drainEvents, Qt::QueuedConnection);
        },
        self);
    // Declared after handle_, so it is freed first; until then the callback reads through this
    // pointer.
    wakeupContext_ = std::shared_ptr<QPointer<MpvPlayer>>(self);
}

MpvPlayer::~MpvPlayer()
{
    // The render item may hold the handle a little longer: nothing plays meanwhile.
    const char* stop[] = {"stop", nullptr};
    mpv_command(handle_.get(), stop);
    // wakeupContext_ is freed right after this body, so a callback left on a handle that lives on
    // would read freed memory.
    mpv_set_wakeup_callback(handle_.get(), nullptr, nullptr);
}

void MpvPlayer::command(const QList<QByteArray>& args)
{
    std::vector<const char*> argv;
    for (const QByteArray& arg : args)
        argv.push_back(arg.constData());
    // mpv reads arguments up to a null pointer, so the list must end in one. The pointers borrow
    // from args, which stays alive for the call.
    argv.push_back(nullptr);
    mpv_command_async(handle_.get(), 0, argv.data());
}

void MpvPlayer::load(const QString& address)
{
    // Reset at once, since the former file's true value would otherwise stand until mpv reports
    // again.
    ended_ = false;
    command({"loadfile", address.toUtf8()});
}

void MpvPlayer::setPaused(bool paused)
{
    // MPV_FORMAT_FLAG is read as an int, so a bool's address would not do. paused_ itself changes
    // only when mpv's report reaches drainEvents.
    int flag = paused ? 1 : 0;
    mpv_set_property_async(handle_.get(), 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setVolume(double volume)
{
    mpv_set_property_async(handle_.get(), 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MpvPlayer::seek(double seconds)
{
    // Without "absolute", mpv would take the seconds as an offset from the current position.
    command({"seek", QByteArray::number(seconds), "absolute"});
}

void MpvPlayer::drainEvents()
{
    // A slot on one of the signals below may delete this player. The pointer then turns null and
    // the loop ends before handle_ is touched again.
    QPointer<MpvPlayer> self(this);
    while (self) {
        // A timeout of 0 never blocks the UI thread. One wakeup can stand for several events, so
        // the queue is read until it is empty. The event stays valid only until the next call, so
        // its values are copied out within this pass.
        mpv_event* event = mpv_wait_event(handle_.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto& property = *static_cast<mpv_event_property*>(event->data);
            switch (event->reply_userdata) {
            case durationId: duration_ = doubleOf(property); break;
            case positionId: position_ = doubleOf(property); break;
            case pauseId: paused_ = flagOf(property); break;
            case volumeId: volume_ = doubleOf(property); break;
            case eofId: ended_ = flagOf(property); break;
            case videoId: hasVideo_ = flagOf(property); break;
            default: break;
            }
            Q_EMIT changed();
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            Q_EMIT loaded();
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto& end = *static_cast<mpv_event_end_file*>(event->data);
            // A stop or the loading of another file ends the current one too; only an error counts
            // as a failure.
            if (end.reason == MPV_END_FILE_REASON_ERROR)
                Q_EMIT failed(maskUrlQueries(maskSecrets(QString::fromUtf8(mpv_error_string(end.error)))));
        }
    }
}

} // namespace tessary
