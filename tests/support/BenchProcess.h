#pragma once

#include <QStringList>
#include <functional>

namespace tessary::test {

struct S3Peer;

// Benchmarks run each side in a child process of its own, so that a peak memory read there is
// that side's alone (getrusage keeps a parent's peak across exec).

// Runs this program again with `args` and returns its standard output split at spaces; a child
// that fails ends the benchmark.
QStringList runBenchChild(const QStringList& args);

// The wall-clock seconds `work` takes.
double secondsOf(const std::function<void()>& work);

// `aws s3api list-objects-v2` (Debian's awscli, every page in one process) of `bucket` on the S3
// test server, with `options` added (a prefix, a delimiter): the outside client the listing
// benchmarks measure against. A failing aws ends the benchmark.
void awsListObjects(const S3Peer& peer, const QString& bucket, const QStringList& options = {});

long selfPeakRssKiB();
// A memory figure of this process from /proc/self/status ("VmRSS:" now, "VmHWM:" its peak); in a
// benchmark child, where getrusage's peak starts at the parent's.
long procStatusKiB(const char* field);
long childrenPeakRssKiB();

// One side of a benchmark's comparison: what ran, its wall-clock seconds and its peak memory.
struct BenchSide {
    QString label;
    double seconds = 0;
    long peakKiB = 0;
};

// The comparison as every benchmark prints it: the title, one line per side (seconds and peak
// RSS), then the time of the first side (ours) over each other side (a reference tool).
void printBenchComparison(const QString& title, const QList<BenchSide>& sides);

// A benchmark child: `rclone cat` of `name` through its crypt remote (the download password,
// names not encrypted) over `bucket` of the S3 test server. Prints
// "<seconds> <rclone's peak RSS KiB> <sha256 of the plaintext>" and returns the exit code.
int runRcloneCatChild(const QString& bucket, const QString& name);

} // namespace tessary::test
