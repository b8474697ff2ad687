/*
 * Counts the requests passing through a recording proxy by running every access to the proxy on
 * the thread that owns it. Construction starts that thread and waits until the proxy exists; each
 * take() then drains its record into a map of kinds. The text function turns such a map into
 * averages per file.
 */
#include "ServerRequestTally.h"

#include "support/UploadProxy.h"

namespace tessary {

namespace {

QString requestKind(const test::UploadProxy::Request& request)
{
    // "/bucket", "/bucket/" or "/bucket/key", then the query.
    const QByteArray path = request.target.split('?').first().mid(1);
    // "bucket/key" has its slash at 6 and size 10, so it names an object; "bucket/" has size 7 and
    // stays a bucket.
    const qsizetype slash = path.indexOf('/');
    const bool onObject = slash >= 0 && slash + 1 < path.size();
    if (request.method == "GET" && !onObject)
        return request.hasQuery(QStringLiteral("versions")) ? QStringLiteral("list versions")
                                                            : QStringLiteral("list objects");
    return QString::fromLatin1(request.method) + (onObject ? QStringLiteral(" object") : QStringLiteral(" bucket"));
}

} // namespace

ServerRequestTally::ServerRequestTally(const test::S3Peer& server)
{
    home_ = new QObject;
    home_->moveToThread(&thread_);
    thread_.start();
    // Blocks until proxy_ is set, since its port is read next.
    QMetaObject::invokeMethod(
        home_, [&] { proxy_ = new test::UploadProxy(server.host, quint16(server.port), home_); },
        Qt::BlockingQueuedConnection);
    endpoint_ = QStringLiteral("http://127.0.0.1:%1").arg(proxy_->port());
}

ServerRequestTally::~ServerRequestTally()
{
    // Deleted while the thread's event loop still runs, taking the child proxy along.
    QMetaObject::invokeMethod(home_, [this] { delete home_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QMap<QString, int> ServerRequestTally::take()
{
    QMap<QString, int> counts;
    QMetaObject::invokeMethod(
        home_,
        [&] {
            for (const test::UploadProxy::Request& request : proxy_->requests())
                ++counts[requestKind(request)];
            proxy_->clearRequests();
        },
        Qt::BlockingQueuedConnection);
    return counts;
}

QString requestsPerFileText(const QMap<QString, int>& counts, int files)
{
    int total = 0;
    QStringList kinds;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        total += it.value();
        // 1500 requests over 1000 files give "1.500".
        kinds.append(QStringLiteral("%1 %2").arg(double(it.value()) / files, 0, 'f', 3).arg(it.key()));
    }
    return QStringLiteral("%1 (%2)").arg(double(total) / files, 0, 'f', 3).arg(kinds.join(QStringLiteral(", ")));
}

} // namespace tessary
