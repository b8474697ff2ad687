#pragma once

#include "storage/S3Client.h"
#include "storage/StorageProfile.h"

#include <optional>

namespace tessary {

// A client for a profile: endpoint = host, port, useSSL (all three required), accessKey = keyId,
// secretKey = applicationKey, region.
S3Client createS3Client(const StorageProfile& profile, std::optional<QString> proxyPrefix = std::nullopt,
                        bool sendPartMd5 = false);

} // namespace tessary
