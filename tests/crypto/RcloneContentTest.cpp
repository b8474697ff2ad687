// Contents encrypted here must be readable by `rclone cat` from a crypt remote, and files that
// `rclone rcat` wrote must decrypt here; damage must be refused on both sides.
#include "crypto/CryptoErrors.h"
#include "crypto/FilenameCipher.h"
#include "crypto/KeyMaterial.h"
#include "crypto/RcloneDecryptor.h"
#include "crypto/RcloneEncryptor.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::Rclone;

namespace {

// Both sides start from the same password: key_ serves the code under test, and rclone_ is a crypt
// remote over the test's own temporary folder. Tests exchange files through that folder.
class RcloneContent : public ::testing::Test {
protected:
    // Scrypt is slow by design, so the key is derived once for the suite and shared by its tests.
    static void SetUpTestSuite() { key_ = deriveRcloneKey(SecretBytes(password().toUtf8())); }
    static QString password() { return QStringLiteral("content password"); }

    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        rclone_ = std::make_unique<Rclone>(password(), folder_.path());
    }

    // The name is encrypted with the same key, so the file lies where rclone looks for "secret:"
    // plus the plain name.
    QString storedPath(const QString& name) const
    {
        return folder_.filePath(encryptPathSegments(name, key_));
    }

    // ASSERT macros need a void function, and a failure leaves just this helper: the calling test
    // carries on.
    void store(const QString& name, const QByteArray& encrypted) const
    {
        QFile file(storedPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(encrypted), encrypted.size());
    }

    // A function with a return value cannot use ASSERT, so a failed open is recorded and an empty
    // array comes back.
    QByteArray stored(const QString& name) const
    {
        QFile file(storedPath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // The encryptor is told the plain size up front and gets a fresh 24-byte nonce. Pieces of
    // 100000 bytes straddle the 65536-byte blocks, so data must be carried over between pushes.
    static QByteArray encrypt(const QByteArray& plain)
    {
        RcloneEncryptor encryptor(key_, randomBytes(24), plain.size());
        QByteArray out;
        // Pieces of an odd size, as a file reader might hand them over.
        for (qsizetype at = 0; at < plain.size(); at += 100000)
            encryptor.push(QByteArrayView(plain).sliced(at, std::min<qsizetype>(100000, plain.size() - at)), out);
        // The loop does not run for empty content, so one empty push is made before finish.
        if (plain.isEmpty())
            encryptor.push({}, out);
        encryptor.finish();
        return out;
    }

    static QByteArray decrypt(const QByteArray& body)
    {
        RcloneDecryptor decryptor(key_);
        QByteArray out;
        // 77777 does not line up with the encrypted blocks either. finish receives out as well,
        // because it may still have plain bytes to deliver.
        for (qsizetype at = 0; at < body.size(); at += 77777)
            decryptor.push(QByteArrayView(body).sliced(at, std::min<qsizetype>(77777, body.size() - at)), out);
        decryptor.finish(out);
        return out;
    }

    static QByteArray randomData(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Fills whole 32-bit words, then the loop sets the rest: 65537 bytes are 16384 random
        // words and one byte by index. Sizes 0 and 1 get no random word.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        for (qint64 i = size / 4 * 4; i < size; ++i)
            bytes[i] = char(i);
        return bytes;
    }

    static inline SecretBytes key_;
    QTemporaryDir folder_;
    std::unique_ptr<Rclone> rclone_;
};

// The block size is 65536, so these are empty, tiny, one below, exactly one block, one above, and
// 48 full blocks with 12345 bytes left over.
const qint64 sizes[] = {0, 1, 65535, 65536, 65537, 3 * 1024 * 1024 + 12345};

} // namespace

TEST_F(RcloneContent, RcloneReadsWhatWeEncrypt)
{
    for (qint64 size : sizes) {
        const QString name = QStringLiteral("ours-%1.bin").arg(size);
        const QByteArray plain = randomData(size);
        store(name, encrypt(plain));
        const auto result = rclone_->run({"cat", "secret:" + name});
        EXPECT_EQ(result.exitCode, 0) << size << result.err.toStdString();
        // Compared inside EXPECT_TRUE so that a mismatch reports the size instead of printing
        // megabytes of data.
        EXPECT_TRUE(result.out == plain) << size << ": rclone read " << result.out.size() << " bytes";
    }
}

TEST_F(RcloneContent, WeDecryptWhatRcloneWrites)
{
    for (qint64 size : sizes) {
        const QString name = QStringLiteral("theirs-%1.bin").arg(size);
        const QByteArray plain = randomData(size);
        const auto result = rclone_->run({"rcat", "secret:" + name}, plain);
        // Without a successful upload there is no stored file to read, so the test stops here.
        ASSERT_EQ(result.exitCode, 0) << size << result.err.toStdString();
        const QByteArray body = stored(name);
        EXPECT_EQ(body.size(), RcloneChunkCipher::encryptedSize(size));
        EXPECT_TRUE(decrypt(body) == plain) << size;
    }
}

TEST_F(RcloneContent, DamageIsRefusedByBothAndAFlippedMagicMakesItPlain)
{
    const QByteArray plain = randomData(200000);
    const QByteArray body = encrypt(plain);
    struct Case { const char* what; qsizetype at; };
    // The header is 8 magic bytes and a 24-byte nonce, so the blocks begin at 32, each with a
    // 16-byte tag first. Offset 1032 is therefore inside the first block's data, and the last
    // offset is in the short fourth block.
    const Case cases[] = {{"nonce", 8 + 5}, {"first block", 32 + 1000}, {"last block", body.size() - 2}};
    for (const Case& c : cases) {
        QByteArray damaged = body;
        damaged[c.at] = char(damaged[c.at] ^ 0x20);
        store(QStringLiteral("damaged"), damaged);
        EXPECT_NE(rclone_->run({"cat", "secret:damaged"}).exitCode, 0) << c.what;
        EXPECT_THROW(decrypt(damaged), ContentCipherError) << c.what;
    }

    QByteArray flippedMagic = body;
    // The magic starts with a capital R. Without it the decryptor hands the whole body through
    // unchanged, header included, while rclone reports an error.
    flippedMagic[0] = 'r';
    store(QStringLiteral("magic"), flippedMagic);
    EXPECT_NE(rclone_->run({"cat", "secret:magic"}).exitCode, 0);
    EXPECT_TRUE(decrypt(flippedMagic) == flippedMagic);
}
