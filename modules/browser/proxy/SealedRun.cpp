/*
 * Decrypts a stretch of sealed blocks with a decryptor built afresh in each call, so open changes
 * no member and concurrent calls share no decryptor state.
 */
#include "browser/proxy/SealedRun.h"

#include "crypto/RcloneDecryptor.h"

namespace tessary {

SealedRun::SealedRun(SharedSecret derivedKey, QByteArray fileNonce, qint64 firstBlock, QByteArray sealed)
    : derivedKey_(std::move(derivedKey)), fileNonce_(std::move(fileNonce)), firstBlock_(firstBlock), sealed_(std::move(sealed))
{
}

QByteArray SealedRun::open() const
{
    RcloneDecryptor decryptor(derivedKey_.bytes(), fileNonce_, firstBlock_);
    QByteArray plain = decryptor.push(sealed_);
    decryptor.finish(plain);
    return plain;
}

} // namespace tessary
