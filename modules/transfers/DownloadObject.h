#pragma once

#include "storage/AppError.h"
#include "storage/S3Transport.h"
#include "storage/StorageProfile.h"
#include "storage/TransferEvents.h"
#include "transfers/DownloadTempFile.h"
#include "transfers/TransferRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class FeatureUsageReporter;

// What a finished download learned of the object.
struct DownloadResult {
    std::optional<QString> etag;           // without its surrounding double quotes
    std::optional<QDateTime> lastModified; // none when absent or not an HTTP date
};

// The largest whole-object envelope that a file download decrypts in one piece in memory:
// 36 MiB + 1 KiB on phones, 100 MiB + 1 KiB elsewhere. Larger ones stream.
qint64 streamPartThreshold();

// The one GET of an object, decrypted by its form (plain, rclone's format, an AES-GCM envelope;
// DecryptingReader) into exactly one of:
// - file: written through a temporary file beside it (created with `access`), renamed over it
//   only when the whole body has arrived, been decrypted and authenticated (and, with a guard,
//   the file is still as the guard says); on failure the file is as it was;
// - outputBytes: the plaintext is appended; on failure it is taken out again. The byte list must
//   outlive the call.
// Every request carries "accept-encoding: identity" (downloadRequestHeaders). Only a 200 is
// accepted ("Error status code: N"); a body that differs from its content-length fails with
// "Error incorrect size: <received> != <content-length>". It reports progress (percentage and
// body bytes so far), done (the bytes received) and failed (the bytes received, the error when
// there is one) events. The web's service-worker output does
// not exist here: asking for it fails.
// An object rclone wrote itself (without the app's own marker) is reported to `reporter` as an
// external read; without one (the background isolate, which has no reporter) nothing is reported.
QCoro::Task<DownloadResult> downloadObject(std::optional<QString> file, QByteArray* outputBytes, QByteArray url,
                                           TransferEventCallback onEvent, std::shared_ptr<S3CancelToken> cancelToken,
                                           StorageProfile profile, bool writeResponseServiceWorker = false,
                                           DownloadedFileAccess access = DownloadedFileAccess::usual,
                                           std::optional<TargetGuard> guard = std::nullopt,
                                           std::function<FeatureUsageReporter&()> reporter = {});

} // namespace tessary
