#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessary {

// A presigned GET or PUT URL for an object of the profile's bucket. GET URLs are signed for
// expirySeconds; PUT URLs always for 3600 s (expirySeconds is only checked against 604800). With an
// encryption key the PUT URL signs x-amz-meta-tessary (headerValue, which the caller sets to the
// app version; std::invalid_argument when absent) and carries it as an extra first query
// parameter, outside the signature.
QByteArray presignObjectUrl(const QString& objectKey, std::optional<QString> headerValue, bool isPut,
                            const std::optional<SharedSecret>& encryptionKey, const StorageProfile& profile,
                            qint64 expirySeconds = 604800);

} // namespace tessary
