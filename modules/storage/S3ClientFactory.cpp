/*
 * Turns a storage profile into an S3Client by copying its connection fields into settings, whose
 * values the client's constructor then checks.
 */
#include "storage/S3ClientFactory.h"

namespace tessary {

S3Client createS3Client(const StorageProfile& profile, std::optional<QString> proxyPrefix, bool sendPartMd5)
{
    // These three are optional in the profile and dereferenced below, so a missing one must stop
    // here.
    if (!profile.host || !profile.port || !profile.useSSL)
        throw StorageProfileError("The profile lacks its host, port or SSL setting");
    S3ClientSettings settings;
    settings.endpoint = *profile.host;
    settings.port = *profile.port;
    settings.useSSL = *profile.useSSL;
    settings.accessKey = profile.keyId;
    settings.secretKey = profile.applicationKey;
    settings.region = profile.region;
    settings.proxyPrefix = std::move(proxyPrefix);
    settings.sendPartMd5 = sendPartMd5;
    return S3Client(std::move(settings));
}

} // namespace tessary
