/*
 * Puts a sync runner over one pair and lets a test choose what its runs do: call the real engine
 * while noting each sub-path, or follow a script whose runs record themselves, wait while held and
 * end as queued. The runner only sees a folder-sync callback, so replacing that callback switches
 * between the two. Watchers get a clock that moves only when the test advances it.
 */
#include "SyncRunnerFixture.h"

#include "support/Async.h"

#include <QCoro/QCoroTimer>
#include <stdexcept>

namespace tessary::test {

namespace {

QCoro::Task<bool> scriptedRun(ScriptedRuns* script, SyncFolder folder, QString subPath)
{
    auto run = std::make_shared<ScriptedRuns::Run>(ScriptedRuns::Run{folder, subPath, script->holdNew, {}});
    // The end is taken when a run starts, so the queue follows start order even if runs are
    // released in another order.
    if (!script->ends.empty()) {
        run->end = std::move(script->ends.front());
        script->ends.pop_front();
    }
    script->runs.push_back(run);
    // The record is shared with script->runs, so release() clears the very flag polled here.
    while (run->held)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return run->end ? run->end() : false;
}

} // namespace

SyncRunner::FolderSync ScriptedRuns::function()
{
    return [this](SyncFolder folder, QString subPath, DeletionApproval) {
        return scriptedRun(this, std::move(folder), std::move(subPath));
    };
}

QStringList ScriptedRuns::subPaths() const
{
    QStringList paths;
    for (const auto& run : runs)
        paths.append(run->subPath);
    return paths;
}

SyncRunnerFixture::SyncRunnerFixture(SyncMode mode, const std::optional<QString>& password)
    : SyncPairFixture(mode, true, password)
{
    foldersState = std::make_unique<SyncFoldersState>(*settings);
    runner = std::make_unique<SyncRunner>(*settings, *foldersState, *engine, harness->session);
    runner->setFolderSyncForTesting([this](SyncFolder folder, QString subPath, DeletionApproval approval) {
        engineRuns.append(subPath);
        return engine->syncFolder(std::move(folder), std::move(subPath), std::move(approval));
    });
    runner->setWatcherFactoryForTesting([this](const QString& localPath) {
        return std::make_unique<DirectoryWatcher>(localPath, std::make_unique<ManualQuietTimer>(clock), addWatch);
    });
}

SyncRunnerFixture::~SyncRunnerFixture()
{
    // Members are destroyed in reverse order, which would free script_, clock and addWatch before
    // the runner whose callbacks use them.
    runner.reset();
}

ScriptedRuns& SyncRunnerFixture::script()
{
    if (!script_) {
        script_ = std::make_unique<ScriptedRuns>();
        // From here on engineRuns gets no more entries.
        runner->setFolderSyncForTesting(script_->function());
    }
    return *script_;
}

DirectoryWatcher& SyncRunnerFixture::watcher()
{
    DirectoryWatcher* watcher = runner->watcherOf(pair);
    if (!watcher)
        throw std::runtime_error("the pair has no watcher");
    // Its first walk runs on a worker thread; what a test does afterwards is read once it is in.
    waitUntil([watcher] { return !watcher->isWalking(); });
    return *watcher;
}

void SyncRunnerFixture::settleWatcher()
{
    watcher().readEvents();
    clock->advance(DirectoryWatcher::quietPeriodMs);
}

void SyncRunnerFixture::waitIdle()
{
    waitUntil([this] { return runner->runningKeys().isEmpty(); });
}

} // namespace tessary::test
