// Signing and payload hashing throughput. A 1 Gbit/s upload moves about 120 MiB/s; over plain
// HTTP every body is hashed into the signature, so hashing must stay well above that, and signing
// itself must cost microseconds per request (one per 5 MiB part).

#include "platform/Hashes.h"
#include "storage/Presign.h"
#include "storage/S3Client.h"
#include "storage/SigV4.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

using namespace tessary;

namespace {

S3Client benchClient(bool useSSL)
{
    S3ClientSettings settings;
    settings.endpoint = QStringLiteral("storage.example.com");
    settings.port = useSSL ? 443 : 9000;
    settings.useSSL = useSSL;
    settings.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    settings.secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    settings.region = QStringLiteral("eu-central-1");
    return S3Client(settings);
}

QByteArray payload(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31);
    return bytes;
}

void BM_Sha256Payload(benchmark::State& state)
{
    const QByteArray body = payload(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256Hex(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_Sha256Payload)->Arg(64 * 1024)->Arg(5 * 1024 * 1024);

// A 5 MiB part over plain HTTP: the body hashed from a device, then signed.
void BM_SignPartFromDevice(benchmark::State& state)
{
    QByteArray body = payload(5 * 1024 * 1024);
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    const S3Client client = benchClient(false);
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = QStringLiteral("photos");
    options.object = QStringLiteral("dir/big file.bin");
    options.queries = {{QStringLiteral("partNumber"), QStringLiteral("7")}, {QStringLiteral("uploadId"), QStringLiteral("abc")}};
    options.body = S3Body::fromDevice(&device, body.size());
    const QDateTime date = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(client.transport().signedRequest(options, QStringLiteral("eu-central-1"), date));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_SignPartFromDevice);

// Signing alone (HTTPS: unsigned payload), per request.
void BM_SignRequest(benchmark::State& state)
{
    const S3Client client = benchClient(true);
    S3RequestOptions options;
    options.bucket = QStringLiteral("photos");
    options.queries = {{QStringLiteral("prefix"), QStringLiteral("photos/2024/")}, {QStringLiteral("delimiter"), QString()},
                       {QStringLiteral("list-type"), QStringLiteral("2")}};
    const QDateTime date = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(client.transport().signedRequest(options, QStringLiteral("eu-central-1"), date));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignRequest);

void BM_PresignGetUrl(benchmark::State& state)
{
    const S3Client client = benchClient(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(presignedGetObject(client, QStringLiteral("photos"), QStringLiteral("dir/a b.jpg"), 3600));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresignGetUrl);

} // namespace

BENCHMARK_MAIN();
