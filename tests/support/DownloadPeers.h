#pragma once

#include "storage/S3Client.h"
#include "storage/StorageProfile.h"
#include "support/TestPeers.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace tessary::test {

// The password of the download tests' encrypted profile: its UTF-8 bytes are the 32-byte master
// key (so it also serves as the key-encryption key of the envelope fixtures) and rclone's crypt
// password.
QString downloadPassword();

// A profile for a bucket of the S3 test server; with encrypted, its master key is
// downloadPassword() and its derived key rclone's.
StorageProfile downloadProfile(const S3Peer& peer, const QString& bucket, bool encrypted);

// PUTs an object with the given headers (x-amz-meta-* among them) through our own client.
void putObjectWithHeaders(const S3Peer& peer, const QString& bucket, const QString& key, const QByteArray& body,
                          const QMap<QString, QString>& headers = {});

// An object in one of the AES-GCM envelope forms other writers use, made with OpenSSL: the body
// and its x-amz-meta-* headers. The content key is random and wrapped (RFC 3394) under masterKey.
struct EnvelopeFixture {
    QByteArray body;
    QMap<QString, QString> headers;
    QByteArray contentKey;
};
EnvelopeFixture chunkedEnvelope(const QByteArray& plain, const QByteArray& masterKey, qint64 chunkSize);
EnvelopeFixture wholeObjectEnvelope(const QByteArray& plain, const QByteArray& masterKey);
// Both schemes' headers on a chunked body (the whole-object key wraps another random key).
EnvelopeFixture bothEnvelopes(const QByteArray& plain, const QByteArray& masterKey, qint64 chunkSize);

// AES-256-GCM of plain with no associated data: ciphertext then 16-byte tag.
QByteArray aesGcmSeal(const QByteArray& plain, const QByteArray& key, const QByteArray& nonce);

// Bytes that are not all alike (every value appears), of any size.
QByteArray patternBytes(qint64 size, quint32 seed = 1);

} // namespace tessary::test
