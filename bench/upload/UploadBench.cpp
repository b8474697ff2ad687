// A large file uploaded to the S3 test server by Tessary and by `aws s3 cp` in the same run, both
// in sequential 5 MiB parts; wall time and peak memory of each, and their ratios.
// Usage (with the test peers up, e.g. scripts/bench upload_bench): upload_bench [size in MiB,
// default 256]. Targets: time ratio (Tessary / aws) at most 1.0, Tessary's peak memory under
// 64 MiB. The exit status is 1 when a target is missed.
#include "storage/ObjectUpload.h"
#include "storage/PresignObjectUrl.h"
#include "support/Async.h"
#include "support/UploadPeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tessary;

namespace {

constexpr qint64 mib = 1024 * 1024;

// Peak resident memory of this process since the last reset, from the kernel's high-water mark.
double peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts the high-water mark again from the current resident size (Linux 4.0+).
void resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
};

Measured uploadWithTessary(const test::S3Peer& peer, const QString& bucket, const QString& file,
                           const std::optional<QString>& password, const QString& key)
{
    const StorageProfile profile = test::upload::uploadProfile(peer, static_cast<quint16>(peer.port), bucket, password);
    ObjectUploadOptions options;
    options.file = file;
    options.presignedUrl = presignObjectUrl(key, QStringLiteral("bench"), true, profile.encryptionKey, profile);
    options.metadataHeaderValue = QStringLiteral("bench");
    options.profile = profile;
    options.objectKey = key;
    options.encryptionKey = profile.encryptionKey;
    resetPeakRss();
    QElapsedTimer timer;
    timer.start();
    test::run(uploadObject(std::move(options)));
    return {timer.nsecsElapsed() / 1e9, peakRssMiB()};
}

// `aws s3 cp` as a child process; its peak memory from the kernel's accounting of the child.
Measured uploadWithAws(const test::S3Peer& peer, const QString& bucket, const QString& file, const QString& config)
{
    QProcessEnvironment env = test::upload::awsEnvironment(peer);
    env.insert(QStringLiteral("AWS_CONFIG_FILE"), config);
    std::vector<std::string> envText;
    for (const QString& entry : env.toStringList())
        envText.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {"/usr/bin/aws", "s3", "cp", "--only-show-errors", "--endpoint-url",
                                        peer.endpoint.toStdString(), file.toStdString(),
                                        ("s3://" + bucket + "/aws.bin").toStdString()};
    std::vector<char*> argv;
    for (std::string& arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start /usr/bin/aws");
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("aws s3 cp failed");
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    try {
        const test::S3Peer peer = test::S3Peer::get();
        const QString bucket = peer.freshBucket();
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("bench.bin"));
        test::upload::writePatternFile(file, sizeMiB * mib, 42);
        // The file's pages are written back before timing starts: the first upload must not
        // compete with that write-back.
        ::sync();
        const QString config = QDir(folder.path()).filePath(QStringLiteral("aws-config"));
        QFile configFile(config);
        if (!configFile.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the aws config");
        configFile.write("[default]\ns3 =\n  max_concurrent_requests = 1\n  multipart_chunksize = 5MB\n");
        configFile.close();

        // Both sides once with a small file first, so neither pays for a cold server or cache.
        const QString warmUp = QDir(folder.path()).filePath(QStringLiteral("warm-up.bin"));
        test::upload::writePatternFile(warmUp, 6 * mib, 1);
        uploadWithTessary(peer, bucket, warmUp, std::nullopt, QStringLiteral("warm-up.bin"));
        uploadWithAws(peer, bucket, warmUp, config);

        // Alternating rounds, the best time of each side: the shared server and machine are noisy,
        // and a run that comes first or second must not decide the ratio.
        Measured ours{1e9, 0};
        Measured aws{1e9, 0};
        for (int round = 0; round < 2; ++round) {
            const Measured a = uploadWithAws(peer, bucket, file, config);
            const Measured t = uploadWithTessary(peer, bucket, file, std::nullopt, QStringLiteral("tessary.bin"));
            aws = {std::min(aws.seconds, a.seconds), std::max(aws.peakMiB, a.peakMiB)};
            ours = {std::min(ours.seconds, t.seconds), std::max(ours.peakMiB, t.peakMiB)};
        }
        const Measured encrypted =
            uploadWithTessary(peer, bucket, file, QStringLiteral("bench password"), QStringLiteral("encrypted.bin"));

        const double timeRatio = ours.seconds / aws.seconds;
        const double memoryRatio = ours.peakMiB / aws.peakMiB;
        std::printf("upload of %lld MiB in 5 MiB parts\n", static_cast<long long>(sizeMiB));
        std::printf("  tessary            %7.2f s  %6.1f MiB/s  peak %6.1f MiB\n", ours.seconds,
                    sizeMiB / ours.seconds, ours.peakMiB);
        std::printf("  tessary encrypted  %7.2f s  %6.1f MiB/s  peak %6.1f MiB\n", encrypted.seconds,
                    sizeMiB / encrypted.seconds, encrypted.peakMiB);
        std::printf("  aws s3 cp          %7.2f s  %6.1f MiB/s  peak %6.1f MiB\n", aws.seconds,
                    sizeMiB / aws.seconds, aws.peakMiB);
        std::printf("  time ratio   %.2f (target <= 1.00)\n", timeRatio);
        std::printf("  memory ratio %.2f; tessary peak %.1f MiB (target < 64 MiB)\n", memoryRatio, ours.peakMiB);
        const bool met = timeRatio <= 1.0 && ours.peakMiB < 64 && encrypted.peakMiB < 64;
        std::printf("  %s\n", met ? "targets met" : "TARGET MISSED");
        return met ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upload_bench: %s\n", error.what());
        return 2;
    }
}
