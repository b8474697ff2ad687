#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessary {

// The owner (or initiator) of an object or upload; the app reads neither field.
struct ObjectOwner {
    std::optional<QString> displayName;
    std::optional<QString> id;
    QString toString() const;
};

// One "Contents" entry of a ListObjectsV2 reply. The ETag keeps its double quotes.
struct Object {
    std::optional<QString> eTag;
    std::optional<QString> key;
    QDateTime lastModified;
    std::optional<ObjectOwner> owner;
    qint64 size = 0;
    std::optional<QString> storageClass;
    QString toString() const;
};

struct CommonPrefix {
    std::optional<QString> prefix;
};

// One "Version" entry of a ListObjectVersions reply.
struct ObjectVersion {
    QString eTag;
    bool isLatest = false;
    QString key;
    QDateTime lastModified;
    std::optional<ObjectOwner> owner;
    qint64 size = 0;
    QString storageClass;
    QString versionId;
    QString toString() const;
};

// One "DeleteMarker" entry of a ListObjectVersions reply.
struct DeleteMarkerEntry {
    bool isLatest = false;
    QString key;
    QDateTime lastModified;
    std::optional<ObjectOwner> owner;
    QString versionId;
    QString toString() const;
};

struct Bucket {
    QDateTime creationDate;
    QString name;
    QString toString() const;
};

struct ListObjectsV2Page {
    bool isTruncated = false;
    std::optional<QString> nextContinuationToken;
    QList<Object> contents;
    QList<CommonPrefix> commonPrefixes;
};

// What the object stream yields for one page.
struct ListObjectsResult {
    QList<Object> objects;
    QStringList prefixes;
    QString toString() const;
};

struct ListObjectVersionsPage {
    bool isTruncated = false;
    std::optional<QString> nextKeyMarker;
    std::optional<QString> nextVersionIdMarker;
    QList<ObjectVersion> versions;
    QList<DeleteMarkerEntry> deleteMarkers;
    QList<CommonPrefix> prefixes;
};

// What the versions stream yields for one page.
struct ListObjectVersionsResult {
    QList<ObjectVersion> versions;
    QList<DeleteMarkerEntry> deleteMarkers;
    QString toString() const;
};

// One part of an unfinished multipart upload; the ETag is unquoted.
struct UploadedPart {
    std::optional<QString> eTag;
    int partNumber = 0;
    qint64 size = 0;
};

struct ListPartsPage {
    bool isTruncated = false;
    int nextPartNumberMarker = 0;
    QList<UploadedPart> parts;
};

struct IncompleteUpload {
    QDateTime initiated;
    std::optional<QString> key;
    std::optional<QString> uploadId;
};

struct ListMultipartUploadsPage {
    bool isTruncated = false;
    std::optional<QString> nextKeyMarker;
    std::optional<QString> nextUploadIdMarker;
    QList<IncompleteUpload> uploads;
};

// A finished part as the CompleteMultipartUpload body lists it.
struct CompletedPart {
    QString eTag;
    int partNumber = 0;
    bool operator==(const CompletedPart&) const = default;
    // <Part><ETag>...</ETag><PartNumber>n</PartNumber></Part>, text XML-escaped.
    QString toXml() const;
};
size_t qHash(const CompletedPart& part, size_t seed = 0) noexcept;

struct CopyObjectResult {
    QString eTag; // unquoted
    std::optional<QString> versionId; // the new version's id (x-amz-version-id); none when unversioned
};

struct DeleteObjectEntry {
    QString key;
    std::optional<QString> versionId;
};

// The body of one DeleteObjects request.
struct DeleteObjectsRequest {
    QList<DeleteObjectEntry> entries;
    std::optional<bool> quiet;
    // No declaration, namespace or whitespace; "Quiet" only when quiet is given.
    QByteArray toXml() const;
};

// One refused key of a DeleteObjects reply.
struct DeleteObjectError {
    std::optional<QString> key;
    std::optional<QString> versionId;
    std::optional<QString> code;
    std::optional<QString> message;
};

// Removes one leading and one trailing double quote.
QString unquoteEtag(const QString& text);

} // namespace tessary
