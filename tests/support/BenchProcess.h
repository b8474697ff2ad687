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

} // namespace tessary::test
