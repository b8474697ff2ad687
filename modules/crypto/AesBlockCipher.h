#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

struct evp_cipher_ctx_st;

namespace tessary {

// The raw AES block cipher (ECB, no padding) for the constructions built on it here: EME for
// names and RFC 3394 key unwrap. The key length (16, 24 or 32 bytes) selects AES-128/192/256.
class AesBlockCipher {
public:
    enum class Direction { Encrypt, Decrypt };

    AesBlockCipher(QByteArrayView key, Direction direction);
    ~AesBlockCipher();
    AesBlockCipher(const AesBlockCipher&) = delete;
    AesBlockCipher& operator=(const AesBlockCipher&) = delete;

    // Transforms one 16-byte block; `in` and `out` may be the same buffer.
    void processBlock(const unsigned char* in, unsigned char* out) const;

private:
    struct ContextDeleter {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> context_;
};

} // namespace tessary
