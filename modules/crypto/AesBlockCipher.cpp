/*
 * Wraps an OpenSSL cipher context that is keyed once in the constructor and then transforms single
 * blocks. The key length picks the cipher, and the direction is fixed for the object's lifetime,
 * so code needing both directions holds two objects.
 */
#include "crypto/AesBlockCipher.h"

#include <QString>
#include <openssl/evp.h>
#include <stdexcept>

namespace tessary {

namespace {
const EVP_CIPHER* cipherForKeyLength(qsizetype length)
{
    switch (length) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default:
        throw std::invalid_argument(
            QStringLiteral("Invalid AES key length: %1 bytes (expected 16, 24 or 32)")
                .arg(length).toStdString());
    }
}
} // namespace

void AesBlockCipher::ContextDeleter::operator()(evp_cipher_ctx_st* context) const
{
    EVP_CIPHER_CTX_free(context);
}

AesBlockCipher::AesBlockCipher(QByteArrayView key, Direction direction)
    : context_(EVP_CIPHER_CTX_new())
{
    // An unsupported length throws here, before OpenSSL reads the key by the cipher's own key
    // length; context_ already owns the context and frees it.
    const EVP_CIPHER* cipher = cipherForKeyLength(key.size());
    if (!context_
        || EVP_CipherInit_ex(context_.get(), cipher, nullptr,
                             reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                             direction == Direction::Encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(context_.get(), 0) != 1)
        throw std::runtime_error("The AES cipher could not be set up");
}

AesBlockCipher::~AesBlockCipher() = default;

void AesBlockCipher::processBlock(const unsigned char* in, unsigned char* out) const
{
    int written = 0;
    // With padding on, decryption would hold back the last block and written would not be 16. Each
    // call is independent because ECB carries nothing from block to block.
    if (EVP_CipherUpdate(context_.get(), out, &written, in, 16) != 1 || written != 16)
        throw std::runtime_error("The AES block operation failed");
}

} // namespace tessary
