// One large file uploaded to the S3 test server by Tessary's three upload forms (plain single PUT,
// plain multipart, encrypted multipart) and by `aws s3 cp`, side by side. Each upload runs in a
// child process of its own, so its wall time covers the whole process and its peak memory is the
// kernel's high-water mark of that process alone.
// Usage (with the test peers up, e.g. scripts/bench upload_bench): upload_bench [size in MiB,
// default 256] [rounds, default 3]. Targets: every Tessary form at or under awscli's time and
// under 64 MiB peak. The exit status is 1 when a target is missed.
// awscli sends sequential 5 MiB parts, as Tessary does (max_concurrent_requests = 1).
#include "storage/ObjectUpload.h"
#include "support/Async.h"
#include "support/UploadPeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessary;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr double peakTargetMiB = 64;
const char* const uploadCommand = "--upload";

// The upload forms of Tessary, as the child process is told them.
struct Form {
    const char* name;
    const char* label;
    bool encrypted;
    bool multipart;
};
const Form forms[] = {
    {"plain-put", "tessary plain single PUT", false, false},
    {"plain-multipart", "tessary plain multipart", false, true},
    {"encrypted-multipart", "tessary encrypted multipart", true, true},
};
constexpr size_t plainMultipart = 1;
constexpr size_t encryptedMultipart = 2;
constexpr size_t awsSide = std::size(forms); // after the forms in the table of measurements

struct Measured {
    double seconds = 1e9;
    double peakMiB = 0;

    // Best time and highest peak over the rounds: the machine and server are shared and noisy,
    // while a peak that was reached once can be reached again.
    void add(const Measured& round)
    {
        seconds = std::min(seconds, round.seconds);
        peakMiB = std::max(peakMiB, round.peakMiB);
    }
};

// Runs a program to its end; its wall time and its peak resident memory from the kernel's
// accounting of the child.
Measured measureChild(const std::vector<std::string>& args, const QProcessEnvironment& env)
{
    std::vector<std::string> envText;
    for (const QString& entry : env.toStringList())
        envText.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = args;
    std::vector<char*> argv;
    for (std::string& arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " " + args[1] + " " + args[2] + " failed");
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0};
}

Measured uploadWithTessary(const Form& form, const QString& bucket, const QString& file, const QString& key)
{
    return measureChild({QCoreApplication::applicationFilePath().toStdString(), uploadCommand, form.name, bucket.toStdString(), file.toStdString(),
                         key.toStdString()},
                        QProcessEnvironment::systemEnvironment());
}

Measured uploadWithAws(const test::S3Peer& peer, const QString& bucket, const QString& file, const QString& config)
{
    QProcessEnvironment env = test::upload::awsEnvironment(peer);
    env.insert(QStringLiteral("AWS_CONFIG_FILE"), config);
    return measureChild({"/usr/bin/aws", "s3", "cp", "--only-show-errors", "--endpoint-url",
                         peer.endpoint.toStdString(), file.toStdString(), ("s3://" + bucket + "/aws.bin").toStdString()},
                        env);
}

// The child's side: one upload of the file in the given form, straight to the server.
int uploadInThisProcess(const char* formName, const QString& bucket, const QString& file, const QString& key)
{
    const auto form = std::find_if(std::begin(forms), std::end(forms),
                                   [formName](const Form& f) { return std::strcmp(f.name, formName) == 0; });
    if (form == std::end(forms))
        throw std::runtime_error(std::string("no upload form ") + formName);
    const test::S3Peer peer = test::S3Peer::get();
    StorageProfile profile = test::upload::uploadProfile(
        peer, static_cast<quint16>(peer.port), bucket,
        form->encrypted ? std::optional(QStringLiteral("bench password")) : std::nullopt);
    // Without parts a file of any size goes as one PUT.
    profile.multipartUploadEnabled = form->multipart;
    ObjectUploadOptions options;
    options.file = file;
    options.objectKey = key;
    options.metadataHeaderValue = QStringLiteral("bench");
    options.profile = profile;
    test::run(uploadObject(std::move(options)));
    return 0;
}

void printRow(const char* label, const Measured& measured, qint64 sizeMiB, const char* verdict)
{
    std::printf("  %-29s %7.2f s  %6.1f MiB/s  peak %6.1f MiB  %s\n", label, measured.seconds,
                sizeMiB / measured.seconds, measured.peakMiB, verdict);
}

int compare(qint64 sizeMiB, int rounds)
{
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

    // Every side once with a small file first, so none pays for a cold server or cache.
    const QString warmUp = QDir(folder.path()).filePath(QStringLiteral("warm-up.bin"));
    test::upload::writePatternFile(warmUp, 6 * mib, 1);
    uploadWithAws(peer, bucket, warmUp, config);
    for (const Form& form : forms)
        uploadWithTessary(form, bucket, warmUp, QStringLiteral("warm-up.bin"));

    // The order turns from round to round: the server still writes back what the upload before
    // sent, and no side may always come first or after the same other side.
    Measured measured[std::size(forms) + 1];
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < std::size(measured); ++turn) {
            const size_t side = (turn + round) % std::size(measured);
            measured[side].add(side == awsSide ? uploadWithAws(peer, bucket, file, config)
                                               : uploadWithTessary(forms[side], bucket, file,
                                                                   QString::fromLatin1(forms[side].name) + ".bin"));
        }
    }
    const Measured& aws = measured[awsSide];

    std::printf("upload of %lld MiB to the S3 test server, best time and highest peak of %d rounds\n",
                static_cast<long long>(sizeMiB), rounds);
    std::printf("target: at or under awscli's time, peak under %.0f MiB\n", peakTargetMiB);
    bool allMet = true;
    for (size_t i = 0; i < std::size(forms); ++i) {
        const bool met = measured[i].seconds <= aws.seconds && measured[i].peakMiB < peakTargetMiB;
        allMet = allMet && met;
        printRow(forms[i].label, measured[i], sizeMiB, met ? "meets" : "MISSES");
    }
    printRow("aws s3 cp (5 MiB parts)", aws, sizeMiB, "reference");
    // Plain parts skip the cipher and are otherwise sent alike, so they should never be slower.
    std::printf("  plain / encrypted multipart time %.2f\n",
                measured[plainMultipart].seconds / measured[encryptedMultipart].seconds);
    std::printf("  %s\n", allMet ? "targets met" : "TARGET MISSED");
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (argc == 6 && std::strcmp(argv[1], uploadCommand) == 0)
            return uploadInThisProcess(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                       QString::fromLocal8Bit(argv[5]));
        const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
        const int rounds = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 3);
        return compare(sizeMiB, rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upload_bench: %s\n", error.what());
        return 2;
    }
}
