/*
 * Translates between feature enumerators and their report names in both directions. Both functions
 * scan one shared table from the top, so a feature's name leads back to the same feature as long
 * as no name occurs twice.
 */
#include "core/UsageFeature.h"

#include <array>
#include <utility>

namespace tessary {

namespace {

// The size must match the number of rows: too small does not compile, too large adds zeroed rows
// that pair bucketListing with a null name, which an empty string would match.
constexpr std::array<std::pair<UsageFeature, const char*>, 21> names{{
    {UsageFeature::bucketListing, "bucket_listing"},
    {UsageFeature::ctrlcSelection, "ctrlc_selection"},
    {UsageFeature::dragdrop, "dragdrop"},
    {UsageFeature::encVidStreaming, "enc_vid_streaming"},
    {UsageFeature::filemount, "filemount"},
    {UsageFeature::filepathEncryption, "filepath_encryption"},
    {UsageFeature::md5Verification, "md5_verification"},
    {UsageFeature::multipartUpload, "multipart_upload"},
    {UsageFeature::photoBackup, "photo_backup"},
    {UsageFeature::profiles, "profiles"},
    {UsageFeature::rcloneE2e, "rclone_e2e"},
    {UsageFeature::readExternalRclone, "read_external_rclone"},
    {UsageFeature::recent, "recent"},
    {UsageFeature::restoreVersion, "restore_version"},
    {UsageFeature::search, "search"},
    {UsageFeature::sharing, "sharing"},
    {UsageFeature::storageStats, "storage_stats"},
    {UsageFeature::sync, "sync"},
    {UsageFeature::versioning, "versioning"},
    {UsageFeature::vidStreaming, "vid_streaming"},
    {UsageFeature::zipping, "zipping"},
}};

} // namespace

QString usageFeatureName(UsageFeature feature)
{
    for (const auto& [known, name] : names)
        if (known == feature)
            return QString::fromLatin1(name);
    return {};
}

std::optional<UsageFeature> usageFeatureNamed(const QString& name)
{
    // The comparison is exact and case-sensitive: "sync" is found, "Sync" is not.
    for (const auto& [feature, known] : names)
        if (name == QLatin1String(known))
            return feature;
    return std::nullopt;
}

} // namespace tessary
