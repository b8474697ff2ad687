#pragma once

#include <QStringList>

namespace tessary::test {

// Benchmarks run each side in a child process of its own, so that a peak memory read there is
// that side's alone (getrusage keeps a parent's peak across exec).

// Runs this program again with `args` and returns its standard output split at spaces; a child
// that fails ends the benchmark.
QStringList runBenchChild(const QStringList& args);

long selfPeakRssKiB();
long childrenPeakRssKiB();

// A benchmark child: `rclone cat` of `name` through its crypt remote (the download password,
// names not encrypted) over `bucket` of the S3 test server. Prints
// "<seconds> <rclone's peak RSS KiB> <sha256 of the plaintext>" and returns the exit code.
int runRcloneCatChild(const QString& bucket, const QString& name);

} // namespace tessary::test
