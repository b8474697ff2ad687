#pragma once

#include "storage/S3Client.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

inline constexpr char awsGlobalEndpoint[] = "s3.amazonaws.com";
inline constexpr char awsChinaEndpoint[] = "s3.cn-north-1.amazonaws.com.cn";

// True for AWS's global and China (Beijing) S3 endpoints.
bool isAmazonEndpoint(const QString& host);
// The S3 host AWS publishes for a region; unknown regions map to the global endpoint.
QString regionEndpoint(const QString& region);

// The region to sign requests for a bucket with: the client's configured region, else the
// cached answer, else GET ?location signed for us-east-1 (an empty LocationConstraint means
// us-east-1), cached in the client.
QCoro::Task<QString> getBucketRegion(S3Client client, QString bucket);

} // namespace tessary
