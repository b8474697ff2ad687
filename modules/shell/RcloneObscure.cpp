#include "shell/RcloneObscure.h"

#include "platform/SecretBytes.h"
#include "platform/SecureRandom.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// rclone publishes this key in its source: obscuring only keeps a password from being read at a
// glance, it is not encryption. rclone must be able to reveal what we write.
constexpr unsigned char obscureKey[32] = {
    0x9c, 0x93, 0x5b, 0x48, 0x73, 0x0a, 0x55, 0x4d, 0x6b, 0xfd, 0x7c, 0x63, 0xc8, 0x86, 0xa9, 0x2b,
    0xd3, 0x90, 0x19, 0x8e, 0xb8, 0x12, 0x8a, 0xfb, 0xf4, 0xde, 0x16, 0x2b, 0x8b, 0x95, 0xf6, 0x38,
};
constexpr int ivLength = 16;

QByteArray aesCtr(const QByteArray& iv, QByteArrayView input)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
    QByteArray output(input.size(), '\0');
    int written = 0;
    int finalWritten = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, obscureKey,
                              reinterpret_cast<const unsigned char*>(iv.constData())) != 1
        || EVP_EncryptUpdate(context.get(), out, &written, in, static_cast<int>(input.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        throw std::runtime_error("AES-CTR is not available to obscure the rclone password");
    return output;
}

} // namespace

QString obscureRclonePassword(QByteArrayView password)
{
    const QByteArray iv = SecureRandom::bytes(ivLength);
    // Anyone can reveal the obscured bytes: they are wiped like the password they stand for.
    QByteArray obscured = iv + aesCtr(iv, password);
    QByteArray text = obscured.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString result = QString::fromLatin1(text);
    wipe(obscured);
    wipe(text);
    return result;
}

} // namespace tessary
