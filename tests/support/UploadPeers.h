#pragma once

#include "storage/StorageProfile.h"
#include "support/TestPeers.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessary::test::upload {

// A profile for the S3 test server (or a proxy in front of it, on `port`): plain HTTP, the test
// credentials, region us-east-1. With a password the content is encrypted as rclone's crypt
// remote with that password does it (the master key is the password's bytes).
StorageProfile uploadProfile(const S3Peer& peer, quint16 port, const QString& bucket,
                             const std::optional<QString>& password = std::nullopt);

// Bytes that differ in every 64 KiB (so no two parts of a file look alike), from a seed.
QByteArray patternBytes(qint64 size, quint32 seed);
// A file of patternBytes written piece by piece (never whole in memory).
void writePatternFile(const QString& path, qint64 size, quint32 seed);
// True when both files hold the same bytes (compared piece by piece).
bool sameFileContents(const QString& a, const QString& b);

// `aws s3 cp` of an object into a local file, and `aws s3api head-object` (its JSON text).
void awsDownload(const S3Peer& peer, const QString& bucket, const QString& key, const QString& localPath);
QByteArray awsHeadObject(const S3Peer& peer, const QString& bucket, const QString& key);
// The environment for /usr/bin/aws against the S3 test server (credentials, region, no CA bundle).
QProcessEnvironment awsEnvironment(const S3Peer& peer);

} // namespace tessary::test::upload
