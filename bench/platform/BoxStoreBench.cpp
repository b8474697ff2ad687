// Box store speed for the log store's pattern: one small record added per log line, and the
// start-up trim that removes the oldest records one at a time.
#include "platform/BoxStore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tessary;

namespace {

QVariant logLine(int i)
{
    return QVariantList{QStringLiteral("Uploaded file %1 of the batch").arg(i), QStringLiteral("INFO"),
                        QDateTime::currentDateTimeUtc(), QStringLiteral("instance"), QVariant()};
}

void addRecord(benchmark::State& state)
{
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    Box& box = store.openBox(QStringLiteral("InAppLogger"));
    int i = 0;
    for (auto _ : state)
        box.add(logLine(i++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(addRecord);

void trimOldest(benchmark::State& state)
{
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    Box& box = store.openBox(QStringLiteral("InAppLogger"));
    const int records = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < records; ++i)
            box.add(logLine(i));
        state.ResumeTiming();
        while (box.size() > 0)
            box.removeAt(0);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(trimOldest)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
