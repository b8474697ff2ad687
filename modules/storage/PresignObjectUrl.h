#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessary {

// A presigned GET or PUT URL for an object of a profile's bucket (default: the active profile).
// GET URLs are signed for expirySeconds; PUT URLs always for 3600 s (expirySeconds is only checked
// against 604800). With an encryption key the PUT URL signs x-amz-meta-tessary (headerValue, or the
// app version) and carries it as an extra first query parameter, outside the signature.
QByteArray presignObjectUrl(const QString& objectKey, std::optional<QString> headerValue = std::nullopt,
                            bool isPut = false, std::optional<QString> encryptionKey = std::nullopt,
                            std::optional<StorageProfile> profile = std::nullopt,
                            qint64 expirySeconds = 604800);

} // namespace tessary
