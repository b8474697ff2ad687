#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessary {

// A presigned GET or PUT URL for an object of the profile's bucket. GET URLs are signed for
// expirySeconds; PUT URLs always for 3600 s (expirySeconds is only checked against 604800). With an
// encryption key the PUT URL signs x-amz-meta-tessary with headerValue (the caller's app version;
// std::invalid_argument when absent): the request must send that header with exactly that value,
// which the uploader takes from its options (ObjectUploadOptions::metadataHeaderValue).
QByteArray presignObjectUrl(const QString& objectKey, std::optional<QString> headerValue, bool isPut,
                            const std::optional<SharedSecret>& encryptionKey, const StorageProfile& profile,
                            qint64 expirySeconds = 604800);

} // namespace tessary
