// A child process for the sync tests:
//   write <data folder> <n>   writes the rows of CrashRows.h into both sync databases of its
//                             profile, made in that data folder, and kills itself with SIGKILL at
//                             SQLite's n-th file step; with n = 0 it finishes and prints
//                             "steps: <count>".
#include "CrashRows.h"
#include "core/AppDirectories.h"
#include "support/Async.h"
#include "support/steps/SqliteSteps.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tessary;
namespace crash = tessary::test::crash;

namespace {

int writeRows(const QString& dataFolder, int dieAtStep)
{
    test::sqliteSteps::install(dieAtStep);
    AppDirectories directories;
    directories.data = AppDirectory{dataFolder};
    const StorageProfile profile = crash::profile();
    SyncStateRepository state(directories);
    for (int i = 0; i < crash::stateRows; ++i) {
        test::run(state.insert(profile, crash::stateRow(i)));
        if (crash::markedAsConflict(i))
            test::run(state.setConflict(profile, crash::stateRow(i), ConflictType::different_versions));
    }
    SyncSettingsRepository settings(directories);
    for (int i = 0; i < crash::folderPairs; ++i) {
        test::run(settings.insert(profile, crash::folderPair(i)));
        if (crash::stopped(i))
            test::run(settings.setEnabled(profile, crash::folderPair(i), false));
    }
    std::printf("steps: %d\n", test::sqliteSteps::taken());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("write")) {
        try {
            return writeRows(args[1], args[2].toInt());
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
            return 1;
        }
    }
    std::printf("usage: see the comment at the top of SyncTestHelper.cpp\n");
    return 2;
}
