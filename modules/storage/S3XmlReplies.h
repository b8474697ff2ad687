#pragma once

#include "storage/S3XmlDocument.h"
#include "storage/S3XmlModels.h"

#include <QByteArray>
#include <QList>

namespace tessary {

// Readers of S3 reply bodies. Each takes the raw body, decodes it as UTF-8 and reads its model;
// a body that is not well-formed, lacks a required element or holds an unparsable date or
// integer, or is an S3 error document, throws S3XmlError and yields nothing of the page.
ListObjectsV2Page parseListObjectsV2Page(const QByteArray& body);
ListObjectVersionsPage parseListObjectVersionsPage(const QByteArray& body);
QList<Bucket> parseBuckets(const QByteArray& body);
ListPartsPage parseListPartsPage(const QByteArray& body);
ListMultipartUploadsPage parseListMultipartUploadsPage(const QByteArray& body);
CopyObjectResult parseCopyObjectResult(const QByteArray& body);
// The "Error" entries of a DeleteObjects reply; an empty body holds none. A reply whose root is
// itself an S3 error gives one entry without a key: the whole request was refused.
QList<DeleteObjectError> parseDeleteObjectErrors(const QByteArray& body);

} // namespace tessary
