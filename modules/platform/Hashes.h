#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tessary {

// OpenSSL EVP digests; hex is lower case.
QByteArray sha256(const QByteArray& data);
QString sha256Hex(const QByteArray& data);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

inline constexpr qsizetype hmacSha256Size = 32;
// Writes the MAC into hmacSha256Size bytes at out: for a MAC that is itself a key, kept in a
// wiping holder rather than a QByteArray.
void hmacSha256Into(QByteArrayView key, QByteArrayView data, char* out);

// Incremental SHA-256 (for bodies read from a device).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const char* data, qsizetype size);
    void update(const QByteArray& data) { update(data.constData(), data.size()); }
    QByteArray finish();

private:
    struct Context;
    Context* context_;
};

} // namespace tessary
