#pragma once

#include "storage/StorageProfile.h"
#include "support/LoopbackServer.h"
#include "support/TestPeers.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tessary::test {

// An object in rclone's format on the S3 test server.
struct CryptObject {
    QString key;       // as stored: the plain name with rclone's ".bin"
    QByteArray plain;  // the oracle
    QByteArray stored; // the ciphertext as the server holds it
    QByteArray nonce() const { return stored.mid(8, 24); }
};

// The streaming proxy tests' bucket on the S3 test server, made once per test program, and the
// objects in it, each written on first use by `rclone rcat` through a crypt remote over the S3
// remote (names left plain, contents encrypted).
class ProxyObjects {
public:
    static ProxyObjects& instance();

    // Plaintext of `size` pattern bytes, under the name "size-<size>".
    const CryptObject& ofSize(qint64 size);
    // `plain` under `name`, encrypted with the crypt password `password`.
    const CryptObject& named(const QString& name, const QByteArray& plain, const QString& password);
    // The encrypted profile of the bucket (downloadProfile): its key reads what
    // downloadPassword() encrypted.
    StorageProfile profile() const;
    // The same profile with the derived key of another crypt password.
    StorageProfile profileFor(const QString& password) const;
    QByteArray presignedUrl(const QString& key) const;

private:
    ProxyObjects();

    S3Peer peer_;
    QString bucket_;
    QMap<QString, CryptObject> objects_;
};

inline constexpr qint64 mib = 1024 * 1024;

// The most one loopback connection's receive buffer and two send buffers may hold together.
qint64 socketBufferCeiling();

// The path and query of an object's proxy address (streamingProxyAddress), which players send.
QByteArray proxyTarget(const QByteArray& presignedUrl, const QByteArray& nonce);

// A stand-in's reply serving `stored` as S3 serves an object: a single byte range as 206 with
// "Content-Range" (its end clamped to the object's), 416 without one for a start past the end,
// the whole object as 200 without a range.
LoopbackServer::Response rangeReply(const QByteArray& stored, const LoopbackServer::Request& request);

// A presigned-looking address of `key` on a stand-in, with the query parameters S3 signs.
QByteArray standInUrl(const LoopbackServer& server, const QString& key);

} // namespace tessary::test
