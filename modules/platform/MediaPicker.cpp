/*
 * Turns a media pick into one call to the native host and the host's reply into an optional path.
 * A plain function builds the arguments, the coroutine sends them over the picker's channel and
 * resumes with the reply, and a throw from the channel passes on to the awaiting caller.
 */
#include "platform/MediaPicker.h"

#include "platform/MethodChannel.h"

#include <QVariantMap>

namespace tessary {

namespace {

// Built outside the coroutine: g++ 12 cannot keep a string literal's array in a coroutine frame.
QVariantMap pickArguments(PickedMediaKind kind, MediaPickSource source)
{
    return {{QStringLiteral("kind"), kind == PickedMediaKind::image ? QStringLiteral("image") : QStringLiteral("video")},
            {QStringLiteral("source"),
             source == MediaPickSource::gallery ? QStringLiteral("gallery") : QStringLiteral("camera")},
            {QStringLiteral("camera"), QStringLiteral("rear")}};
}

const QString pickMediaMethod = QStringLiteral("pickMedia");

} // namespace

QCoro::Task<std::optional<QString>> HostMediaPicker::pickMedia(PickedMediaKind kind, MediaPickSource source)
{
    const MethodChannel channel(mediaPickerChannelName);
    const QVariant answer = co_await channel.invokeMethod(pickMediaMethod, pickArguments(kind, source));
    const QString path = answer.toString();
    // A null reply converts to an empty string as well, so both end as none.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace tessary
