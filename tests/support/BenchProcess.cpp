#include "support/BenchProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <sys/resource.h>

namespace tessary::test {

namespace {

long peakRssKiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

QStringList runBenchChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("benchmark child %s failed", qPrintable(args.first()));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
}

long selfPeakRssKiB()
{
    return peakRssKiB(RUSAGE_SELF);
}

long childrenPeakRssKiB()
{
    return peakRssKiB(RUSAGE_CHILDREN);
}

} // namespace tessary::test
