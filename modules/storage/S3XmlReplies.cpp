#include "storage/S3XmlReplies.h"

#include "storage/S3XmlDocument.h"

#include <limits>

namespace tessary {

namespace {

// IsTruncated of the object and version listings: any letter case of "true".
bool lowerCaseTrue(const QString& value)
{
    return value.toLower() == QLatin1String("true");
}

// IsLatest, and IsTruncated of the part and upload listings.
bool upperCaseTrue(const QString& value)
{
    return value.toUpper() == QLatin1String("TRUE");
}

int requiredInt(const S3XmlElement& element, const QString& childName)
{
    const qint64 value = element.requiredInteger(childName);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw S3XmlError(QStringLiteral("Element %1 in %2 is out of range").arg(childName, element.name));
    return static_cast<int>(value);
}

std::optional<ObjectOwner> readOwner(const S3XmlElement& element)
{
    const S3XmlElement* owner = element.child(QStringLiteral("Owner"));
    if (!owner)
        return std::nullopt;
    return ObjectOwner{owner->optionalText(QStringLiteral("DisplayName")), owner->optionalText(QStringLiteral("ID"))};
}

Object readObject(const S3XmlElement& element)
{
    Object object;
    object.eTag = element.optionalText(QStringLiteral("ETag"));
    object.key = element.optionalText(QStringLiteral("Key"));
    object.lastModified = element.requiredDate(QStringLiteral("LastModified"));
    object.owner = readOwner(element);
    object.size = element.requiredInteger(QStringLiteral("Size"));
    object.storageClass = element.optionalText(QStringLiteral("StorageClass"));
    return object;
}

QList<CommonPrefix> readCommonPrefixes(const S3XmlElement& root)
{
    QList<CommonPrefix> prefixes;
    for (const S3XmlElement* element : root.descendantsNamed(QStringLiteral("CommonPrefixes")))
        prefixes.append(CommonPrefix{element->optionalText(QStringLiteral("Prefix"))});
    return prefixes;
}

ObjectVersion readVersion(const S3XmlElement& element)
{
    ObjectVersion version;
    version.eTag = element.requiredText(QStringLiteral("ETag"));
    version.isLatest = upperCaseTrue(element.requiredText(QStringLiteral("IsLatest")));
    version.key = element.requiredText(QStringLiteral("Key"));
    version.lastModified = element.requiredDate(QStringLiteral("LastModified"));
    version.owner = readOwner(element);
    version.size = element.requiredInteger(QStringLiteral("Size"));
    version.storageClass = element.requiredText(QStringLiteral("StorageClass"));
    version.versionId = element.requiredText(QStringLiteral("VersionId"));
    return version;
}

DeleteMarkerEntry readDeleteMarker(const S3XmlElement& element)
{
    DeleteMarkerEntry marker;
    marker.isLatest = upperCaseTrue(element.requiredText(QStringLiteral("IsLatest")));
    marker.key = element.requiredText(QStringLiteral("Key"));
    marker.lastModified = element.requiredDate(QStringLiteral("LastModified"));
    marker.owner = readOwner(element);
    marker.versionId = element.requiredText(QStringLiteral("VersionId"));
    return marker;
}

// The root of a reply body. Some servers answer 200 with an S3 error document in place of the
// result; that is reported as what it is, not as a missing element.
S3XmlElement replyRoot(const QByteArray& body)
{
    S3XmlElement root = parseS3Xml(body);
    if (root.name == QLatin1String("Error"))
        throw S3XmlError(QStringLiteral("S3 replied with an error: %1: %2")
                             .arg(root.optionalText(QStringLiteral("Code")).value_or(QStringLiteral("unknown")),
                                  root.optionalText(QStringLiteral("Message")).value_or(QString())));
    return root;
}

} // namespace

ListObjectsV2Page parseListObjectsV2Page(const QByteArray& body)
{
    const S3XmlElement root = replyRoot(body);
    ListObjectsV2Page page;
    page.isTruncated = lowerCaseTrue(root.requiredText(QStringLiteral("IsTruncated")));
    page.nextContinuationToken = root.optionalText(QStringLiteral("NextContinuationToken"));
    for (const S3XmlElement* element : root.descendantsNamed(QStringLiteral("Contents")))
        page.contents.append(readObject(*element));
    page.commonPrefixes = readCommonPrefixes(root);
    return page;
}

ListObjectVersionsPage parseListObjectVersionsPage(const QByteArray& body)
{
    const S3XmlElement root = replyRoot(body);
    ListObjectVersionsPage page;
    page.isTruncated = lowerCaseTrue(root.requiredText(QStringLiteral("IsTruncated")));
    page.nextKeyMarker = root.optionalText(QStringLiteral("NextKeyMarker"));
    page.nextVersionIdMarker = root.optionalText(QStringLiteral("NextVersionIdMarker"));
    for (const S3XmlElement* element : root.descendantsNamed(QStringLiteral("Version")))
        page.versions.append(readVersion(*element));
    for (const S3XmlElement* element : root.descendantsNamed(QStringLiteral("DeleteMarker")))
        page.deleteMarkers.append(readDeleteMarker(*element));
    page.prefixes = readCommonPrefixes(root);
    return page;
}

QList<Bucket> parseBuckets(const QByteArray& body)
{
    const S3XmlElement root = replyRoot(body);
    const S3XmlElement* buckets = root.name == QLatin1String("Buckets")
        ? &root
        : root.firstDescendant(QStringLiteral("Buckets"));
    if (!buckets)
        throw S3XmlError(QStringLiteral("Missing element Buckets in %1").arg(root.name));
    QList<Bucket> result;
    for (const S3XmlElement& element : buckets->children)
        result.append(Bucket{element.requiredDate(QStringLiteral("CreationDate")),
                             element.requiredText(QStringLiteral("Name"))});
    return result;
}

ListPartsPage parseListPartsPage(const QByteArray& body)
{
    const S3XmlElement root = replyRoot(body);
    ListPartsPage page;
    page.isTruncated = upperCaseTrue(root.optionalText(QStringLiteral("IsTruncated")).value_or(QString()));
    page.nextPartNumberMarker = requiredInt(root, QStringLiteral("NextPartNumberMarker"));
    for (const S3XmlElement* element : root.childrenNamed(QStringLiteral("Part"))) {
        UploadedPart part;
        const std::optional<QString> eTag = element->optionalText(QStringLiteral("ETag"));
        if (eTag)
            part.eTag = unquoteEtag(*eTag);
        part.partNumber = requiredInt(*element, QStringLiteral("PartNumber"));
        part.size = element->requiredInteger(QStringLiteral("Size"));
        element->requiredDate(QStringLiteral("LastModified"));
        page.parts.append(part);
    }
    return page;
}

ListMultipartUploadsPage parseListMultipartUploadsPage(const QByteArray& body)
{
    const S3XmlElement root = replyRoot(body);
    ListMultipartUploadsPage page;
    page.isTruncated = upperCaseTrue(root.optionalText(QStringLiteral("IsTruncated")).value_or(QString()));
    page.nextKeyMarker = root.optionalText(QStringLiteral("NextKeyMarker"));
    page.nextUploadIdMarker = root.optionalText(QStringLiteral("NextUploadIdMarker"));
    for (const S3XmlElement* element : root.childrenNamed(QStringLiteral("Upload"))) {
        IncompleteUpload upload;
        upload.initiated = element->requiredDate(QStringLiteral("Initiated"));
        upload.key = element->optionalText(QStringLiteral("Key"));
        upload.uploadId = element->optionalText(QStringLiteral("UploadId"));
        page.uploads.append(upload);
    }
    return page;
}

CopyObjectResult parseCopyObjectResult(const QByteArray& body)
{
    const S3XmlElement root = replyRoot(body);
    const QString eTag = root.requiredText(QStringLiteral("ETag"));
    root.requiredDate(QStringLiteral("LastModified"));
    return CopyObjectResult{unquoteEtag(eTag), std::nullopt};
}

QList<DeleteObjectError> parseDeleteObjectErrors(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return {};
    const S3XmlElement root = parseS3Xml(body);
    if (root.name == QLatin1String("Error")) // the whole request was refused
        return {DeleteObjectError{std::nullopt, std::nullopt, root.optionalText(QStringLiteral("Code")),
                                  root.optionalText(QStringLiteral("Message"))}};
    QList<DeleteObjectError> errors;
    for (const S3XmlElement* element : root.childrenNamed(QStringLiteral("Error"))) {
        errors.append(DeleteObjectError{element->optionalText(QStringLiteral("Key")),
                                        element->optionalText(QStringLiteral("VersionId")),
                                        element->optionalText(QStringLiteral("Code")),
                                        element->optionalText(QStringLiteral("Message"))});
    }
    return errors;
}

} // namespace tessary
