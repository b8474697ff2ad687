#pragma once

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// What a video thumbnail is asked to be.
struct VideoThumbnailRequest {
    QString format = QStringLiteral("png");
    int maxWidth = 128; // the height follows the aspect ratio
    qint64 timeMs = 0;
    int quality = 75;
};

// The platform's video thumbnail service: a still of a video (a local path or an address) as
// image bytes. This build's own makes it with libmpv (grabVideoStill) off the UI thread.
// Failures throw.
class VideoThumbnailService {
public:
    virtual ~VideoThumbnailService() = default;
    virtual QCoro::Task<std::optional<QByteArray>> thumbnail(QString video, VideoThumbnailRequest request) = 0;

    // The service in use: the installed one, else the one of this build.
    static VideoThumbnailService& instance();
    // Tests install a stand-in; nullptr returns to the build's own.
    static void setInstanceForTesting(VideoThumbnailService* service);
};

} // namespace tessary
