#pragma once

#include <QString>
#include <optional>

namespace tessary {

// The features whose first use the usage report tells. "profiles", "search" and "versioning" are
// known to the enrolment endpoint but reported from nowhere yet.
enum class UsageFeature {
    bucketListing,
    ctrlcSelection,
    dragdrop,
    encVidStreaming,
    filemount,
    filepathEncryption,
    md5Verification,
    multipartUpload,
    photoBackup,
    profiles,
    rcloneE2e,
    readExternalRclone,
    recent,
    restoreVersion,
    search,
    sharing,
    storageStats,
    sync,
    versioning,
    vidStreaming,
    zipping,
};

// The name the report sends as "featureName" ("bucket_listing", "md5_verification", ...).
QString usageFeatureName(UsageFeature feature);
// The feature of that exact name, or none for a name the endpoint does not know.
std::optional<UsageFeature> usageFeatureNamed(const QString& name);

} // namespace tessary
