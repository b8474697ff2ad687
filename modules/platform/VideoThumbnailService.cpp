#include "platform/VideoThumbnailService.h"

namespace tessary {

namespace {

class NoVideoThumbnails : public VideoThumbnailService {
public:
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString, VideoThumbnailRequest) override { co_return std::nullopt; }
};

VideoThumbnailService*& installed()
{
    static VideoThumbnailService* service = nullptr;
    return service;
}

} // namespace

VideoThumbnailService& VideoThumbnailService::instance()
{
    static NoVideoThumbnails none;
    return installed() ? *installed() : none;
}

void VideoThumbnailService::setInstanceForTesting(VideoThumbnailService* service)
{
    installed() = service;
}

} // namespace tessary
