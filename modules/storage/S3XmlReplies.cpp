/*
 * Turns raw S3 reply bodies into typed results in one forward pass. A parser reads the root's
 * name, then walks its children once: entry elements are appended to the page as they are met,
 * while the root's plain fields collect in an S3XmlRecord that is interpreted after the walk.
 * finish() checks the rest of the body before a parsed result is returned, so a broken tail yields
 * no partial page. Most parsers throw on an S3 error document; those for deletes, multipart
 * completion and error replies return its fields instead.
 */
#include "storage/S3XmlReplies.h"

#include "storage/S3XmlReader.h"

#include <QStringDecoder>
#include <limits>

namespace tessary {

namespace {

using Fields = QList<QLatin1String>;

// Owner is not listed here or in the next two lists because its data sits in child elements, while
// a listed field yields just its own text. readEntry picks it up through the callback for other
// children.
const Fields objectFields = {QLatin1String("ETag"), QLatin1String("Key"), QLatin1String("LastModified"),
                             QLatin1String("Size"), QLatin1String("StorageClass")};
const Fields versionFields = {QLatin1String("ETag"),         QLatin1String("IsLatest"), QLatin1String("Key"),
                              QLatin1String("LastModified"), QLatin1String("Size"),     QLatin1String("StorageClass"),
                              QLatin1String("VersionId")};
const Fields deleteMarkerFields = {QLatin1String("IsLatest"), QLatin1String("Key"), QLatin1String("LastModified"),
                                   QLatin1String("VersionId")};
const Fields ownerFields = {QLatin1String("DisplayName"), QLatin1String("ID")};
// Shared by readError and resultRoot. Both read these as optional, so an error document may hold
// any subset of them.
const Fields errorFields = {QLatin1String("Code"),     QLatin1String("Key"),      QLatin1String("Message"),
                            QLatin1String("VersionId"), QLatin1String("Resource"), QLatin1String("RequestId")};
const QLatin1String encodingType("EncodingType");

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

// Narrows a required integer to int. The range is checked on the 64-bit value, before the cast
// could change it: with a 32-bit int, 2147483647 passes and 2147483648 throws.
int requiredInt(const S3XmlRecord& record, QLatin1String field)
{
    const qint64 value = record.requiredInteger(field);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw S3XmlError(QStringLiteral("Element %1 in %2 is out of range").arg(field, record.name()));
    return static_cast<int>(value);
}

// Each entry child of a root (by its name) read into the page as it comes.
struct EntryReader {
    QLatin1String name;
    // Has to read the child to its end, because readWithEntries reports the child as read once
    // this returns.
    std::function<void(S3XmlReader&)> read;
};

// The root of a result. Some servers answer 200 with an S3 error document in place of the result;
// that is reported as what it is, not as a missing element.
QString resultRoot(S3XmlReader& xml)
{
    const QString root = xml.readRoot();
    if (root == QLatin1String("Error")) {
        const S3XmlRecord error = S3XmlRecord::read(xml, root, errorFields);
        // Both values go into a single arg call, so a "%2" inside the code sent by the server is
        // not taken for a placeholder. A missing Code shows as "unknown" and a missing Message as
        // nothing.
        throw S3XmlError(QStringLiteral("S3 replied with an error: %1: %2")
                             .arg(error.optionalText(QLatin1String("Code")).value_or(QStringLiteral("unknown")),
                                  error.optionalText(QLatin1String("Message")).value_or(QString())));
    }
    return root;
}

// Reads the fields of the element being read, handing its entries to their readers.
S3XmlRecord readWithEntries(S3XmlReader& xml, const QString& name, const Fields& fields, const QList<EntryReader>& entries)
{
    // The callback sees only children that are not in `fields`. The first entry with the same name
    // takes the child; returning false for the others lets the record reader pass over them.
    // Capturing `entries` by reference is enough, as the callback runs only while read is working.
    return S3XmlRecord::read(xml, name, fields, [&entries](const QString& child, S3XmlReader& reader) {
        for (const EntryReader& entry : entries) {
            if (child == entry.name) {
                entry.read(reader);
                return true;
            }
        }
        return false;
    });
}

// A whole result body: the root's fields, its entries handed to their readers.
S3XmlRecord readResult(S3XmlReader& xml, const Fields& fields, const QList<EntryReader>& entries = {})
{
    const QString root = resultRoot(xml);
    S3XmlRecord record = readWithEntries(xml, root, fields, entries);
    // Comes after the root has been read and before the record is handed out, so callers never
    // interpret fields of a body that turns out to be malformed further on.
    xml.finish();
    return record;
}

// The result always holds a value, even for an Owner without children. readEntry relies on that:
// it uses the presence of an owner as the sign that the first one has been taken.
std::optional<ObjectOwner> readOwner(S3XmlReader& xml)
{
    const S3XmlRecord owner = S3XmlRecord::read(xml, QStringLiteral("Owner"), ownerFields);
    return ObjectOwner{owner.optionalText(QLatin1String("DisplayName")), owner.optionalText(QLatin1String("ID"))};
}

// The fields of an entry, and its first Owner.
S3XmlRecord readEntry(S3XmlReader& xml, const QString& name, const Fields& fields, std::optional<ObjectOwner>& owner)
{
    return S3XmlRecord::read(xml, name, fields, [&owner](const QString& child, S3XmlReader& reader) {
        // `owner` is both the output and the flag for "already seen", so it must be empty when
        // readEntry is called. A second Owner is passed over and does not overwrite the first.
        if (child != QLatin1String("Owner") || owner)
            return false;
        owner = readOwner(reader);
        return true;
    });
}

// Only LastModified and Size are required; a missing or unparsable one throws and so fails the
// whole page, not just this entry. The key is stored as sent and may still be URL-encoded.
Object readObject(S3XmlReader& xml)
{
    Object object;
    const S3XmlRecord record = readEntry(xml, QStringLiteral("Contents"), objectFields, object.owner);
    object.eTag = record.optionalText(QLatin1String("ETag"));
    object.key = record.optionalText(QLatin1String("Key"));
    object.lastModified = record.requiredDate(QLatin1String("LastModified"));
    object.size = record.requiredInteger(QLatin1String("Size"));
    object.storageClass = record.optionalText(QLatin1String("StorageClass"));
    return object;
}

CommonPrefix readCommonPrefix(S3XmlReader& xml)
{
    return CommonPrefix{
        S3XmlRecord::read(xml, QStringLiteral("CommonPrefixes"), {QLatin1String("Prefix")}).optionalText(QLatin1String("Prefix"))};
}

// Stricter than readObject: every field except the owner must be there, so a version without an
// ETag or StorageClass fails the page.
ObjectVersion readVersion(S3XmlReader& xml)
{
    ObjectVersion version;
    const S3XmlRecord record = readEntry(xml, QStringLiteral("Version"), versionFields, version.owner);
    version.eTag = record.requiredText(QLatin1String("ETag"));
    version.isLatest = upperCaseTrue(record.requiredText(QLatin1String("IsLatest")));
    version.key = record.requiredText(QLatin1String("Key"));
    version.lastModified = record.requiredDate(QLatin1String("LastModified"));
    version.size = record.requiredInteger(QLatin1String("Size"));
    version.storageClass = record.requiredText(QLatin1String("StorageClass"));
    version.versionId = record.requiredText(QLatin1String("VersionId"));
    return version;
}

// A delete marker has no content, so no size, ETag or storage class is asked for; the fields it
// does have are all required.
DeleteMarkerEntry readDeleteMarker(S3XmlReader& xml)
{
    DeleteMarkerEntry marker;
    const S3XmlRecord record = readEntry(xml, QStringLiteral("DeleteMarker"), deleteMarkerFields, marker.owner);
    marker.isLatest = upperCaseTrue(record.requiredText(QLatin1String("IsLatest")));
    marker.key = record.requiredText(QLatin1String("Key"));
    marker.lastModified = record.requiredDate(QLatin1String("LastModified"));
    marker.versionId = record.requiredText(QLatin1String("VersionId"));
    return marker;
}

// Missing fields stay unset and do not throw, so what can fail here is the XML itself. `name` just
// labels the record and is not checked against "Error".
Error readError(S3XmlReader& xml, const QString& name)
{
    const S3XmlRecord record = S3XmlRecord::read(xml, name, errorFields);
    Error error;
    error.code = record.optionalText(QLatin1String("Code"));
    error.key = record.optionalText(QLatin1String("Key"));
    error.message = record.optionalText(QLatin1String("Message"));
    error.versionId = record.optionalText(QLatin1String("VersionId"));
    error.resource = record.optionalText(QLatin1String("Resource"));
    error.requestId = record.optionalText(QLatin1String("RequestId"));
    return error;
}

// The values a listing sent with encoding-type=url holds percent-encoded, with "+" for a space (a
// plus sign itself comes as %2B). Decoded only when the reply says it encoded them: a server that
// ignores the request sends the names as they are, and a raw "+" or "%" there is part of the name.
class UrlEncodedNames {
public:
    // A reply without EncodingType compares unequal to "url", which leaves its names untouched.
    explicit UrlEncodedNames(const S3XmlRecord& root)
        : encoded_(root.optionalText(encodingType).value_or(QString()).compare(u"url", Qt::CaseInsensitive) == 0)
    {
    }

    void decode(QString& text, QLatin1String field) const
    {
        if (!encoded_)
            return;
        // "+" must become a space before the percent sequences are decoded, or a real plus would
        // be lost: "a+b%2Bc" turns into "a b%2Bc" and then "a b+c".
        QByteArray bytes = text.toUtf8();
        bytes.replace('+', ' ');
        // Stateless makes a UTF-8 sequence cut off at the end count as an error, such as a lone
        // "%C3", where a stateful decoder would wait for more bytes. The conversion runs on
        // assignment to `text`, so hasError has to be asked after it.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArray::fromPercentEncoding(bytes));
        if (decoder.hasError())
            throw S3XmlError(QStringLiteral("Element %1 is not URL-encoded UTF-8").arg(field));
    }

    // An absent name stays absent, so callers can still tell it from an empty one.
    void decode(std::optional<QString>& text, QLatin1String field) const
    {
        if (text)
            decode(*text, field);
    }

private:
    bool encoded_;
};

} // namespace

ListObjectsV2Page parseListObjectsV2Page(const QByteArray& body)
{
    ListObjectsV2Page page;
    S3XmlReader xml(body);
    const S3XmlRecord root =
        readResult(xml, {QLatin1String("IsTruncated"), QLatin1String("NextContinuationToken"), encodingType},
                  {{QLatin1String("Contents"), [&](S3XmlReader& entry) { page.contents.append(readObject(entry)); }},
                   {QLatin1String("CommonPrefixes"),
                    [&](S3XmlReader& entry) { page.commonPrefixes.append(readCommonPrefix(entry)); }}});
    // Required here, unlike in the part and upload listings: a reply that does not say whether
    // more pages follow is refused rather than taken as the last page.
    page.isTruncated = lowerCaseTrue(root.requiredText(QLatin1String("IsTruncated")));
    // The continuation token is the server's own opaque text, never encoded.
    page.nextContinuationToken = root.optionalText(QLatin1String("NextContinuationToken"));
    // Names are decoded only now because EncodingType is a child of the root like the entries and
    // may come after them; while an entry is being read it is not yet known whether its key is
    // encoded.
    const UrlEncodedNames names(root);
    for (Object& object : page.contents)
        names.decode(object.key, QLatin1String("Key"));
    for (CommonPrefix& prefix : page.commonPrefixes)
        names.decode(prefix.prefix, QLatin1String("Prefix"));
    return page;
}

// Versions and delete markers go into separate lists, each in document order. How the two kinds
// were interleaved in the reply is not kept.
ListObjectVersionsPage parseListObjectVersionsPage(const QByteArray& body)
{
    ListObjectVersionsPage page;
    S3XmlReader xml(body);
    const S3XmlRecord root = readResult(
        xml, {QLatin1String("IsTruncated"), QLatin1String("NextKeyMarker"), QLatin1String("NextVersionIdMarker"), encodingType},
        {{QLatin1String("Version"), [&](S3XmlReader& entry) { page.versions.append(readVersion(entry)); }},
         {QLatin1String("DeleteMarker"), [&](S3XmlReader& entry) { page.deleteMarkers.append(readDeleteMarker(entry)); }},
         {QLatin1String("CommonPrefixes"), [&](S3XmlReader& entry) { page.prefixes.append(readCommonPrefix(entry)); }}});
    page.isTruncated = lowerCaseTrue(root.requiredText(QLatin1String("IsTruncated")));
    page.nextKeyMarker = root.optionalText(QLatin1String("NextKeyMarker"));
    page.nextVersionIdMarker = root.optionalText(QLatin1String("NextVersionIdMarker"));
    const UrlEncodedNames names(root);
    // The key marker is a key and is encoded like one. NextVersionIdMarker is an identifier, not a
    // name, and stays as sent.
    names.decode(page.nextKeyMarker, QLatin1String("NextKeyMarker"));
    for (ObjectVersion& version : page.versions)
        names.decode(version.key, QLatin1String("Key"));
    for (DeleteMarkerEntry& marker : page.deleteMarkers)
        names.decode(marker.key, QLatin1String("Key"));
    for (CommonPrefix& prefix : page.prefixes)
        names.decode(prefix.prefix, QLatin1String("Prefix"));
    return page;
}

QList<Bucket> parseBuckets(const QByteArray& body)
{
    QList<Bucket> result;
    // Tells an empty Buckets element, which gives an empty list, from a missing one, which throws
    // at the end.
    bool listed = false;
    // Every child of the first Buckets element is a bucket.
    const auto readBuckets = [&](S3XmlReader& xml) {
        // A later Buckets element still has to be consumed, since the entry reader's caller counts
        // it as read; skip does that without adding buckets.
        if (listed)
            return xml.skip();
        listed = true;
        while (xml.readNextChild()) {
            const S3XmlRecord bucket =
                S3XmlRecord::read(xml, xml.name(), {QLatin1String("CreationDate"), QLatin1String("Name")});
            result.append(Bucket{bucket.requiredDate(QLatin1String("CreationDate")), bucket.requiredText(QLatin1String("Name"))});
        }
    };
    S3XmlReader xml(body);
    // readResult is not used because the root may be Buckets itself. In that case its children are
    // the buckets; otherwise Buckets is looked for among the root's children.
    const QString root = resultRoot(xml);
    if (root == QLatin1String("Buckets"))
        readBuckets(xml);
    else
        readWithEntries(xml, root, {}, {{QLatin1String("Buckets"), readBuckets}});
    // Runs before the check for Buckets, so a malformed body is reported as malformed and not as
    // lacking an element.
    xml.finish();
    if (!listed)
        throw S3XmlError(QStringLiteral("Missing element Buckets in %1").arg(root));
    return result;
}

ListPartsPage parseListPartsPage(const QByteArray& body)
{
    ListPartsPage page;
    const auto readPart = [&](S3XmlReader& xml) {
        const S3XmlRecord record = S3XmlRecord::read(
            xml, QStringLiteral("Part"),
            {QLatin1String("ETag"), QLatin1String("PartNumber"), QLatin1String("Size"), QLatin1String("LastModified")});
        UploadedPart part;
        // A part without an ETag is accepted and keeps the default value of eTag, while its
        // number, size and date are required.
        if (const std::optional<QString> eTag = record.optionalText(QLatin1String("ETag")))
            part.eTag = unquoteEtag(*eTag);
        part.partNumber = requiredInt(record, QLatin1String("PartNumber"));
        part.size = record.requiredInteger(QLatin1String("Size"));
        // The date is not kept; the call is there for its check, so a part with a missing or
        // unparsable LastModified fails the page.
        record.requiredDate(QLatin1String("LastModified"));
        page.parts.append(part);
    };
    S3XmlReader xml(body);
    const S3XmlRecord root = readResult(xml, {QLatin1String("IsTruncated"), QLatin1String("NextPartNumberMarker")},
                                       {{QLatin1String("Part"), readPart}});
    // A missing IsTruncated counts as false here, meaning that no further page follows.
    page.isTruncated = upperCaseTrue(root.optionalText(QLatin1String("IsTruncated")).value_or(QString()));
    // Required even when the listing is not truncated, so a reply without the marker throws.
    page.nextPartNumberMarker = requiredInt(root, QLatin1String("NextPartNumberMarker"));
    return page;
}

ListMultipartUploadsPage parseListMultipartUploadsPage(const QByteArray& body)
{
    ListMultipartUploadsPage page;
    const auto readUpload = [&](S3XmlReader& xml) {
        const S3XmlRecord record = S3XmlRecord::read(
            xml, QStringLiteral("Upload"), {QLatin1String("Initiated"), QLatin1String("Key"), QLatin1String("UploadId")});
        IncompleteUpload upload;
        // The start date is the one required field of an upload; key and upload id may be missing
        // and then stay unset.
        upload.initiated = record.requiredDate(QLatin1String("Initiated"));
        upload.key = record.optionalText(QLatin1String("Key"));
        upload.uploadId = record.optionalText(QLatin1String("UploadId"));
        page.uploads.append(upload);
    };
    S3XmlReader xml(body);
    const S3XmlRecord root = readResult(
        xml, {QLatin1String("IsTruncated"), QLatin1String("NextKeyMarker"), QLatin1String("NextUploadIdMarker"), encodingType},
        {{QLatin1String("Upload"), readUpload}});
    page.isTruncated = upperCaseTrue(root.optionalText(QLatin1String("IsTruncated")).value_or(QString()));
    page.nextKeyMarker = root.optionalText(QLatin1String("NextKeyMarker"));
    page.nextUploadIdMarker = root.optionalText(QLatin1String("NextUploadIdMarker"));
    const UrlEncodedNames names(root);
    // Only keys are decoded: this marker and the Key of each upload. Upload ids and their marker
    // are kept exactly as the server sent them.
    names.decode(page.nextKeyMarker, QLatin1String("NextKeyMarker"));
    for (IncompleteUpload& upload : page.uploads)
        names.decode(upload.key, QLatin1String("Key"));
    return page;
}

CopyObjectResult parseCopyObjectResult(const QByteArray& body)
{
    S3XmlReader xml(body);
    // S3 can answer a copy with status 200 and an error document; readResult throws on that root
    // before any field is asked for.
    const S3XmlRecord root = readResult(xml, {QLatin1String("ETag"), QLatin1String("LastModified")});
    const QString eTag = root.requiredText(QLatin1String("ETag"));
    // Checked but not returned: a copy reply without a valid date is refused.
    root.requiredDate(QLatin1String("LastModified"));
    return CopyObjectResult{unquoteEtag(eTag), std::nullopt};
}

QList<DeleteObjectError> parseDeleteObjectErrors(const QByteArray& body)
{
    // A body of nothing but whitespace counts as empty too. This has to be tested before the XML
    // reader sees it, as a document without a root is not well-formed.
    if (body.trimmed().isEmpty())
        return {};
    const auto toEntry = [](const Error& error) {
        return DeleteObjectError{error.key, error.versionId, error.code, error.message};
    };
    S3XmlReader xml(body);
    // Uses readRoot and not resultRoot, which would throw on an Error root that has to become an
    // entry here.
    const QString root = xml.readRoot();
    if (root == QLatin1String("Error")) { // the whole request was refused
        const Error refused = readError(xml, root);
        xml.finish();
        return {DeleteObjectError{std::nullopt, std::nullopt, refused.code, refused.message}};
    }
    QList<DeleteObjectError> errors;
    S3XmlRecord::read(xml, root, {}, [&](const QString& name, S3XmlReader& entry) {
        // Other children, such as the Deleted entries of a successful removal, are passed over
        // unread.
        if (name != QLatin1String("Error"))
            return false;
        errors.append(toEntry(readError(entry, name)));
        return true;
    });
    xml.finish();
    return errors;
}

QString parseUploadId(const QByteArray& body)
{
    S3XmlReader xml(body);
    // The whole body is read and checked before the UploadId is asked for; a missing one throws.
    return readResult(xml, {QLatin1String("UploadId")}).requiredText(QLatin1String("UploadId"));
}

CompleteMultipartUploadReply parseCompleteMultipartUpload(const QByteArray& body)
{
    CompleteMultipartUploadReply reply;
    S3XmlReader xml(body);
    const QString root = xml.readRoot();
    if (root == QLatin1String("Error")) {
        // The failure is returned, not thrown, and eTag stays empty; callers must look at `error`
        // before they use eTag.
        reply.error = readError(xml, root);
        xml.finish();
        return reply;
    }
    const S3XmlRecord result = S3XmlRecord::read(xml, root, {QLatin1String("ETag")}, [&](const QString& name, S3XmlReader& entry) {
        // An Error may also sit among the children of another root. The first one wins, and later
        // ones are passed over.
        if (name != QLatin1String("Error") || reply.error)
            return false;
        reply.error = readError(entry, name);
        return true;
    });
    xml.finish();
    // The ETag is required only when no error was found, so a failed completion is reported with
    // its own code and not as a missing element.
    if (!reply.error)
        reply.eTag = unquoteEtag(result.requiredText(QLatin1String("ETag")));
    return reply;
}

Error parseErrorDocument(const QByteArray& body)
{
    try {
        S3XmlReader xml(body);
        // Any root name is accepted and no field is required, so a well-formed document that is
        // not an S3 error gives an Error with nothing set.
        const Error error = readError(xml, xml.readRoot());
        xml.finish();
        return error;
    } catch (const S3XmlError& unreadable) {
        throw SorviError(QStringLiteral("S3 error reply is not well-formed XML: ") + QString::fromUtf8(unreadable.what()));
    }
}

std::optional<QString> parseBucketVersioningStatus(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    S3XmlReader xml(body);
    // A configuration without Status gives no value, the same as an empty body, but an S3 error
    // document throws and so is not mistaken for a bucket without versioning.
    return readResult(xml, {QLatin1String("Status")}).optionalText(QLatin1String("Status"));
}

} // namespace tessary
