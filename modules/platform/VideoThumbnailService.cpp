#include "platform/VideoThumbnailService.h"

#include "platform/MpvVideoStill.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <stdexcept>

namespace tessary {

namespace {

// Stills made by libmpv on worker threads, so the UI never waits for a decoder or the network.
// Two at a time: a grid of videos asks for many at once, and each decoder has threads of its own.
class MpvVideoThumbnails : public VideoThumbnailService {
public:
    MpvVideoThumbnails() { pool_.setMaxThreadCount(2); }

    QCoro::Task<std::optional<QByteArray>> thumbnail(QString video, VideoThumbnailRequest request) override
    {
        // The future is a named local: a temporary holding the arguments inside the awaited
        // expression is destroyed after the frame with the compiler used here.
        QFuture<Outcome> grabbed = QtConcurrent::run(&pool_, &MpvVideoThumbnails::grab, video, request);
        const Outcome outcome = co_await grabbed;
        if (!outcome.failure.isEmpty())
            throw std::runtime_error(outcome.failure.toStdString());
        co_return outcome.still;
    }

private:
    // A worker's failure comes back as text and is thrown again on the asking thread.
    struct Outcome {
        QByteArray still;
        QString failure;
    };

    static Outcome grab(const QString& video, const VideoThumbnailRequest& request)
    {
        try {
            return {grabVideoStill(video, request), {}};
        } catch (const std::exception& error) {
            return {{}, QString::fromUtf8(error.what())};
        }
    }

    QThreadPool pool_;
};

VideoThumbnailService*& installed()
{
    static VideoThumbnailService* service = nullptr;
    return service;
}

} // namespace

VideoThumbnailService& VideoThumbnailService::instance()
{
    static MpvVideoThumbnails ours;
    return installed() ? *installed() : ours;
}

void VideoThumbnailService::setInstanceForTesting(VideoThumbnailService* service)
{
    installed() = service;
}

} // namespace tessary
