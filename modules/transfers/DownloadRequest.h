#pragma once

#include "storage/S3Transport.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

// The headers of every download GET: "accept-encoding: identity", so that no server compresses
// the body (Qt would inflate it on the fly, and the size check and byte-exact output would break);
// except towards Cloudflare R2's storage domain, which is sent none.
S3Headers downloadRequestHeaders(const QByteArray& url);

// The URL of an entry's content: with preferStreamUrl its streaming URL when it has one (the local
// decrypting proxy), else its fullUrl when present (received share links), else a GET URL of its
// key presigned for 7 days for the profile.
QByteArray resolveDownloadUrl(const RemoteEntry& entry, bool preferStreamUrl, const StorageProfile& profile);

// A GET of a ready URL (presigned, a share link's, the local proxy's) outside the signing layer,
// under the request limits: it follows redirects (notLessSafe) unless told to answer with them,
// and reads at most 1 MiB ahead of the reader. Completes once status and headers are in, the body
// unread. Throws S3NetworkError (text without the URL's secrets), RequestTimeoutError and
// RequestCancelledError.
QCoro::Task<S3StreamedResponse> sendGetRequest(QByteArray url, S3Headers headers,
                                               std::shared_ptr<S3CancelToken> cancelToken,
                                               RedirectRule redirects = RedirectRule::notLessSafe);

// Reads the body as it arrives and hands each piece to onPiece (which may throw to stop the
// read; the request is then aborted). Throws DownloadConnectionClosedError when the connection
// breaks mid-body, RequestTimeoutError after the idle time-out and RequestCancelledError when the
// request's token fires.
QCoro::Task<> readBodyPieces(S3StreamedResponse& response, std::function<void(QByteArrayView)> onPiece);

} // namespace tessary
