/*
 * Produces a video still by letting a short-lived mpv write one PNG into a temporary folder, then
 * loading, shrinking and encoding that picture with Qt. The steps block the calling thread in a
 * fixed order: configure and start mpv, wait for the end of playback, destroy mpv, read the
 * folder. The player and the folder belong to local owners, so a throw on the way releases both.
 */
#include "platform/MpvVideoStill.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <mpv/client.h>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// How long one still may take, the video's first bytes over the network included.
constexpr double stillTimeoutSeconds = 60;

using MpvHandle = std::unique_ptr<mpv_handle, decltype(&mpv_terminate_destroy)>;

std::runtime_error mpvFailure(const QString& what, int error)
{
    return std::runtime_error((what + QStringLiteral(": ") + QString::fromUtf8(mpv_error_string(error))).toStdString());
}

void setOption(mpv_handle* handle, const char* name, const QString& value)
{
    // libmpv reports errors as negative codes; naming the option in the message tells which entry
    // of a long list was refused.
    const int result = mpv_set_option_string(handle, name, value.toUtf8().constData());
    if (result < 0)
        throw mpvFailure(QStringLiteral("mpv refused the option ") + QString::fromUtf8(name), result);
}

// An mpv that writes the first frame it shows, from `seconds` on, as a PNG into `directory`, and
// nothing else: no audio, no subtitles, no configuration or scripts of the user's, no terminal.
MpvHandle stillWriter(const QString& directory, double seconds)
{
    // Owned from here on, so a refused option or a failed start still destroys the player.
    MpvHandle handle(mpv_create(), mpv_terminate_destroy);
    if (!handle)
        throw std::runtime_error("mpv could not be created");
    // These must be set before mpv_initialize(), since config and load-scripts act during
    // start-up. hr-seek makes the seek land on the exact time instead of a nearby keyframe, and
    // compression 0 saves time on a file that is read once and deleted.
    const QList<std::pair<const char*, QString>> options = {
        {"config", QStringLiteral("no")},
        {"load-scripts", QStringLiteral("no")},
        {"ytdl", QStringLiteral("no")},
        {"terminal", QStringLiteral("no")},
        {"aid", QStringLiteral("no")},
        {"sid", QStringLiteral("no")},
        {"hwdec", QStringLiteral("no")},
        {"hr-seek", QStringLiteral("yes")},
        {"start", QString::number(seconds, 'f', 3)},
        {"frames", QStringLiteral("1")},
        {"vo", QStringLiteral("image")},
        {"vo-image-format", QStringLiteral("png")},
        {"vo-image-png-compression", QStringLiteral("0")},
        {"vo-image-outdir", directory},
        {"stream-lavf-o", QStringLiteral("reconnect=0")},
    };
    for (const auto& [name, value] : options)
        setOption(handle.get(), name, value);
    const int result = mpv_initialize(handle.get());
    if (result < 0)
        throw mpvFailure(QStringLiteral("mpv could not start"), result);
    return handle;
}

// Plays the video until mpv is done with it (one frame written, or a failure).
void playToEnd(mpv_handle* handle, const QString& video)
{
    // Held in a named variable because the command array keeps only a pointer to these bytes.
    const QByteArray path = video.toUtf8();
    const char* load[] = {"loadfile", path.constData(), nullptr};
    // Success here only means the command was accepted; a video that cannot be read shows up
    // later, in the end-file event.
    const int loaded = mpv_command(handle, load);
    if (loaded < 0)
        throw mpvFailure(QStringLiteral("mpv could not open the video"), loaded);
    for (;;) {
        // The event belongs to mpv and lasts only until the next wait on this handle, so its data
        // is used within this turn of the loop.
        const mpv_event* event = mpv_wait_event(handle, stillTimeoutSeconds);
        if (event->event_id == MPV_EVENT_NONE)
            throw std::runtime_error("mpv gave no picture in time");
        if (event->event_id != MPV_EVENT_END_FILE)
            continue;
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            throw mpvFailure(QStringLiteral("mpv could not read the video"), end->error);
        // Playback that ended without an error may still have written nothing; grabVideoStill()
        // notices that by the empty folder.
        return;
    }
}

QByteArray encoded(const QImage& image, const VideoThumbnailRequest& request)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, request.format.toLatin1().constData(), request.quality))
        throw std::runtime_error(("The still could not be written as " + request.format).toStdString());
    return bytes;
}

} // namespace

QByteArray grabVideoStill(const QString& video, const VideoThumbnailRequest& request)
{
    QTemporaryDir directory;
    if (!directory.isValid())
        throw std::runtime_error("No folder for the still");
    {
        // The inner block destroys mpv before the folder is read, so the player is done with its
        // output by then. A timeMs of 1500 becomes 1.5 here and reaches mpv as "1.500".
        const MpvHandle handle = stillWriter(directory.path(), double(request.timeMs) / 1000);
        playToEnd(handle.get(), video);
    }
    const QStringList written = QDir(directory.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (written.isEmpty())
        throw std::runtime_error("The video holds no picture");
    QImage still(directory.filePath(written.first()));
    if (still.isNull())
        throw std::runtime_error("mpv wrote a picture that does not decode");
    // Only ever shrinks: with a maxWidth of 128, a 1920x1080 frame becomes 128x72, while a frame
    // 100 wide keeps its size.
    if (still.width() > request.maxWidth)
        still = still.scaledToWidth(request.maxWidth, Qt::SmoothTransformation);
    return encoded(still, request);
}

} // namespace tessary
