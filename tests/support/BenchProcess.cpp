/*
 * Times benchmark work, reads peak memory from the kernel's accounting and prints the sides
 * against each other. A benchmark restarts its own executable through runBenchChild, and the child
 * answers with one line of space-separated figures on standard output, as runRcloneCatChild does.
 * Failures end the process through qFatal, so callers have no error result to check.
 */
#include "support/BenchProcess.h"

#include "support/DownloadPeers.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace tessary::test {

namespace {

long peakRssKiB(int who)
{
    rusage usage{};
    // Linux gives ru_maxrss in KiB, so the value needs no conversion.
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

QStringList runBenchChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    // The wait has no time limit. It also returns false when the child could not be started, which
    // ends the benchmark as a non-zero exit code does.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("benchmark child %s failed", qPrintable(args.first()));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
}

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

void awsListObjects(const S3Peer& peer, const QString& bucket, const QStringList& options)
{
    const ProcessResult result = runProcess(QStringLiteral("/usr/bin/aws"),
                                            QStringList{QStringLiteral("--endpoint-url"), peer.endpoint,
                                                        QStringLiteral("s3api"), QStringLiteral("list-objects-v2"),
                                                        QStringLiteral("--bucket"), bucket, QStringLiteral("--output"),
                                                        QStringLiteral("json")}
                                                + options,
                                            {}, upload::awsEnvironment(peer));
    if (result.exitCode != 0)
        qFatal("aws failed: %s", result.err.constData());
}

long selfPeakRssKiB()
{
    return peakRssKiB(RUSAGE_SELF);
}

long procStatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    // The field must include its colon: for "VmRSS:" the line "VmRSS:   5124 kB" is cut to "5124
    // kB" and gives 5124, while without the colon the first word would not be a number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    qFatal("no %s in /proc/self/status", field);
}

// Covers only children that have ended and been waited for, and gives the largest of them, not
// their sum.
long childrenPeakRssKiB()
{
    return peakRssKiB(RUSAGE_CHILDREN);
}

void printBenchComparison(const QString& title, const QList<BenchSide>& sides)
{
    std::printf("%s\n", qPrintable(title));
    qsizetype width = 0;
    for (const BenchSide& side : sides)
        width = std::max(width, side.label.size());
    for (const BenchSide& side : sides)
        std::printf("  %-*s %9.3f s  peak RSS %7.1f MiB\n", int(width), qPrintable(side.label), side.seconds,
                    side.peakKiB / 1024.0);
    // The first side is the numerator: 2 s against 4 s prints 0.50, so a ratio below 1 means the
    // first side was faster.
    for (qsizetype i = 1; i < sides.size(); ++i)
        std::printf("  time ratio (%s / %s): %.2f\n", qPrintable(sides[0].label), qPrintable(sides[i].label),
                    sides[0].seconds / sides[i].seconds);
}

int runRcloneCatChild(const QString& bucket, const QString& name)
{
    Rclone rclone(downloadPassword(), "s3:" + bucket, false);
    rclone.addS3Remote(S3Peer::get());
    // The clock starts after the remote is set up and is read before the output is hashed, so
    // neither counts towards rclone's time.
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result = rclone.run({QStringLiteral("cat"), "secret:" + name});
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result.exitCode != 0)
        qFatal("rclone failed: %s", result.err.constData());
    std::printf("%.3f %ld %s\n", seconds, childrenPeakRssKiB(),
                QCryptographicHash::hash(result.out, QCryptographicHash::Sha256).toHex().constData());
    return 0;
}

} // namespace tessary::test
