/*
 * Decrypts objects for previews, either into a byte array or into a cache file. Both readers
 * follow one course: set up a DecryptingReader from the reply's headers, push each body piece,
 * compare the received bytes with the content length, then finish. The length check comes before
 * finish so that a cut-off body is reported as a wrong size and not as a decryption failure. They
 * differ in what they accept: the in-memory reader takes keyless rclone data and envelopes without
 * a length, the cache save does not.
 */
#include "transfers/DownloadReaders.h"

#include "crypto/DecryptingReader.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadRequest.h"
#include "transfers/DownloadTempFile.h"

#include <limits>

namespace tessary {

namespace {

void requireWholeBody(const DecryptingReader& reader, qint64 received)
{
    // A reply without a content length skips the check.
    const std::optional<qint64> length = reader.contentLength();
    if (length && *length != received)
        throw DownloadError(QStringLiteral("Error incorrect size: %1 != %2").arg(received).arg(*length));
}

void requireWithinLimit(const QByteArray& plain, std::optional<qint64> limit)
{
    // The limit itself is allowed: with a limit of 1000, 1000 bytes pass and 1001 throw.
    if (limit && plain.size() > *limit)
        throw DownloadTooLargeError(*limit);
}

// A whole-object envelope is collected before its plaintext comes out; under a limit, one that
// could pass it streams instead, so the limit stops it as its plaintext arrives.
qint64 collectedEnvelopeLimit(std::optional<qint64> plainByteLimit)
{
    return plainByteLimit ? *plainByteLimit : std::numeric_limits<qint64>::max();
}

} // namespace

qint64 wholeObjectDecryptLimit()
{
    return Platform::hasTightMemory() ? 14681088 : 52429824;
}

QCoro::Task<QByteArray> downloadAndDecryptObject(RemoteEntry entry, StorageProfile profile,
                                                 std::optional<qint64> plainByteLimit)
{
    const QByteArray url = resolveDownloadUrl(entry, false, profile);
    S3StreamedResponse response = co_await sendGetRequest(url, downloadRequestHeaders(url), nullptr);
    if (response.statusCode() != 200 && response.statusCode() != 206) {
        const QByteArray body = co_await response.readAll();
        // The server's own text becomes the error message, so its secrets are masked first.
        throw DownloadError(maskSecrets(QString::fromUtf8(body)));
    }
    DecryptingReader reader(response.headers(), profile.contentKeys(),
                            {.rcloneWithoutKeyPassesThrough = true,
                             .envelopeNeedsLength = false,
                             .wholeObjectInMemoryLimit = collectedEnvelopeLimit(plainByteLimit)});
    QByteArray plain;
    qint64 received = 0;
    co_await readBodyPieces(response, [&](QByteArrayView piece) {
        received += piece.size();
        // Here plain is not emptied between pieces: it is the result, and its size is the running
        // total that the limit is tested against. Throwing from this callback ends the reading
        // early.
        reader.push(piece, plain);
        requireWithinLimit(plain, plainByteLimit);
    });
    requireWholeBody(reader, received);
    reader.finish(plain);
    // Checked again because finish can add plaintext, above all for an envelope collected whole,
    // whose content comes out only at the end.
    requireWithinLimit(plain, plainByteLimit);
    co_return plain;
}

// The response is held by reference, so the caller must keep it alive until the task completes.
QCoro::Task<> saveDecryptedCacheFile(StorageProfile profile, S3StreamedResponse& response, QString cacheFilePath,
                                     std::function<void(qint64)> onProgress)
{
    DecryptingReader reader(response.headers(), profile.contentKeys(),
                            {.rcloneWithoutKeyPassesThrough = false,
                             .envelopeNeedsLength = true,
                             .wholeObjectInMemoryLimit = wholeObjectDecryptLimit()});
    // Decided once before reading, so the reported counts never switch between plaintext and body
    // bytes midway.
    const bool countPlaintext = reader.envelope() == EnvelopeScheme::chunked;
    DownloadTempFile temp(cacheFilePath, DownloadedFileAccess::ownerOnly);
    QByteArray plain;
    qint64 received = 0;
    qint64 written = 0;
    co_await readBodyPieces(response, [&](QByteArrayView piece) {
        received += piece.size();
        plain.resize(0);
        reader.push(piece, plain);
        temp.write(plain);
        written += plain.size();
        onProgress(countPlaintext ? written : received);
    });
    requireWholeBody(reader, received);
    plain.resize(0);
    reader.finish(plain);
    temp.write(plain);
    temp.commit();
    // Only plaintext counts can still grow after the last piece: 4096 bytes written plus a tail of
    // 100 reports 4196. Body counts were already complete.
    if (countPlaintext && !plain.isEmpty())
        onProgress(written + plain.size());
}

} // namespace tessary
