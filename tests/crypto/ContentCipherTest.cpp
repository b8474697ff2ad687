/*
 * Tests content encryption from the block arithmetic up to the device and the upload stream built
 * on it. An encrypted body is a 32-byte header (8 bytes of magic, 24 of nonce) followed by blocks
 * of up to 65536 plain bytes, each 16 bytes longer when sealed. The helpers use a fixed nonce, a
 * fixed key and seeded content, so the output of encryptWhole is the reference that the device and
 * the stream must match byte for byte. Encryptor and decryptor take data through push and must be
 * closed with finish, which reports input that ended too early.
 */
#include "crypto/CryptoErrors.h"
#include "crypto/EncryptingDevice.h"
#include "crypto/RcloneChunkCipher.h"
#include "crypto/RcloneDecryptor.h"
#include "crypto/RcloneEncryptor.h"
#include "crypto/UploadEncryption.h"
#include "support/Async.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>

using namespace tessary;
using Cipher = RcloneChunkCipher;

namespace {

SecretBytes zeroKey()
{
    return SecretBytes(80);
}

QByteArray sequenceNonce()
{
    QByteArray nonce(24, '\0');
    // Bytes 1 to 24 all differ, so a shifted or swapped nonce byte changes the result.
    for (int i = 0; i < 24; ++i)
        nonce[i] = char(i + 1);
    return nonce;
}

SecretBytes testKey()
{
    SecretBytes key(80);
    // The cast wraps at 256: index 36 gives 255 and index 37 gives 262, stored as 6. As 7 is odd,
    // all 80 bytes still differ.
    for (int i = 0; i < 80; ++i)
        key.data()[i] = char(i * 7 + 3);
    return key;
}

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeding from the size makes every call with the same size return the same bytes, so a test
    // can ask for its content again instead of keeping it.
    QRandomGenerator generator(size + 1);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

QByteArray encryptWhole(const QByteArray& plain, const SecretBytes& key = testKey())
{
    // The length is declared up front, which is how push knows the last block. It has emitted
    // everything once that length is in, and finish only checks, adding no output.
    RcloneEncryptor encryptor(key, sequenceNonce(), plain.size());
    QByteArray out = encryptor.push(plain);
    encryptor.finish();
    return out;
}

// Feeds `body` to a decryptor in pieces of the given sizes (cycled) and returns the plaintext.
QByteArray decryptInPieces(const QByteArray& body, QList<qsizetype> sizes, const SecretBytes& key = testKey())
{
    RcloneDecryptor decryptor(key);
    QByteArray out;
    qsizetype at = 0;
    for (int i = 0; at < body.size(); ++i) {
        // With sizes {7, 25, 3} the pieces end at 7, 32, 35, 42 and so on, the second one exactly
        // at the end of the header. The minimum cuts the last piece to what is left. An empty body
        // gets no push at all, only finish.
        const qsizetype n = std::min(sizes[i % sizes.size()], body.size() - at);
        decryptor.push(QByteArrayView(body).sliced(at, n), out);
        at += n;
    }
    // The decryptor is not told the body's length, so it can take a partial block for the last one
    // only here.
    decryptor.finish(out);
    return out;
}

} // namespace

TEST(ContentCipher, PublishedOneByteVector)
{
    const QByteArray encrypted = [] {
        RcloneEncryptor encryptor(zeroKey(), sequenceNonce(), 1);
        return encryptor.push(QByteArray("\x01", 1));
    }();
    // The result is 49 bytes: 8 of magic, 24 of nonce, and 17 for one plain byte with its 16 bytes
    // of overhead. The magic needs its explicit length because it ends in zero bytes.
    EXPECT_EQ(encrypted, QByteArray("RCLONE\0\0", 8) + sequenceNonce()
                             + QByteArray::fromHex("095b446cd6237bbcb08d09fb524ce565aa"));
    EXPECT_EQ(decryptInPieces(encrypted, {1}, zeroKey()), QByteArray("\x01", 1));
}

TEST(ContentCipher, SizeArithmetic)
{
    // For 65537 bytes the sum is 32 + 65552 + 17 = 65601: a second block for the one extra byte. 5
    // GiB is exactly 81920 blocks, and its size no longer fits 32 bits.
    const std::pair<qint64, qint64> sizes[] = {
        {0, 32}, {1, 49}, {65535, 65583}, {65536, 65584}, {65537, 65601}, {131072, 131136},
        {5LL << 30, 32 + (5LL << 30) + 16 * 81920}};
    for (auto [plain, encrypted] : sizes) {
        EXPECT_EQ(Cipher::encryptedSize(plain), encrypted) << plain;
        EXPECT_EQ(Cipher::plainSize(encrypted), plain) << encrypted;
    }
    // 0 and 31 are shorter than the header. 33 and 48 leave 1 and 16 bytes after it, too few for a
    // block with content. 65600 would be a full block followed by an empty one, which the format
    // does not write.
    for (qint64 impossible : {0LL, 31LL, 33LL, 48LL, 65584LL + 16})
        EXPECT_THROW(Cipher::plainSize(impossible), ContentCipherError) << impossible;

    // 200000 = 3 * 65536 + 3392, so the offset lies in block 3, counted from 0, and 3392 plain
    // bytes of that block come before it.
    const Cipher::SeekPoint seek = Cipher::seekPoint(200000);
    EXPECT_EQ(seek.block, 3);
    EXPECT_EQ(seek.cipherOffset, 32 + 65552 * 3);
    EXPECT_EQ(seek.skipPlain, 3392);
}

TEST(ContentCipher, AddToNonceCarries)
{
    struct Case { QByteArray start; qint64 n; QByteArray expected; };
    const Case cases[] = {
        {QByteArray::fromHex("ff00"), 1, QByteArray::fromHex("0001")},
        {QByteArray::fromHex("fe00"), 3, QByteArray::fromHex("0101")},
        {QByteArray::fromHex("ffff"), 1, QByteArray::fromHex("0000")},
        {QByteArray::fromHex("0000"), 0x10203, QByteArray::fromHex("0302")},
    };
    for (const Case& c : cases) {
        // For "ffff" the other 22 bytes are 0xff too, so the carry runs through all 24 bytes and
        // the counter wraps to zero. Byte 0 is the lowest: 0xfe + 3 is 0x101, giving 01 with 1
        // carried into byte 1.
        QByteArray nonce = c.start + QByteArray(22, c.start == QByteArray::fromHex("ffff") ? '\xff' : '\0');
        Cipher::addToNonce(reinterpret_cast<unsigned char*>(nonce.data()), c.n);
        EXPECT_EQ(nonce.first(2), c.expected) << c.start.toHex().toStdString();
    }
    // The table compares two bytes only, so the third byte of 0x10203 is checked here.
    QByteArray nonce(24, '\0');
    Cipher::addToNonce(reinterpret_cast<unsigned char*>(nonce.data()), 0x10203);
    EXPECT_EQ(nonce.first(3), QByteArray::fromHex("030201"));
    EXPECT_THROW(Cipher::addToNonce(reinterpret_cast<unsigned char*>(nonce.data()), -1),
                 std::invalid_argument);
}

TEST(ContentCipher, EncryptorEmitsHeaderOnceAndTheLastBlockWithTheLastPiece)
{
    // 65547 bytes in pieces of 10 (the last of 7): the first block comes with the piece that
    // passes 65536, the 11-byte last block with the last piece, nothing with the others.
    const QByteArray plain = pattern(65547);
    RcloneEncryptor encryptor(testKey(), sequenceNonce(), plain.size());
    QList<QByteArray> outputs;
    for (qsizetype at = 0; at < plain.size(); at += 10)
        outputs.append(encryptor.push(QByteArrayView(plain).sliced(at, std::min<qsizetype>(10, plain.size() - at))));
    encryptor.finish();
    ASSERT_EQ(outputs.size(), 6555);
    for (int i = 0; i < outputs.size(); ++i) {
        // Piece 6553 covers bytes 65530 to 65539 and completes the first block. Piece 6554 brings
        // the last 7, and the 11 bytes past the edge come out as 11 + 16 = 27.
        const qsizetype expected = i == 0 ? 32 : i == 6553 ? 65552 : i == 6554 ? 27 : 0;
        ASSERT_EQ(outputs[i].size(), expected) << "piece " << i;
    }
    EXPECT_EQ(outputs.join(), encryptWhole(plain));

    // Sizes around the block edge: empty, exact blocks (no trailing block), and one more.
    for (qint64 size : {0, 65536, 131072, 131073}) {
        const QByteArray whole = encryptWhole(pattern(size));
        EXPECT_EQ(whole.size(), Cipher::encryptedSize(size)) << size;
        EXPECT_EQ(whole.first(32), Cipher::fileMagic().toByteArray() + sequenceNonce());
    }
}

TEST(ContentCipher, EncryptorRefusesASourceOfTheWrongLength)
{
    // The surplus byte is refused by push itself, without waiting for finish.
    RcloneEncryptor longer(testKey(), sequenceNonce(), 5);
    EXPECT_THROW(longer.push(QByteArray(6, 'x')), ContentCipherError);

    RcloneEncryptor shorter(testKey(), sequenceNonce(), 70000);
    // 65536 of the 66000 bytes fill a block. The other 464 are held back, because 4000 more were
    // declared, and finish throws as those never came.
    const QByteArray out = shorter.push(QByteArray(66000, 'x'));
    EXPECT_EQ(out.size(), 32 + 65552); // the short last block is never sealed early
    EXPECT_THROW(shorter.finish(), ContentCipherError);
}

TEST(ContentCipher, DecryptorTakesAnySplit)
{
    for (qint64 size : {0, 1, 65535, 65536, 65537, 200000}) {
        const QByteArray plain = pattern(size);
        const QByteArray body = encryptWhole(plain);
        // {31, 65552} stops one byte short of the header, {65553} is one more than a sealed block,
        // and 1 << 20 takes each of these bodies in one push.
        const QList<QList<qsizetype>> splits = {{1}, {7, 25, 3}, {31, 65552}, {65553}, {1 << 20}};
        for (const auto& split : splits) {
            if (split == QList<qsizetype>{1} && size > 70000)
                continue;
            EXPECT_EQ(decryptInPieces(body, split), plain) << size << " split " << split.first();
        }
    }
}

TEST(ContentCipher, DecryptorPassesPlainBodiesThrough)
{
    const QByteArray bodies[] = {QByteArray(), QByteArray("R"), QByteArray("RCLON"),
                                 QByteArray("RCLONE\0", 7), QByteArray("RCLONX\0\0 and more text"),
                                 QByteArray("plain text of any length") + pattern(100000)};
    // Some of these bodies end while they still match the magic. The decryptor has to hold such
    // bytes back until finish, where they come out as plain content.
    for (const QByteArray& body : bodies) {
        RcloneDecryptor decryptor(testKey());
        EXPECT_EQ(decryptInPieces(body, {3}), body) << body.left(10).toStdString();
    }
    // A flipped magic byte makes an encrypted body plain: it passes through as it is.
    QByteArray flipped = encryptWhole(pattern(1000));
    flipped[2] = 'X';
    EXPECT_EQ(decryptInPieces(flipped, {100}), flipped);
}

TEST(ContentCipher, DecryptorFailsOnDamageWithoutPassingItsPlaintext)
{
    const QByteArray plain = pattern(150000);
    const QByteArray body = encryptWhole(plain);
    struct Case { const char* what; QByteArray body; SecretBytes key; };
    // Toggling one bit always changes the byte, whatever it was, and the lambda works on a copy so
    // the cases stay independent.
    auto flip = [&](qsizetype at) { QByteArray b = body; b[at] = char(b[at] ^ 1); return b; };
    // 150000 bytes make two full blocks and one of 18928. Swapped blocks are intact in themselves
    // and must fail on their position, as the nonce counts up with each block. The header cut to
    // 31 bytes still begins with the magic, so it must not pass as plain.
    const Case cases[] = {
        {"nonce byte", flip(20), testKey()},
        {"first block", flip(32 + 100), testKey()},
        {"second block tag", flip(32 + 65552 + 3), testKey()},
        {"last block", flip(body.size() - 1), testKey()},
        {"wrong key", body, zeroKey()},
        {"header cut short", body.first(31), testKey()},
        {"last block under 17 bytes", body.first(32 + 2 * 65552 + 16), testKey()},
        {"last block cut", body.first(body.size() - 1), testKey()},
        {"blocks out of order", body.first(32) + body.sliced(32 + 65552, 65552) + body.sliced(32, 65552),
         testKey()},
    };
    for (const Case& c : cases) {
        RcloneDecryptor decryptor(c.key);
        QByteArray out;
        bool failed = false;
        try {
            for (qsizetype at = 0; at < c.body.size(); at += 65552)
                decryptor.push(QByteArrayView(c.body).sliced(at, std::min<qsizetype>(65552, c.body.size() - at)), out);
            decryptor.finish(out);
        } catch (const ContentCipherError&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << c.what;
        // Whatever came out before the failure is authentic plaintext from the start of the file.
        EXPECT_EQ(out, plain.first(out.size())) << c.what;
        // Only whole blocks may have been released: 65536 bytes when the second block is damaged,
        // 131072 when the last one is.
        EXPECT_EQ(out.size() % 65536, 0) << c.what;
        // A failure is final: the same decryptor must refuse further input instead of resuming at
        // a later block.
        EXPECT_THROW(decryptor.push(QByteArray(1, 'x')), ContentCipherError) << c.what;
    }
}

TEST(ContentCipher, RangeDecryptionFromASeekPoint)
{
    const QByteArray plain = pattern(300000);
    const QByteArray body = encryptWhole(plain);
    for (qint64 offset : {0, 65535, 65536, 200000, 299999}) {
        const Cipher::SeekPoint seek = Cipher::seekPoint(offset);
        // This form takes the nonce and the block number from the caller, so the input starts at a
        // block and not at the header. For offset 200000 that is cipher byte 196688. A block is
        // authenticated as a whole, so the 3392 bytes before the offset are decrypted too and
        // dropped afterwards.
        RcloneDecryptor decryptor(testKey(), sequenceNonce(), seek.block);
        QByteArray out = decryptor.push(QByteArrayView(body).sliced(seek.cipherOffset));
        decryptor.finish(out);
        EXPECT_EQ(out.sliced(seek.skipPlain), plain.sliced(offset)) << offset;
    }
}

TEST(ContentCipher, EncryptingDeviceReadsAndSeeksLikeTheWholeCiphertext)
{
    for (qint64 size : {0, 1, 65536, 200000}) {
        const QByteArray plain = pattern(size);
        const QByteArray expected = encryptWhole(plain);
        QBuffer source;
        source.setData(plain);
        source.open(QIODevice::ReadOnly);
        EncryptingDevice device(&source, size, testKey(), sequenceNonce());
        EXPECT_EQ(device.size(), expected.size());

        QByteArray read;
        // The steps run 1, 8, 29, 92 and so on, so the first two reads end inside the header.
        qsizetype step = 1;
        while (!device.atEnd()) {
            const QByteArray piece = device.read(step);
            // Also stops the loop if the device gives nothing while atEnd() is still false.
            ASSERT_FALSE(piece.isEmpty()) << size;
            read += piece;
            step = step * 3 + 5; // odd sizes, small and larger than a block
        }
        EXPECT_EQ(read, expected) << size;

        for (qint64 pos : {qint64(0), qint64(5), qint64(32), qint64(33), expected.size() - 1,
                           expected.size() / 2, expected.size()}) {
            // Size 0 has a ciphertext of 32 bytes, so position 33 does not exist there.
            if (pos > expected.size())
                continue;
            ASSERT_TRUE(device.seek(pos)) << pos;
            EXPECT_EQ(device.readAll(), expected.sliced(pos)) << size << " at " << pos;
        }
    }
}

TEST(ContentCipher, EncryptingDeviceFailsOnASourceOfTheWrongLength)
{
    for (qint64 actual : {100000, 100001, 99999, 70000}) {
        QBuffer source;
        source.setData(pattern(actual));
        source.open(QIODevice::ReadOnly);
        EncryptingDevice device(&source, 100000, testKey(), sequenceNonce());
        QByteArray out;
        char buffer[40000];
        qint64 n = 0;
        // read() returns 0 at the end and -1 on an error. Both end the loop, and n keeps the value
        // that tells them apart below. The buffer is smaller than a block, so one sealed block is
        // spread over several reads.
        while ((n = device.read(buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        if (actual == 100000) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(out.size(), device.size());
        } else {
            EXPECT_EQ(n, -1) << actual;
            EXPECT_TRUE(device.errorString().contains("declared")) << device.errorString().toStdString();
        }
    }
}

namespace {
// A pipe-like source: no positions, no seeking, data handed out in small reads.
class SequentialSource : public QIODevice {
public:
    explicit SequentialSource(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // QIODevice may already have moved data into its own buffer, so the base class count has to be
    // added.
    qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        // Gives at most 1000 bytes, however many are asked for, and 0 once the data is used up.
        const qint64 n = std::min<qint64>({max, 1000, data_.size() - at_});
        std::memcpy(out, data_.constData() + at_, n);
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 at_ = 0;
};
} // namespace

TEST(ContentCipher, EncryptingDeviceOverASequentialSource)
{
    const QByteArray plain = pattern(150000);
    SequentialSource source(plain);
    EncryptingDevice device(&source, plain.size(), testKey(), sequenceNonce());
    EXPECT_TRUE(device.isSequential());
    // The source hands out at most 1000 bytes at a time, so filling one block of 65536 takes at
    // least 66 calls to its readData, and a short read must not be taken for the end.
    EXPECT_TRUE(device.readAll() == encryptWhole(plain));
    EXPECT_FALSE(device.seek(0));
}

namespace {
// The list is taken by value so that the coroutine frame owns it while the pieces are drawn one by
// one.
QCoro::AsyncGenerator<QByteArray> pieces(QList<QByteArray> list)
{
    for (QByteArray& piece : list)
        co_yield std::move(piece);
}

// state is kept by reference and must outlive the returned task, whereas input is moved into it.
QCoro::Task<QList<QByteArray>> collect(QList<QByteArray> input, UploadStreamState& state)
{
    QList<QByteArray> out;
    auto stream = encryptUploadStream(pieces(std::move(input)), state);
    QCORO_FOREACH(const QByteArray& piece, stream) {
        out.append(piece);
    }
    co_return out;
}
} // namespace

TEST(ContentCipher, UploadStreamYieldsForEveryPieceAndChecksTheSize)
{
    const QByteArray plain = pattern(70000);
    const QList<QByteArray> input = {QByteArray(), plain.first(30000), plain.sliced(30000, 40000), QByteArray()};

    UploadStreamState encrypted{70000, 0, std::make_unique<RcloneEncryptor>(testKey(), sequenceNonce(), 70000)};
    // The 30000-byte piece fills no block and yields an empty one. The 40000-byte piece completes
    // the first block and the 4464 bytes after it. The output thus keeps one piece for each input
    // piece.
    const QList<QByteArray> out = test::run(collect(input, encrypted));
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].size(), 32); // the header comes with the first piece, even an empty one
    EXPECT_EQ(out[1].size(), 0);
    EXPECT_EQ(out.join(), encryptWhole(plain));
    EXPECT_EQ(encrypted.bytesRead, 70000);

    // Without an encryptor the pieces pass through unchanged, the empty ones included.
    UploadStreamState plainState{70000, 0, nullptr};
    EXPECT_EQ(test::run(collect(input, plainState)), input);

    // With 69999 declared, the data runs over. With 70001, the missing byte can be noticed only
    // when the input ends.
    for (qint64 declared : {69999, 70001}) {
        UploadStreamState wrong{declared, 0, std::make_unique<RcloneEncryptor>(testKey(), sequenceNonce(), declared)};
        EXPECT_THROW(test::run(collect(input, wrong)), ContentCipherError) << declared;
    }
}
