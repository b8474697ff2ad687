/*
 * Lists objects, versions, buckets, upload parts and unfinished uploads, each page being one GET
 * whose XML is parsed into a page struct. The query functions fetch a single page, and the
 * generators call them in a loop, carrying the marker from one reply into the next request. A
 * truncated page must name a marker that moves on, otherwise S3ListingError ends the loop. The
 * public functions that return generators only check names and then hand over to an internal
 * coroutine.
 */
#include "storage/S3Listings.h"

#include "storage/S3XmlReader.h"
#include "storage/S3XmlReplies.h"

namespace tessary {

namespace {

// The client is a reference, which holds because callers await this at once while keeping the
// client in their own coroutine. Statuses of 400 and above throw, so the returned bytes come from
// a lower status.
QCoro::Task<QByteArray> fetch(const S3Client& client, S3RequestOptions options)
{
    const S3Response response = co_await client.sendRequest(std::move(options));
    checkResponse(response);
    co_return response.bodyBytes;
}

// Every listing asks for its names percent-encoded: a key may hold characters XML 1.0 cannot
// carry (U+0001), and written as they are they would make every page of its folder unreadable.
void askForEncodedNames(S3Queries& queries)
{
    queries.append({QStringLiteral("encoding-type"), QStringLiteral("url")});
}

// Reads a listing page; a reply that cannot be read names the listing it belongs to.
template<typename Page>
Page readPage(Page (*parse)(const QByteArray&), const QByteArray& body, const QString& bucket, const QString& prefix)
{
    try {
        // Only S3XmlError is reworded with the bucket and prefix; other exceptions pass through
        // unchanged.
        return parse(body);
    } catch (const S3XmlError& unreadable) {
        throw S3XmlError(QStringLiteral("The listing of bucket \"%1\" at prefix \"%2\" failed: %3")
                             .arg(bucket, prefix, QString::fromUtf8(unreadable.what())));
    }
}

S3RequestOptions bucketGet(const QString& bucket, S3Queries queries)
{
    S3RequestOptions options;
    options.bucket = bucket;
    options.queries = std::move(queries);
    return options;
}

// An absent value leaves the parameter out, while a present but empty one is still sent.
void addOptional(S3Queries& queries, const QString& name, const std::optional<QString>& value)
{
    if (value)
        queries.append({name, *value});
}

// The key marker of the next page. Without it, or with the marker of the page just read, the
// next request would start over or repeat the same page for ever.
QString nextKeyMarker(const char* listing, const std::optional<QString>& next, const std::optional<QString>& nextSecond,
                      const std::optional<QString>& current, const std::optional<QString>& currentSecond)
{
    // An empty marker is treated like a missing one, since either would restart the listing at its
    // first page.
    if (!next || next->isEmpty())
        throw S3ListingError(QStringLiteral("The %1 listing is truncated but names no next page").arg(QLatin1String(listing)));
    // Both markers are compared because the versions of one key can span pages: the key marker
    // stays "a.txt" while the version marker moves on, and that is progress.
    if (next == current && nextSecond == currentSecond)
        throw S3ListingError(
            QStringLiteral("The %1 listing names the page just read as its next page").arg(QLatin1String(listing)));
    return *next;
}

ListObjectsResult toResult(const ListObjectsV2Page& page)
{
    ListObjectsResult result{page.contents, {}};
    for (const CommonPrefix& prefix : page.commonPrefixes) {
        // A group without its name is an error, as skipping it would silently hide a whole folder
        // from the caller.
        if (!prefix.prefix)
            throw S3ListingError(QStringLiteral("A common prefix of the object listing has no Prefix"));
        result.prefixes.append(*prefix.prefix);
    }
    return result;
}

// Asks for no delimiter, so keys at every depth below the prefix come back flat. The next page is
// requested only when the consumer asks for more.
QCoro::AsyncGenerator<ListObjectsResult> objectPages(S3Client client, QString bucket, QString prefix)
{
    const QString noDelimiter;
    // No token asks for the first page.
    std::optional<QString> token;
    while (true) {
        const ListObjectsV2Page page = co_await listObjectsV2Query(client, bucket, prefix, token, noDelimiter);
        // Yielded as named values: GCC 12 mishandles temporaries that live across a suspension.
        ListObjectsResult result = toResult(page);
        // Yielded before the truncation test, so the last page is delivered too; a prefix without
        // objects gives one empty result.
        co_yield result;
        if (!page.isTruncated)
            co_return;
        // Object listings have a single marker, so the second pair is absent on both sides and
        // only the tokens are compared.
        token = nextKeyMarker("object", page.nextContinuationToken, std::nullopt, token, std::nullopt);
    }
}

QCoro::AsyncGenerator<ListObjectVersionsResult> versionPages(S3Client client, QString bucket, QString prefix,
                                                             bool recursive)
{
    // With "/" the server groups deeper keys under common prefixes instead of listing their
    // versions; without a delimiter every depth is listed.
    const QString delimiter = recursive ? QString() : QStringLiteral("/");
    std::optional<QString> keyMarker;
    std::optional<QString> versionIdMarker;
    while (true) {
        const ListObjectVersionsPage page =
            co_await listObjectVersionsQuery(client, bucket, prefix, keyMarker, versionIdMarker, delimiter);
        ListObjectVersionsResult result{page.versions, page.deleteMarkers};
        co_yield result;
        if (!page.isTruncated)
            co_return;
        // versionIdMarker must be updated after this call, which compares it with the new one as
        // the marker of the page just read.
        keyMarker = nextKeyMarker("version", page.nextKeyMarker, page.nextVersionIdMarker, keyMarker, versionIdMarker);
        versionIdMarker = page.nextVersionIdMarker;
    }
}

QCoro::AsyncGenerator<UploadedPart> partPages(S3Client client, QString bucket, QString object, QString uploadId)
{
    // S3 numbers parts from 1, so 0 stands for the start of the listing.
    int marker = 0;
    while (true) {
        const ListPartsPage page = co_await listParts(client, bucket, object, uploadId, marker);
        for (UploadedPart part : page.parts)
            co_yield part;
        if (!page.isTruncated)
            co_return;
        // The marker must grow: after marker 1000 a next marker of 2000 goes on, while 1000 or
        // less would read the same parts again.
        if (page.nextPartNumberMarker <= marker)
            throw S3ListingError(QStringLiteral("The part listing names no later part as its next page"));
        marker = page.nextPartNumberMarker;
    }
}

} // namespace

// Fetches one page; without a continuation token it is the first. A caller that wants more passes
// the page's nextContinuationToken back.
QCoro::Task<ListObjectsV2Page> listObjectsV2Query(S3Client client, QString bucket, QString prefix,
                                                   std::optional<QString> continuationToken, QString delimiter,
                                                   std::shared_ptr<S3CancelToken> cancelToken)
{
    validateBucketName(bucket);
    validatePrefix(prefix);
    S3RequestOptions options = bucketGet(bucket, {{QStringLiteral("prefix"), prefix},
                                                  {QStringLiteral("delimiter"), delimiter},
                                                  {QStringLiteral("list-type"), QStringLiteral("2")}});
    addOptional(options.queries, QStringLiteral("continuation-token"), continuationToken);
    askForEncodedNames(options.queries);
    options.cancelToken = std::move(cancelToken);
    co_return readPage(parseListObjectsV2Page, co_await fetch(client, std::move(options)), bucket, prefix);
}

// Not a coroutine itself, so a bad name throws at the call. Inside objectPages the check would run
// only when the first page is asked for.
QCoro::AsyncGenerator<ListObjectsResult> listAllObjects(S3Client client, QString bucket, QString prefix)
{
    validateBucketName(bucket);
    validatePrefix(prefix);
    return objectPages(std::move(client), std::move(bucket), std::move(prefix));
}

// A version marker is meaningful only together with a key marker; S3 refuses a request that has
// the former alone.
QCoro::Task<ListObjectVersionsPage> listObjectVersionsQuery(S3Client client, QString bucket, QString prefix,
                                                             std::optional<QString> keyMarker,
                                                             std::optional<QString> versionIdMarker,
                                                             QString delimiter)
{
    validateBucketName(bucket);
    validatePrefix(prefix);
    S3RequestOptions options = bucketGet(bucket, {{QStringLiteral("prefix"), prefix},
                                                  {QStringLiteral("delimiter"), delimiter},
                                                  {QStringLiteral("versions"), QString()}});
    addOptional(options.queries, QStringLiteral("key-marker"), keyMarker);
    addOptional(options.queries, QStringLiteral("version-id-marker"), versionIdMarker);
    // 1000 is also the largest page S3 returns, so a longer listing still needs its markers.
    options.queries.append({QStringLiteral("max-keys"), QStringLiteral("1000")});
    askForEncodedNames(options.queries);
    co_return readPage(parseListObjectVersionsPage, co_await fetch(client, std::move(options)), bucket, prefix);
}

// Checks the names at the call, as listAllObjects does, before the lazy generator takes over.
QCoro::AsyncGenerator<ListObjectVersionsResult> listObjectVersions(S3Client client, QString bucket, QString prefix,
                                                                    bool recursive)
{
    validateBucketName(bucket);
    validatePrefix(prefix);
    return versionPages(std::move(client), std::move(bucket), std::move(prefix), recursive);
}

// Calls the parser without readPage, because there is no bucket or prefix to name in the error of
// an unreadable reply.
QCoro::Task<QList<Bucket>> listBuckets(S3Client client)
{
    S3RequestOptions options;
    // No bucket to look a region up for: the client's own, or the default.
    options.region = client.region().value_or(QStringLiteral("us-east-1"));
    co_return parseBuckets(co_await fetch(client, std::move(options)));
}

QCoro::Task<ListPartsPage> listParts(S3Client client, QString bucket, QString object, QString uploadId,
                                     int partNumberMarker)
{
    validateBucketName(bucket);
    validateObjectName(object);
    S3RequestOptions options;
    options.bucket = bucket;
    options.object = object;
    options.queries = {{QStringLiteral("uploadId"), uploadId}};
    // 0 means from the first part, which is what S3 does when the parameter is left out.
    if (partNumberMarker != 0)
        options.queries.append({QStringLiteral("part-number-marker"), QString::number(partNumberMarker)});
    askForEncodedNames(options.queries);
    // The object name takes the place of the prefix in the error for an unreadable page.
    co_return readPage(parseListPartsPage, co_await fetch(client, std::move(options)), bucket, object);
}

// Yields single parts rather than pages; the names are checked before the generator starts.
QCoro::AsyncGenerator<UploadedPart> listAllParts(S3Client client, QString bucket, QString object, QString uploadId)
{
    validateBucketName(bucket);
    validateObjectName(object);
    return partPages(std::move(client), std::move(bucket), std::move(object), std::move(uploadId));
}

// S3 ignores an upload id marker without a key marker, so a caller going on to the next page
// passes both.
QCoro::Task<ListMultipartUploadsPage> listIncompleteUploads(S3Client client, QString bucket, QString prefix,
                                                            std::optional<QString> keyMarker,
                                                            std::optional<QString> uploadIdMarker)
{
    validateBucketName(bucket);
    validatePrefix(prefix);
    S3RequestOptions options = bucketGet(bucket, {{QStringLiteral("prefix"), prefix},
                                                  {QStringLiteral("delimiter"), QString()}});
    options.resource = QStringLiteral("uploads");
    addOptional(options.queries, QStringLiteral("key-marker"), keyMarker);
    addOptional(options.queries, QStringLiteral("upload-id-marker"), uploadIdMarker);
    askForEncodedNames(options.queries);
    co_return readPage(parseListMultipartUploadsPage, co_await fetch(client, std::move(options)), bucket, prefix);
}

// Finds the upload of exactly this key that was started last. Every page is read, since a later
// one may hold a newer upload: of two started at 10:00 and 12:00 the second wins, and on equal
// times the first one listed stays.
QCoro::Task<std::optional<QString>> findExistingUploadId(S3Client client, QString bucket, QString object)
{
    validateBucketName(bucket);
    validateObjectName(object);
    std::optional<QString> keyMarker;
    std::optional<QString> uploadIdMarker;
    std::optional<IncompleteUpload> best;
    while (true) {
        // The object name serves as the prefix, which narrows the listing but does not make the
        // match exact.
        const ListMultipartUploadsPage page =
            co_await listIncompleteUploads(client, bucket, object, keyMarker, uploadIdMarker);
        for (const IncompleteUpload& upload : page.uploads) {
            // The prefix also lists longer keys ("a/b.bin.tmp" for "a/b.bin").
            if (upload.key == object && (!best || upload.initiated > best->initiated))
                best = upload;
        }
        if (!page.isTruncated)
            break;
        // Both old markers are still needed for the comparison here, so the upload id marker is
        // replaced only afterwards.
        keyMarker = nextKeyMarker("upload", page.nextKeyMarker, page.nextUploadIdMarker, keyMarker, uploadIdMarker);
        uploadIdMarker = page.nextUploadIdMarker;
    }
    // The result is none when no upload matched, and also when the chosen one carries no id.
    co_return best ? best->uploadId : std::nullopt;
}

} // namespace tessary
