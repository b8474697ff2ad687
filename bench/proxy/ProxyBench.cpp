// A large object in rclone's format read through the local streaming proxy, next to a plain GET
// of the same plaintext stored unencrypted (the ceiling) and `rclone cat` through its crypt
// remote, in one run: MiB/s of each and their ratios, the proxy's peak memory (flat at any
// size: it holds one block and a bounded reply buffer per request), and the time to the first
// byte of a seek to the middle against a ranged GET of the plain object.
// Usage (with the test peers up: scripts/bench proxy_bench): proxy_bench [size in MiB, default 256].
// Each side runs in a child process of its own, so that its peak memory is its own: the proxy
// serves from one, the plain GET reads in another, rclone is a third; this process reads through
// the proxy.
#include "browser/StreamingProxy.h"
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
    std::printf("%ld\n", selfPeakRssKiB());
    return 0;
}

// Child: a plain GET of the unencrypted copy. Prints "<seconds> <peak RSS KiB> <sha256>".
int runPlain(const QString& bucket, const QString& key)
{
    const StorageProfile profile = downloadProfile(S3Peer::get(), bucket, false);
    const Read read = readWhole(presignObjectUrl(key, std::nullopt, false, std::nullopt, profile));
    std::printf("%.3f %ld %s\n", read.seconds, selfPeakRssKiB(), read.sha.constData());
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

    const qint64 size = (args.size() > 1 ? args[1].toLongLong() : 256) * mib;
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

    const Read proxied = readWhole(proxyUrl);
    QList<double> proxySeeks;
    QList<double> plainSeeks;
    for (int round = 0; round < seekRounds; ++round) {
        proxySeeks.append(timeToFirstByte(proxyUrl, size / 2));
        plainSeeks.append(timeToFirstByte(plainUrl, size / 2));
    }
    proxyChild.closeWriteChannel();
    if (!proxyChild.waitForFinished(60000) || proxyChild.exitCode() != 0)
        qFatal("the proxy child failed");
    const double proxyPeakMiB = proxyChild.readAllStandardOutput().trimmed().toDouble() / 1024;

    const QStringList plain = runBenchChild({QStringLiteral("--plain"), bucket, QStringLiteral("plain")});
    const QStringList rclone = runBenchChild({QStringLiteral("--rclone"), bucket, QStringLiteral("video")});
    if (proxied.bytes != size || proxied.sha != plain.value(2).toUtf8() || rclone.value(2) != plain.value(2))
        qFatal("the three reads differ");

    const auto rate = [size](double seconds) { return size / double(mib) / seconds; };
    const double plainSeconds = plain.value(0).toDouble();
    const double rcloneSeconds = rclone.value(0).toDouble();
    std::printf("object: %lld MiB of plaintext; in rclone's format and unencrypted on the S3 test server\n", size / mib);
    std::printf("through the proxy   %7.3f s  %8.1f MiB/s  proxy's peak RSS %6.1f MiB\n", proxied.seconds,
                rate(proxied.seconds), proxyPeakMiB);
    std::printf("plain GET           %7.3f s  %8.1f MiB/s  peak RSS %6.1f MiB\n", plainSeconds, rate(plainSeconds),
                plain.value(1).toDouble() / 1024);
    std::printf("rclone cat          %7.3f s  %8.1f MiB/s  peak RSS %6.1f MiB\n", rcloneSeconds, rate(rcloneSeconds),
                rclone.value(1).toDouble() / 1024);
    std::printf("MiB/s ratio proxy / plain GET: %.2f   proxy / rclone cat: %.2f\n", plainSeconds / proxied.seconds,
                rcloneSeconds / proxied.seconds);
    std::printf("first byte of a seek to the middle (median of %d): proxy %.1f ms, ranged plain GET %.1f ms\n",
                seekRounds, median(proxySeeks) * 1000, median(plainSeeks) * 1000);
    return 0;
}
