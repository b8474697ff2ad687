/*
 * Computes SHA-256 and HMAC-SHA256 through OpenSSL, turning failure codes into std::runtime_error.
 * The one-shot digests run the incremental hasher once from start to finish, and hmacSha256 fills
 * its array through hmacSha256Into.
 */
#include "platform/Hashes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

namespace tessary {

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(new Context)
{
    context_->md = EVP_MD_CTX_new();
    // A destructor does not run when its constructor throws, so both allocations are released
    // here. EVP_MD_CTX_free accepts null, which lets one branch serve both failures.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_->md);
        delete context_;
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_->md);
    delete context_;
}

void Sha256::update(const char* data, qsizetype size)
{
    // An empty chunk is skipped, so a null pointer with size 0 never reaches OpenSSL.
    if (size > 0 && EVP_DigestUpdate(context_->md, data, static_cast<size_t>(size)) != 1)
        throw std::runtime_error("SHA-256 update failed");
}

// Ends the hash: the context takes no more data after the final step. The buffer starts at
// OpenSSL's largest digest size and is cut to the 32 bytes written.
QByteArray Sha256::finish()
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        throw std::runtime_error("SHA-256 final failed");
    digest.resize(length);
    return digest;
}

QByteArray sha256(const QByteArray& data)
{
    Sha256 hash;
    hash.update(data);
    return hash.finish();
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

void hmacSha256Into(QByteArrayView key, QByteArrayView data, char* out)
{
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), static_cast<size_t>(data.size()),
              reinterpret_cast<unsigned char*>(out), &length)
        || length != hmacSha256Size)
        throw std::runtime_error("HMAC-SHA256 failed");
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    QByteArray mac(hmacSha256Size, Qt::Uninitialized);
    hmacSha256Into(key, data, mac.data());
    return mac;
}

} // namespace tessary
