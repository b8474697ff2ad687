// Directory watcher costs: starting a pair's watcher on the UI thread (the walk that watches its
// tree, folders x 10 files, one watch per folder, runs on a worker thread), that walk until it is
// in, and taking in a burst of new files on the UI thread (the kernel's queue read and each path
// noted for its quiet period).
// Usage: scripts/bench watcher_bench
#include "platform/DirectoryWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

using namespace tessary;

namespace {

void touch(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        ::close(fd);
}

void makeTree(const QTemporaryDir& dir, int folders)
{
    for (int i = 0; i < folders; ++i) {
        const QString folder = dir.filePath(QStringLiteral("f%1/g%2").arg(i / 100).arg(i));
        QDir().mkpath(folder);
        for (int file = 0; file < 10; ++file)
            touch(folder + QStringLiteral("/%1.txt").arg(file));
    }
}

void waitForWalk(const DirectoryWatcher& watcher)
{
    while (watcher.isWalking())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// What the UI thread spends in start().
void watcherStart(benchmark::State& state)
{
    QTemporaryDir dir;
    const int folders = int(state.range(0));
    makeTree(dir, folders);
    for (auto _ : state) {
        DirectoryWatcher watcher(dir.path());
        watcher.start();
        state.PauseTiming();
        waitForWalk(watcher);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * folders);
}
BENCHMARK(watcherStart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// From start() until the whole tree is watched.
void watcherWalk(benchmark::State& state)
{
    QTemporaryDir dir;
    const int folders = int(state.range(0));
    makeTree(dir, folders);
    for (auto _ : state) {
        DirectoryWatcher watcher(dir.path());
        watcher.start();
        waitForWalk(watcher);
        benchmark::DoNotOptimize(watcher.watchCount());
    }
    state.SetItemsProcessed(state.iterations() * folders);
}
BENCHMARK(watcherWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void watcherBurst(benchmark::State& state)
{
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DirectoryWatcher watcher(dir.path());
        watcher.start();
        waitForWalk(watcher);
        for (int i = 0; i < files; ++i)
            touch(dir.filePath(QString::number(i)));
        state.ResumeTiming();
        watcher.readEvents();
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(watcherBurst)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

// The watcher's socket notifier needs the application's event dispatcher.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
