// A large object in rclone's format read through the local streaming proxy, next to a plain GET
// of the same plaintext stored unencrypted (the ceiling) and `rclone cat` through its crypt
// remote, at two sizes to show how the cost grows: seconds (median of rounds), the ratios, each
// side's peak memory (the proxy's flat at any size: it holds a few runs of blocks and a bounded
// reply buffer per request), and the time to the first byte of a seek to the middle against a
// ranged GET of the plain object.
// Usage (with the test peers up: scripts/bench proxy_bench): proxy_bench [size in MiB...,
// default 16 64]. Each side runs in a child process of its own, so that its peak memory is its
// own: the proxy serves from one, the plain GET reads in another, rclone is a third; this process
// reads through the proxy.
#include "browser/proxy/StreamingProxy.h"
#include "storage/PresignObjectUrl.h"
#include "transfers/DownloadRequest.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr int readRounds = 3;
constexpr int seekRounds = 7;

// SHA-256 by OpenSSL as the bytes stream past (Qt's own is far slower than the network here).
class StreamDigest {
public:
    StreamDigest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
    void add(QByteArrayView bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), size_t(bytes.size())); }
    QByteArray hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &size);
        return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

struct Read {
    double seconds = 0;
    qint64 bytes = 0;
    QByteArray sha;
};

// A whole GET, hashed as it arrives.
Read readWhole(const QByteArray& url)
{
    QElapsedTimer timer;
    timer.start();
    StreamDigest digest;
    Read read;
    S3StreamedResponse response = run(sendGetRequest(url, downloadRequestHeaders(url), nullptr));
    if (response.statusCode() != 200)
        qFatal("GET answered %d", response.statusCode());
    run(readBodyPieces(response, [&](QByteArrayView piece) {
        digest.add(piece);
        read.bytes += piece.size();
    }));
    read.seconds = timer.nsecsElapsed() / 1e9;
    read.sha = digest.hex();
    return read;
}

struct FirstByteReached {};

// Seconds from sending a ranged GET to its first body byte; the rest is not read.
double timeToFirstByte(const QByteArray& url, qint64 offset)
{
    S3Headers headers = downloadRequestHeaders(url);
    headers.set(QStringLiteral("range"), QStringLiteral("bytes=%1-").arg(offset));
    QElapsedTimer timer;
    timer.start();
    S3StreamedResponse response = run(sendGetRequest(url, headers, nullptr));
    if (response.statusCode() != 206)
        qFatal("ranged GET answered %d", response.statusCode());
    try {
        run(readBodyPieces(response, [](QByteArrayView) { throw FirstByteReached(); }));
    } catch (const FirstByteReached&) {
    }
    return timer.nsecsElapsed() / 1e9;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Child: the proxy over the bucket's profile. Prints the object's proxy address (its path is this
// process's token), serves until its standard input closes, then prints its peak RSS in KiB.
int runProxy(const QString& bucket, const QString& key, const QByteArray& nonce)
{
    const StorageProfile profile = downloadProfile(S3Peer::get(), bucket, true);
    const StreamingProxy proxy(profile, 0);
    const QByteArray url = presignObjectUrl(key, std::nullopt, false, std::nullopt, profile);
    std::printf("%s\n", qPrintable(streamingProxyAddress(url, nonce, proxy.port())));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QCoreApplication::exec();
    std::printf("%ld\n", procStatusKiB("VmHWM:"));
    return 0;
}

// Child: a plain GET of the unencrypted copy. Prints "<seconds> <peak RSS KiB> <sha256>".
int runPlain(const QString& bucket, const QString& key)
{
    const StorageProfile profile = downloadProfile(S3Peer::get(), bucket, false);
    const Read read = readWhole(presignObjectUrl(key, std::nullopt, false, std::nullopt, profile));
    std::printf("%.3f %ld %s\n", read.seconds, procStatusKiB("VmHWM:"), read.sha.constData());
    return 0;
}

void upload(const QString& bucket, const QString& source, const QString& target)
{
    Rclone rclone(downloadPassword(), "s3:" + bucket, false);
    rclone.addS3Remote(S3Peer::get());
    // One PUT: the test server's multipart handling is not what is measured here.
    const ProcessResult put =
        rclone.run({QStringLiteral("copyto"), QStringLiteral("--s3-upload-cutoff"), QStringLiteral("5G"), source, target});
    if (put.exitCode != 0)
        qFatal("rclone upload failed: %s", put.err.constData());
}

struct SizeFigures {
    QList<BenchSide> sides;
    double proxySeek = 0;
    double plainSeek = 0;
};

// Reads of one object of `size` bytes, each side readRounds times, in turns.
SizeFigures measure(qint64 size)
{
    QTemporaryDir dir;
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const QString source = dir.filePath(QStringLiteral("source"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the source file");
        const QByteArray chunk = patternBytes(mib, 3);
        for (qint64 written = 0; written < size; written += mib)
            file.write(chunk.constData(), std::min(mib, size - written));
    }
    upload(bucket, source, "s3:" + bucket + "/plain");
    upload(bucket, source, QStringLiteral("secret:video"));
    QFile::remove(source);

    const StorageProfile profile = downloadProfile(peer, bucket, true);
    const QByteArray encryptedUrl = presignObjectUrl(QStringLiteral("video.bin"), std::nullopt, false, std::nullopt, profile);
    const QByteArray plainUrl = presignObjectUrl(QStringLiteral("plain"), std::nullopt, false, std::nullopt, profile);
    S3Headers headerRange = downloadRequestHeaders(encryptedUrl);
    headerRange.set(QStringLiteral("range"), QStringLiteral("bytes=0-31"));
    S3StreamedResponse head = run(sendGetRequest(encryptedUrl, headerRange, nullptr));
    const QByteArray nonce = run(head.readAll()).mid(8, 24);

    QProcess proxyChild;
    proxyChild.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proxyChild.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--proxy"), bucket, QStringLiteral("video.bin"), QString::fromLatin1(nonce.toHex())});
    if (!proxyChild.waitForReadyRead(30000))
        qFatal("the proxy child did not start");
    const QByteArray proxyUrl = proxyChild.readLine().trimmed();

    QList<double> proxySeconds;
    QList<double> plainSeconds;
    QList<double> rcloneSeconds;
    long plainPeak = 0;
    long rclonePeak = 0;
    for (int round = 0; round < readRounds; ++round) {
        const Read proxied = readWhole(proxyUrl);
        const QStringList plain = runBenchChild({QStringLiteral("--plain"), bucket, QStringLiteral("plain")});
        const QStringList rclone = runBenchChild({QStringLiteral("--rclone"), bucket, QStringLiteral("video")});
        if (proxied.bytes != size || proxied.sha != plain.value(2).toUtf8() || rclone.value(2) != plain.value(2))
            qFatal("the three reads differ");
        proxySeconds.append(proxied.seconds);
        plainSeconds.append(plain.value(0).toDouble());
        rcloneSeconds.append(rclone.value(0).toDouble());
        plainPeak = std::max(plainPeak, plain.value(1).toLong());
        rclonePeak = std::max(rclonePeak, rclone.value(1).toLong());
    }
    QList<double> proxySeeks;
    QList<double> plainSeeks;
    for (int round = 0; round < seekRounds; ++round) {
        proxySeeks.append(timeToFirstByte(proxyUrl, size / 2));
        plainSeeks.append(timeToFirstByte(plainUrl, size / 2));
    }
    proxyChild.closeWriteChannel();
    if (!proxyChild.waitForFinished(60000) || proxyChild.exitCode() != 0)
        qFatal("the proxy child failed");
    const long proxyPeak = proxyChild.readAllStandardOutput().trimmed().toLong();

    return {{{QStringLiteral("through the proxy"), median(proxySeconds), proxyPeak},
             {QStringLiteral("plain GET"), median(plainSeconds), plainPeak},
             {QStringLiteral("rclone cat"), median(rcloneSeconds), rclonePeak}},
            median(proxySeeks),
            median(plainSeeks)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--proxy"))
        return runProxy(args[2], args[3], QByteArray::fromHex(args[4].toLatin1()));
    if (args.size() == 4 && args[1] == QLatin1String("--plain"))
        return runPlain(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("--rclone"))
        return runRcloneCatChild(args[2], args[3]);

    QList<qint64> sizes;
    for (const QString& arg : args.mid(1))
        sizes.append(arg.toLongLong() * mib);
    if (sizes.isEmpty())
        sizes = {16 * mib, 64 * mib};
    for (const qint64 size : sizes) {
        const SizeFigures figures = measure(size);
        printBenchComparison(QStringLiteral("%1 MiB of plaintext, in rclone's format and unencrypted on the S3 test server "
                                            "(median of %2 reads each)")
                                 .arg(size / mib)
                                 .arg(readRounds),
                             figures.sides);
        std::printf("  MiB/s:");
        for (const BenchSide& side : figures.sides)
            std::printf("  %s %.1f", qPrintable(side.label), size / double(mib) / side.seconds);
        std::printf("\n  first byte of a seek to the middle (median of %d): proxy %.1f ms, ranged plain GET %.1f ms\n",
                    seekRounds, figures.proxySeek * 1000, figures.plainSeek * 1000);
    }
    return 0;
}
