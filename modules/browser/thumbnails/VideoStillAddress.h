#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The address the video thumbnail service reads a remote video at. With an encryption key the
// object's first bytes tell: one in rclone's format is read through a decrypting streaming proxy
// of the thumbnails' own (on a free port, so the player's proxy is never restarted under a
// playing video), serving the profile asked with last; any other object is read at `url` itself.
// A failing header read or proxy start throws.
QCoro::Task<QString> videoStillAddress(StorageProfile profile, QByteArray url);

} // namespace tessary
