#pragma once

#include "support/TestPeers.h"

#include <QMap>
#include <QString>
#include <QThread>

namespace tessary::test {
class UploadProxy;
}

namespace tessary {

// The requests that reach the S3 test server, counted by kind ("PUT object", "list objects",
// "list versions", ...): clients are pointed at a recording proxy in front of the server. The
// proxy runs on a thread of its own, since the benchmark waits for its children blocked.
class ServerRequestTally {
public:
    explicit ServerRequestTally(const test::S3Peer& server);
    ~ServerRequestTally();

    // Where clients reach the server through the proxy ("http://127.0.0.1:<port>").
    QString endpoint() const { return endpoint_; }
    // The requests since the last call, by kind.
    QMap<QString, int> take();

private:
    QThread thread_;
    QObject* home_ = nullptr; // lives on thread_, the proxy's parent
    test::UploadProxy* proxy_ = nullptr;
    QString endpoint_;
};

// One line per side: the requests per file, in all and by kind.
QString requestsPerFileText(const QMap<QString, int>& counts, int files);

} // namespace tessary
