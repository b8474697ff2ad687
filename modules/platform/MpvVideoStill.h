#pragma once

#include "platform/VideoThumbnailService.h"

#include <QByteArray>
#include <QString>

namespace tessary {

// A still of the video (a local path or an address libmpv reads) at the request's time, scaled
// down to the request's width when wider (the height keeping the aspect ratio), encoded in the
// request's format at its quality. libmpv decodes the frame and hands it over as a lossless
// picture; Qt scales and encodes it. Blocks until done: call it off the UI thread. Throws
// std::runtime_error with libmpv's reason when the video cannot be read, and when it holds no
// picture at that time.
QByteArray grabVideoStill(const QString& video, const VideoThumbnailRequest& request);

} // namespace tessary
