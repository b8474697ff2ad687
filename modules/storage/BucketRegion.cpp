/*
 * Maps regions to S3 hosts and finds out which region a bucket lives in. The lookup tries the
 * cheap answers first and sends a request only when neither the client's setting nor its cache has
 * one. The XML reply is then reduced to one region name, which is cached for later calls.
 */
#include "storage/BucketRegion.h"

#include <QHash>
#include <QXmlStreamReader>

namespace tessary {

// An exact, case-sensitive match of the two hosts: a regional host such as
// "s3-eu-west-1.amazonaws.com" gives false.
bool isAmazonEndpoint(const QString& host)
{
    return host == QLatin1String(awsGlobalEndpoint) || host == QLatin1String(awsChinaEndpoint);
}

QString regionEndpoint(const QString& region)
{
    // The hosts mix "s3-" and "s3." forms, so they are listed one by one and cannot be composed
    // from the region name. The table is built once, on first use.
    static const QHash<QString, QString> endpoints = {
        {QStringLiteral("us-east-1"), QString::fromLatin1(awsGlobalEndpoint)},
        {QStringLiteral("us-east-2"), QStringLiteral("s3-us-east-2.amazonaws.com")},
        {QStringLiteral("us-west-1"), QStringLiteral("s3-us-west-1.amazonaws.com")},
        {QStringLiteral("us-west-2"), QStringLiteral("s3-us-west-2.amazonaws.com")},
        {QStringLiteral("ca-central-1"), QStringLiteral("s3.ca-central-1.amazonaws.com")},
        {QStringLiteral("eu-west-1"), QStringLiteral("s3-eu-west-1.amazonaws.com")},
        {QStringLiteral("eu-west-2"), QStringLiteral("s3-eu-west-2.amazonaws.com")},
        {QStringLiteral("sa-east-1"), QStringLiteral("s3-sa-east-1.amazonaws.com")},
        {QStringLiteral("eu-central-1"), QStringLiteral("s3-eu-central-1.amazonaws.com")},
        {QStringLiteral("ap-south-1"), QStringLiteral("s3-ap-south-1.amazonaws.com")},
        {QStringLiteral("ap-southeast-1"), QStringLiteral("s3-ap-southeast-1.amazonaws.com")},
        {QStringLiteral("ap-southeast-2"), QStringLiteral("s3-ap-southeast-2.amazonaws.com")},
        {QStringLiteral("ap-northeast-1"), QStringLiteral("s3-ap-northeast-1.amazonaws.com")},
        {QStringLiteral("cn-north-1"), QString::fromLatin1(awsChinaEndpoint)},
    };
    return endpoints.value(region, QString::fromLatin1(awsGlobalEndpoint));
}

namespace {

// The text of the first LocationConstraint element of a GetBucketLocation reply.
QString readLocationConstraint(const QByteArray& body)
{
    // Reading stops at the first matching element; what follows it is not parsed.
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Refused before any entity it declares could be expanded into the region text.
        if (token == QXmlStreamReader::DTD)
            throw SorviError(QStringLiteral("Bucket location reply carries a document type declaration"));
        // name() is the local name, so the element matches whatever its namespace.
        if (token == QXmlStreamReader::StartElement && reader.name() == u"LocationConstraint")
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // atEnd() is also true after a parse error, so the loop ends the same way for broken XML and
    // for a missing element; this tells them apart.
    if (reader.hasError())
        throw SorviError("Bucket location reply is not well-formed XML: " + reader.errorString());
    throw SorviError(QStringLiteral("Bucket location reply has no LocationConstraint"));
}

} // namespace

// Both arguments are taken by value because the coroutine still uses them after it has been
// suspended on the request.
QCoro::Task<QString> getBucketRegion(S3Client client, QString bucket)
{
    // Checked first, so a bad name is refused even when the region is configured and no request
    // would be sent.
    validateBucketName(bucket);
    if (client.region())
        co_return *client.region();
    if (const auto cached = client.bucketRegionCache().constFind(bucket); cached != client.bucketRegionCache().cend())
        co_return *cached;

    S3RequestOptions options;
    options.bucket = bucket;
    options.region = QStringLiteral("us-east-1");
    options.queries = {{QStringLiteral("location"), std::nullopt}};
    const S3Response response = co_await client.sendRequest(std::move(options));
    checkResponse(response);
    QString region = readLocationConstraint(response.bodyBytes);
    // Replaced before the insert, so an empty region is neither cached nor returned.
    if (region.isEmpty())
        region = QStringLiteral("us-east-1");
    // Reached only after a reply that passed the check and was parsed, so a failed lookup is tried
    // again on the next call. Overlapping calls for one bucket may each send a request.
    client.bucketRegionCache().insert(bucket, region);
    co_return region;
}

} // namespace tessary
