#pragma once

#include "crypto/AesBlockCipher.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tessary {

// EME (Halevi-Rogaway ECB-mask-ECB) wide-block mode over AES, in the form rclone's crypt remote
// uses for names. `cipher` runs in the wanted direction; `encCipher` is the same key set up for
// encryption (it makes the mask L). `data` is 1 to 128 blocks. Throws CipherFormatError.
QByteArray emeTransform(const AesBlockCipher& cipher, const AesBlockCipher& encCipher,
                        QByteArrayView tweak, QByteArrayView data);

// Doubling in GF(2^128), the block read little-endian; `out` may be `in`.
void emeMultByTwo(unsigned char* out, const unsigned char* in);

} // namespace tessary
