#pragma once

#include "storage/S3Transport.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tessary {

// The readers of the previews and the preview cache, over DecryptingReader.

// The largest whole-object envelope the cache save decrypts in one piece: 14 MiB + 1 KiB on
// phones, 50 MiB + 1 KiB elsewhere. Larger ones stream (into the temporary file only).
qint64 wholeObjectDecryptLimit();

// GETs the entry's content (its fullUrl, else a presigned GET of its key for the profile) and
// returns the whole plaintext; for previews. A 200 or 206 is accepted; another status fails with
// the response body's text. A body in rclone's format on a profile without encryptionKey comes
// back as received. A body shorter than its content-length fails. With plainByteLimit, a content
// that passes the limit fails with DownloadTooLargeError as soon as it does (the request is
// aborted, so no more of it is read).
QCoro::Task<QByteArray> downloadAndDecryptObject(RemoteEntry entry, StorageProfile profile,
                                                 std::optional<qint64> plainByteLimit = std::nullopt);

// The save step of the decrypting preview-cache fetcher: writes the plaintext of a response that
// the caller has already accepted into cacheFilePath (readable by the user only), through a temporary file beside it that
// takes the cache file's name only once everything has been decrypted and authenticated (a
// failure leaves no cache file behind and a previous one untouched). Reports running byte counts
// to onProgress (plaintext written for chunked envelopes, body bytes received otherwise). Throws
// on failure (MissingEncryptionKeyError also for rclone's format on a profile without a key,
// MissingContentLengthError for an envelope without content-length, a body cut short).
QCoro::Task<> saveDecryptedCacheFile(StorageProfile profile, S3StreamedResponse& response, QString cacheFilePath,
                                     std::function<void(qint64)> onProgress);

} // namespace tessary
