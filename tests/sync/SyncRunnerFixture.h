#pragma once

#include "SyncPairFixture.h"
#include "support/ManualQuietTimer.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncRunner.h"

#include <QList>
#include <deque>
#include <functional>
#include <memory>

namespace tessary::test {

// Stands in for the engine's runs: records each one, keeps it going while the test holds it, and
// ends it as the test scripted (stopped, or a throw).
class ScriptedRuns {
public:
    struct Run {
        SyncFolder folder;
        QString subPath;
        bool held = false;
        std::function<bool()> end; // empty: ran to its end
    };

    // Runs started from now on stay going until released.
    bool holdNew = false;
    // How the next runs end, in order; later runs end normally.
    std::deque<std::function<bool()>> ends;
    std::deque<std::shared_ptr<Run>> runs;

    SyncRunner::FolderSync function();
    void release(int index) { runs.at(index)->held = false; }
    QStringList subPaths() const;
};

// A pair (SyncPairFixture) with the runner over it: the real engine unless `scripted` is used,
// watchers with a clock the test moves.
class SyncRunnerFixture : public SyncPairFixture {
public:
    explicit SyncRunnerFixture(SyncMode mode = SyncMode::twoway, const std::optional<QString>& password = std::nullopt);
    ~SyncRunnerFixture();

    // Scripted runs in place of the engine's.
    ScriptedRuns& script();
    // The real engine's runs, recorded.
    QStringList engineRuns;

    DirectoryWatcher& watcher();
    // Takes in what the watcher's folder queued and lets the quiet period pass.
    void settleWatcher();
    // Spins the event loop until no run is going.
    void waitIdle();

    std::unique_ptr<SyncFoldersState> foldersState;
    std::unique_ptr<SyncRunner> runner;
    std::shared_ptr<ManualQuietTimer::State> clock = std::make_shared<ManualQuietTimer::State>();
    DirectoryWatcher::AddWatch addWatch;

private:
    std::unique_ptr<ScriptedRuns> script_;
};

} // namespace tessary::test
