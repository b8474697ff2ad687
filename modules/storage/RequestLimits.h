#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

class QNetworkRequest;

namespace tessary {

// The limits every S3 request is sent under; "HTTP" in docs/architecture.md says why.

// The most a reply body read whole (listings, error documents, upload replies) may hold.
inline constexpr qint64 bufferedReplyLimit = 16LL * 1024 * 1024;
// "16 MiB", as error texts name the limit.
QString bufferedReplyLimitText();

// How long a request may go without a byte moving either way before it fails: 60 s.
std::chrono::milliseconds requestIdleTimeout();
// Tests shorten it; requests sent afterwards, on any thread, use the new value. Zero restores 60 s.
void setRequestIdleTimeoutForTesting(std::chrono::milliseconds timeout);

// Where a request may follow a redirect (at most five in a row).
enum class RedirectRule {
    // A signed request carries its credentials in headers that Qt would send to the new address
    // as well: only to the same scheme, host and port (a port written out where the request left
    // the default out counts as another).
    sameOrigin,
    // A presigned URL carries no secret in a header: anywhere but from HTTPS to HTTP.
    notLessSafe,
    // None followed: the redirect is the reply, for a caller that answers with it itself.
    answer,
};

// Puts the idle time-out, the redirect rule and Qt's check of compressed bodies on a request about
// to be sent.
void limitRequest(QNetworkRequest& request, RedirectRule redirects);

} // namespace tessary
