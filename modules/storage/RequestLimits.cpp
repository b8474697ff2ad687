#include "storage/RequestLimits.h"

#include <QNetworkRequest>
#include <atomic>

namespace tessary {

namespace {

constexpr std::chrono::milliseconds defaultIdleTimeout = std::chrono::seconds(60);

// Read by upload worker threads as they send.
std::atomic<qint64> idleTimeoutMs{defaultIdleTimeout.count()};

QNetworkRequest::RedirectPolicy redirectPolicy(RedirectRule redirects)
{
    switch (redirects) {
    case RedirectRule::sameOrigin:
        return QNetworkRequest::SameOriginRedirectPolicy;
    case RedirectRule::notLessSafe:
        return QNetworkRequest::NoLessSafeRedirectPolicy;
    case RedirectRule::answer:
        break;
    }
    return QNetworkRequest::ManualRedirectPolicy;
}

} // namespace

QString bufferedReplyLimitText()
{
    return QString::number(bufferedReplyLimit / (1024 * 1024)) + QStringLiteral(" MiB");
}

std::chrono::milliseconds requestIdleTimeout()
{
    return std::chrono::milliseconds(idleTimeoutMs.load());
}

void setRequestIdleTimeoutForTesting(std::chrono::milliseconds timeout)
{
    idleTimeoutMs = (timeout.count() > 0 ? timeout : defaultIdleTimeout).count();
}

void limitRequest(QNetworkRequest& request, RedirectRule redirects)
{
    // Qt restarts this timer whenever bytes go out or come in, so it bounds a stall, not a
    // transfer; it aborts the reply as a cancel does (the reply's owner tells the two apart).
    request.setTransferTimeout(int(requestIdleTimeout().count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirectPolicy(redirects));
    request.setMaximumRedirectsAllowed(5);
    // Qt refuses a compressed body that expands past this at a ratio no honest reply has, before
    // expanding it; from the buffered limit on, so what it refuses is always past that limit.
    request.setDecompressedSafetyCheckThreshold(bufferedReplyLimit);
}

} // namespace tessary
