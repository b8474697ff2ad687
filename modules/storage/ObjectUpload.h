#pragma once

#include "storage/AppError.h"
#include "storage/ObjectUploadError.h"
#include "storage/S3Transport.h"
#include "storage/StorageProfile.h"
#include "storage/TransferEvents.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QIODevice;

namespace tessary {

// The app's object metadata header: sent (signed) with every encrypted upload, its value the app
// version that wrote the object.
inline const QString tessaryMetadataHeader = QStringLiteral("x-amz-meta-tessary");

inline constexpr qint64 singlePartLimit = 5LL * 1024 * 1024;         // 5 MiB
inline constexpr qint64 multipartThreshold = 100LL * 1024 * 1024;    // 100 MiB
inline constexpr qint64 uploadPartSize = 5LL * 1024 * 1024;          // parts up to 10,000 of them

struct UploadResult {
    QString eTag; // without quotes
};

// One object upload: a local file or a byte stream, optionally encrypted in rclone's format, sent
// as one PUT to a presigned URL or as a multipart upload.
struct ObjectUploadOptions {
    // Exactly one of file (a local path) and stream (read from its current position).
    std::optional<QString> file;
    QIODevice* stream = nullptr;
    std::optional<QString> streamName; // a name or extension a plain upload's content type is guessed from
    std::optional<qint64> streamSize;  // the plain size in bytes
    // The object written: the multipart requests name it, the single PUT goes to a URL presigned
    // for it (for encrypted content the URL signs the x-amz-meta-tessary header).
    QString objectKey;
    // The x-amz-meta-tessary value (the app version); sent with encrypted content, which needs it.
    std::optional<QString> metadataHeaderValue;
    TransferEventCallback onEvent;
    // Cancels the single PUT and the multipart requests alike.
    std::shared_ptr<S3CancelToken> cancelToken;
    // Bucket, derived key, MD5 and multipart switches. With an encryptionKey the content is
    // encrypted; content stored plain in an encrypted profile goes with a copy that has none.
    StorageProfile profile;
    // When none is given, encrypted content is stored as "application/octet-stream" and plain
    // content with the type guessed from the name and the first bytes.
    std::optional<QString> contentType;
};

// Reports TransferEvent::progress(0) when it starts, progress(percent) while it sends and done()
// when stored. TransferEvent::failed is sent only for the failures "MD5 verification requires
// multipart upload to be enabled", "Multipart upload failed" and "HTTP status code: <status>" (the
// thrown ObjectUploadError then reads "fileUploadPut HTTP status code: <status>"); every other
// failure is only thrown.
QCoro::Task<UploadResult> uploadObject(ObjectUploadOptions options);

enum class UploadPath { singlePut, singlePutWithMd5, multipart };
// The path for a plain size under the profile's switches; throws ObjectUploadError "MD5
// verification requires multipart upload to be enabled" when MD5 needs parts that are off.
UploadPath chooseUploadPath(qint64 plainSize, bool md5VerificationEnabled, bool multipartUploadEnabled);

// The part size of a multipart upload of `sentSize` bytes: 5 MiB while 10,000 parts hold them,
// above that the smallest size that does. Throws std::invalid_argument above
// S3Client::maxObjectSize.
qint64 multipartPartSize(qint64 sentSize);

// The bytes sent for a plain size: the size itself, or rclone's encrypted size.
qint64 uploadSentSize(qint64 plainSize, bool encrypted);

// round(sent / total * 100), halves away from zero; none for a total of 0.
std::optional<int> uploadPercent(qint64 sent, qint64 total);

// The content type of a plain upload: looked up from a name (or bare extension such as "jpg") and
// the first bytes; "application/octet-stream" when neither tells.
QString guessContentType(const QString& name, const QByteArray& firstBytes);

} // namespace tessary
