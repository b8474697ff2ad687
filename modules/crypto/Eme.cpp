/*
 * Enciphers or deciphers a run of blocks so that each output block depends on the whole input and
 * the tweak. Each block is masked and passed through AES, all results are mixed into one mask, and
 * a second AES pass with the first masks follows. Both directions run the same steps; only the
 * direction of the cipher argument differs, while the masks come from encCipher in both.
 */
#include "crypto/Eme.h"

#include "crypto/CryptoErrors.h"

#include <array>
#include <cstring>
#include <vector>

namespace tessary {

namespace {
constexpr qsizetype blockBytes = 16;
constexpr qsizetype maxBlocks = 128;
using Block = std::array<unsigned char, blockBytes>;

void xorInto(unsigned char* out, const unsigned char* a, const unsigned char* b)
{
    for (qsizetype i = 0; i < blockBytes; ++i)
        out[i] = a[i] ^ b[i];
}
} // namespace

void emeMultByTwo(unsigned char* out, const unsigned char* in)
{
    // Built in a temporary because out may be in, and each byte needs the old top bit of the one
    // before it. The bit leaving byte 15 is folded back as 0x87: a block with only byte 15 set to
    // 0x80 becomes 0x87 in byte 0 and zeros elsewhere.
    Block t;
    t[0] = static_cast<unsigned char>(in[0] << 1);
    if (in[15] >= 0x80)
        t[0] ^= 0x87;
    for (qsizetype i = 1; i < blockBytes; ++i)
        t[i] = static_cast<unsigned char>((in[i] << 1) | (in[i - 1] >> 7));
    std::memcpy(out, t.data(), blockBytes);
}

QByteArray emeTransform(const AesBlockCipher& cipher, const AesBlockCipher& encCipher,
                        QByteArrayView tweak, QByteArrayView data)
{
    if (tweak.size() != blockBytes)
        throw CipherFormatError(QStringLiteral("Tweak must be 16 bytes long, is %1").arg(tweak.size()));
    if (data.size() % blockBytes != 0)
        throw CipherFormatError(
            QStringLiteral("Data P must be a multiple of 16 long, is %1").arg(data.size()));
    const qsizetype m = data.size() / blockBytes;
    // Empty data passes the multiple-of-16 test and is refused here; the upper bound is 128 * 16 =
    // 2048 bytes.
    if (m < 1 || m > maxBlocks)
        throw CipherFormatError(QStringLiteral("EME operates on 1 to %1 block-cipher blocks, you passed %2")
                                    .arg(maxBlocks).arg(m));

    const auto* t = reinterpret_cast<const unsigned char*>(tweak.data());
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    QByteArray result(data.size(), Qt::Uninitialized);
    auto* c = reinterpret_cast<unsigned char*>(result.data());

    std::vector<Block> lTable(m);
    // Starts from the encrypted zero block and doubles before storing, so entry 0 already holds
    // twice L, entry 1 four times L, and so on.
    Block l{};
    encCipher.processBlock(l.data(), l.data());
    for (qsizetype j = 0; j < m; ++j) {
        emeMultByTwo(l.data(), l.data());
        lTable[j] = l;
    }

    // c holds PPP, then CCC, then the output, block by block in place.
    for (qsizetype j = 0; j < m; ++j) {
        unsigned char* block = c + j * blockBytes;
        xorInto(block, p + j * blockBytes, lTable[j].data());
        cipher.processBlock(block, block);
    }

    // mp sums the tweak and all blocks of the first pass, which is how every input block
    // influences every output block.
    Block mp;
    xorInto(mp.data(), c, t);
    for (qsizetype j = 1; j < m; ++j)
        xorInto(mp.data(), mp.data(), c + j * blockBytes);

    Block mc;
    cipher.processBlock(mp.data(), mc.data());
    Block mask;
    xorInto(mask.data(), mp.data(), mc.data());

    // Block 0 is skipped: it takes up the difference below. Block 1 gets the mask doubled once,
    // block 2 doubled twice.
    for (qsizetype j = 1; j < m; ++j) {
        emeMultByTwo(mask.data(), mask.data());
        unsigned char* block = c + j * blockBytes;
        xorInto(block, block, mask.data());
    }

    Block ccc0;
    // Must follow the masking loop, as it sums the masked blocks. With a single block it is just
    // mc XOR tweak.
    xorInto(ccc0.data(), mc.data(), t);
    for (qsizetype j = 1; j < m; ++j)
        xorInto(ccc0.data(), ccc0.data(), c + j * blockBytes);
    std::memcpy(c, ccc0.data(), blockBytes);

    for (qsizetype j = 0; j < m; ++j) {
        unsigned char* block = c + j * blockBytes;
        cipher.processBlock(block, block);
        xorInto(block, block, lTable[j].data());
    }
    return result;
}

} // namespace tessary
