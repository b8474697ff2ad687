#pragma once

#include "storage/StorageProfile.h"

#include <QString>

namespace tessary::test {

// A profile of `bucket` on a host that is never reached, for tests that only store, switch or
// identify profiles: its key id is "key-" + bucket, so each bucket's profile has its own ids.
inline StorageProfile placeholderProfile(const QString& bucket)
{
    StorageProfile profile;
    profile.bucketName = bucket;
    profile.keyId = QStringLiteral("key-") + bucket;
    profile.applicationKey = QStringLiteral("secret");
    profile.endpoint = QStringLiteral("s3.example.test");
    profile.host = QStringLiteral("s3.example.test");
    profile.port = 443;
    profile.useSSL = true;
    return profile;
}

} // namespace tessary::test
