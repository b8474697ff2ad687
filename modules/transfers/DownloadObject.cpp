/*
 * Runs one GET and pushes its body piece by piece through a DecryptingReader into a PlaintextSink,
 * which hides whether the plaintext goes to a temporary file or to a byte list. The order matters:
 * arguments, request, status, pieces, length check, finish, commit, then the done event. An
 * exception before commit destroys the sink, which takes back what was appended to a byte list.
 * The received count is of body bytes before decryption, and progress, the length check and the
 * final events all use it.
 */
#include "transfers/DownloadObject.h"

#include "core/FeatureUsageReporter.h"
#include "core/Utilities.h"
#include "crypto/DecryptingReader.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadRequest.h"
#include "transfers/DownloadTempFile.h"

#include <cmath>
#include <limits>

namespace tessary {

namespace {

// The platform test comes before the test for several outputs, so a file together with the service
// worker reports the platform problem where that output is unsupported.
void checkArguments(const std::optional<QString>& file, const QByteArray* outputBytes, bool serviceWorker)
{
    const int given = int(file.has_value()) + int(outputBytes != nullptr) + int(serviceWorker);
    if (given == 0)
        throw DownloadError(QStringLiteral("You need to specify either file or outputBytes or writeResponseServiceWorker"));
    if (serviceWorker && !Platform::usesServiceWorkerDownload())
        throw DownloadError(QStringLiteral("writeResponseServiceWorker is only supported for web platform"));
    if (given > 1)
        throw DownloadError(QStringLiteral(
            "You need to specify one parameter only. Either file or outputBytes or writeResponseServiceWorker"));
}

DownloadResult resultOf(const QMap<QString, QString>& headers)
{
    DownloadResult result;
    if (const auto etag = headers.constFind(QStringLiteral("etag")); etag != headers.constEnd())
        result.etag = trimCharacters(etag.value(), QStringLiteral("\""));
    if (const auto modified = headers.constFind(QStringLiteral("last-modified")); modified != headers.constEnd()) {
        try {
            // A date that fails to parse is only logged and leaves lastModified empty: by now the
            // content is committed, so a bad header must not turn a finished download into a
            // failed one.
            result.lastModified = parseHttpDate(modified.value());
        } catch (const std::exception& error) {
            instanceLogger().warning("Download: unreadable last-modified header", QString::fromUtf8(error.what()));
        }
    }
    return result;
}

// Where plaintext goes: the temporary file of a file download, or the caller's byte list (rolled
// back unless the download completes).
class PlaintextSink {
public:
    // Remembers how long the caller's list was, so that a rollback keeps the bytes that were there
    // before the download.
    PlaintextSink(const std::optional<QString>& file, DownloadedFileAccess access,
                  const std::optional<TargetGuard>& guard, QByteArray* outputBytes)
        : bytes_(outputBytes), bytesAtStart_(outputBytes ? outputBytes->size() : 0)
    {
        if (file)
            temp_.emplace(*file, access, guard);
    }
    ~PlaintextSink()
    {
        // Runs on each exit by exception. A list that held 10 bytes and gained 300 before the
        // failure is cut back to 10.
        if (bytes_ && !committed_)
            bytes_->truncate(bytesAtStart_);
    }

    void write(QByteArrayView plain)
    {
        if (temp_)
            temp_->write(plain);
        else
            bytes_->append(plain);
    }
    void commit()
    {
        if (temp_)
            temp_->commit();
        // Set only after the temporary file's commit has returned; for a byte list this flag alone
        // is what stops the destructor from rolling back.
        committed_ = true;
    }

private:
    std::optional<DownloadTempFile> temp_;
    QByteArray* bytes_;
    qsizetype bytesAtStart_;
    bool committed_ = false;
};

void reportExternalRcloneRead(const std::function<FeatureUsageReporter&()>& reporter)
{
    if (reporter)
        startFeatureUseReport(reporter(), QStringLiteral("read_external_rclone"));
}

} // namespace

qint64 streamPartThreshold()
{
    return Platform::hasTightMemory() ? 37749760 : 104858624;
}

QCoro::Task<DownloadResult> downloadObject(std::optional<QString> file, QByteArray* outputBytes, QByteArray url,
                                           TransferEventCallback onEvent, std::shared_ptr<S3CancelToken> cancelToken,
                                           StorageProfile profile, bool writeResponseServiceWorker,
                                           DownloadedFileAccess access, std::optional<TargetGuard> guard,
                                           std::function<FeatureUsageReporter&()> reporter)
{
    checkArguments(file, outputBytes, writeResponseServiceWorker);
    onEvent(TransferEvent::progress(0));
    S3StreamedResponse response = co_await sendGetRequest(url, downloadRequestHeaders(url), cancelToken);
    if (response.statusCode() != 200) {
        onEvent(TransferEvent::failed(std::nullopt));
        throw DownloadStatusError(response.statusCode());
    }

    const QMap<QString, QString>& headers = response.headers();
    // A byte list holds the whole plaintext in memory anyway, so its envelope limit is the largest
    // qint64; a file download gets the platform's threshold.
    DecryptingReader reader(headers, profile.contentKeys(),
                            {.rcloneWithoutKeyPassesThrough = false,
                             .envelopeNeedsLength = true,
                             .wholeObjectInMemoryLimit = file ? streamPartThreshold() : std::numeric_limits<qint64>::max()});
    const std::optional<qint64> contentLength = reader.contentLength();
    const bool ownMarker = headers.contains(QStringLiteral("x-amz-meta-tessary"));
    // Built only after the status and the reader's setup have passed, so a refused reply never
    // reaches an output.
    PlaintextSink sink(file, access, guard, outputBytes);
    QByteArray plain;
    qint64 received = 0;
    bool rcloneReported = false;
    co_await readBodyPieces(response, [&](QByteArrayView piece) {
        received += piece.size();
        // The reader appends to plain, so it is emptied before each push; otherwise earlier
        // plaintext would be written again.
        plain.resize(0);
        reader.push(piece, plain);
        sink.write(plain);
        // Asked after the push, when the reader has seen this piece; the flag limits it to one
        // report per download.
        if (!rcloneReported && reader.isRclone()) {
            rcloneReported = true;
            // An object written by rclone itself, without the app's own marker.
            if (!ownMarker)
                reportExternalRcloneRead(reporter);
        }
        // An absent or zero length sends no percentage, which also avoids dividing by zero. With
        // 1000 of 3000 bytes received, 33.3 rounds to 33.
        if (contentLength && *contentLength > 0)
            onEvent(TransferEvent::progress(int(std::lround(double(received) * 100.0 / double(*contentLength))),
                                            received));
    });

    // A body that stopped early is reported as such, before its decryption fails on the gap.
    if (contentLength && *contentLength != received) {
        // Too many bytes fail as well as too few: 700 received of 1000 gives "Error incorrect
        // size: 700 != 1000".
        const QString text = QStringLiteral("Error incorrect size: %1 != %2").arg(received).arg(*contentLength);
        onEvent(TransferEvent::failed(AppError(text), received));
        throw DownloadError(text);
    }
    plain.resize(0);
    // Finishing can still release plaintext or throw, so it comes before the commit. The done
    // event follows the commit, so a listener hears it only once the output is final.
    reader.finish(plain);
    sink.write(plain);
    sink.commit();
    onEvent(TransferEvent::done(received));
    co_return resultOf(headers);
}

} // namespace tessary
