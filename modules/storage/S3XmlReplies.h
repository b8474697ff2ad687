#pragma once

#include "storage/S3XmlModels.h"
#include "storage/SorviError.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace tessary {

// Readers of S3 reply bodies. Each takes the raw body, reads it as UTF-8 XML straight into its
// model (S3XmlReader) and yields nothing of a body that is not well-formed, lacks a required
// element, holds an unparsable date or integer, or is an S3 error document: those throw
// S3XmlError. A listing requested with encoding-type=url comes back with its keys, prefixes and
// key markers percent-encoded when the reply says so (EncodingType "url"); the readers decode
// them, and a value that does not decode to UTF-8 fails the page.
ListObjectsV2Page parseListObjectsV2Page(const QByteArray& body);
ListObjectVersionsPage parseListObjectVersionsPage(const QByteArray& body);
QList<Bucket> parseBuckets(const QByteArray& body);
ListPartsPage parseListPartsPage(const QByteArray& body);
ListMultipartUploadsPage parseListMultipartUploadsPage(const QByteArray& body);
CopyObjectResult parseCopyObjectResult(const QByteArray& body);
// The "Error" entries of a DeleteObjects reply; an empty body holds none. A reply whose root is
// itself an S3 error gives one entry without a key: the whole request was refused.
QList<DeleteObjectError> parseDeleteObjectErrors(const QByteArray& body);
// The UploadId of an InitiateMultipartUpload reply.
QString parseUploadId(const QByteArray& body);
// A CompleteMultipartUpload reply: the new object's ETag (unquoted), or the Error S3 may send with
// status 200 when the completion failed after all.
struct CompleteMultipartUploadReply {
    QString eTag;
    std::optional<Error> error;
};
CompleteMultipartUploadReply parseCompleteMultipartUpload(const QByteArray& body);
// The error document S3 sends with a failed request: the fields among the root's children, whatever
// the root's name. Throws SorviError when the body is not well-formed UTF-8 XML.
Error parseErrorDocument(const QByteArray& body);
// The Status of a GetBucketVersioning reply ("Enabled" or "Suspended"); none for a bucket whose
// versioning was never switched on (an empty configuration, or an empty body).
std::optional<QString> parseBucketVersioningStatus(const QByteArray& body);

} // namespace tessary
