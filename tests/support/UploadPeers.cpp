/*
 * Makes the inputs and checks of upload tests: storage profiles aimed at a local port,
 * reproducible file contents, and reads of stored objects through the aws command line.
 * patternBytes and writePatternFile draw on the same block generator, so for one size and seed the
 * bytes in memory and the bytes in the file agree. Write failures and failing aws runs throw
 * std::runtime_error, while sameFileContents answers false for a file it cannot open.
 */
#include "support/UploadPeers.h"

#include "crypto/KeyMaterial.h"

#include <QFile>
#include <QtEndian>
#include <stdexcept>

namespace tessary::test::upload {

StorageProfile uploadProfile(const S3Peer& peer, quint16 port, const QString& bucket,
                             const std::optional<QString>& password)
{
    StorageProfile profile = peer.profile(bucket);
    profile.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(port);
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    // Both keys start from the same UTF-8 bytes: encryptionKey takes them in base64,
    // rcloneDerivedKey is derived from them unencoded. Without a password these fields stay as
    // peer.profile left them.
    if (password) {
        profile.encryptionKey = SecretBytes(password->toUtf8().toBase64());
        profile.rcloneDerivedKey = deriveRcloneKey(SecretBytes(password->toUtf8()));
        profile.filepathEncryptionEnabled = true;
    }
    return profile;
}

namespace {
constexpr qint64 patternBlock = 65536;

// One 64 KiB block of the pattern: a xorshift stream seeded by the seed and the block index.
QByteArray patternBlockBytes(quint32 seed, qint64 block)
{
    QByteArray bytes(patternBlock, Qt::Uninitialized);
    // A xorshift state of zero would stay zero for good; the constant keeps seed 0 with block 0
    // from starting there.
    quint64 state = (quint64(seed) << 32) ^ quint64(block) ^ 0x9E3779B97F4A7C15ULL;
    for (qsizetype i = 0; i < bytes.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // A fixed byte order gives the same pattern on every host. The block size is a multiple of
        // 8, so the last write ends exactly at the buffer's end.
        qToLittleEndian(state, bytes.data() + i);
    }
    return bytes;
}
} // namespace

QByteArray patternBytes(qint64 size, quint32 seed)
{
    QByteArray bytes;
    bytes.reserve(size);
    // The last block is cut to fit: for 100000 bytes, block 0 gives 65536 and block 1 the
    // remaining 34464. Size 0 gives an empty array.
    for (qint64 block = 0; bytes.size() < size; ++block)
        bytes += patternBlockBytes(seed, block).left(size - bytes.size());
    return bytes;
}

void writePatternFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    for (qint64 block = 0; block * patternBlock < size; ++block) {
        const QByteArray bytes = patternBlockBytes(seed, block).left(size - block * patternBlock);
        if (file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

bool sameFileContents(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    if (first.size() != second.size())
        return false;
    // The sizes are known to be equal here, so the end of the first file is also the end of the
    // second; two empty files skip the loop and count as the same.
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

QProcessEnvironment awsEnvironment(const S3Peer& peer)
{
    // The inserts replace inherited values of the same names, in this copy only, not in the test
    // process itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("AWS_CA_BUNDLE"));
    env.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), peer.accessKey);
    env.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), peer.secretKey);
    env.insert(QStringLiteral("AWS_DEFAULT_REGION"), peer.region);
    return env;
}

void awsDownload(const S3Peer& peer, const QString& bucket, const QString& key, const QString& localPath)
{
    const ProcessResult result =
        runProcess(QStringLiteral("/usr/bin/aws"),
                   {QStringLiteral("s3"), QStringLiteral("cp"), QStringLiteral("--only-show-errors"),
                    QStringLiteral("--endpoint-url"), peer.endpoint, "s3://" + bucket + "/" + key, localPath},
                   {}, awsEnvironment(peer));
    if (result.exitCode != 0)
        throw std::runtime_error(("aws s3 cp failed: " + result.err).toStdString());
}

QByteArray awsHeadObject(const S3Peer& peer, const QString& bucket, const QString& key)
{
    const ProcessResult result =
        runProcess(QStringLiteral("/usr/bin/aws"),
                   {QStringLiteral("s3api"), QStringLiteral("head-object"), QStringLiteral("--endpoint-url"),
                    peer.endpoint, QStringLiteral("--bucket"), bucket, QStringLiteral("--key"), key},
                   {}, awsEnvironment(peer));
    if (result.exitCode != 0)
        throw std::runtime_error(("aws s3api head-object failed: " + result.err).toStdString());
    return result.out;
}

} // namespace tessary::test::upload
