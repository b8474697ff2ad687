// A child process for the sync tests:
//   write <data folder> <n>   writes the rows of CrashRows.h into both sync databases of its
//                             profile, made in that data folder, and kills itself with SIGKILL at
//                             SQLite's n-th file step; with n = 0 it finishes and prints
//                             "steps: <count>".
//   run <profile file> <data folder> <box folder> <local folder> <remote root>
//                             a whole-pair twoway run of that pair with the profile (its JSON in
//                             the file), as start-up builds the services; prints "stopped: 0"
//                             or "stopped: 1" when it ends. The test kills it from outside.
//   startup <profile file> <data folder> <box folder>
//                             the start-up sync of every enabled pair stored in that data folder
//                             (SyncRunner::restartSyncForProfile); prints "done" when it ends.
#include "CrashRows.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/steps/SqliteSteps.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncRunner.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QCoreApplication>
#include <QFile>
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

// The services a sync run goes through, built as start-up builds them, for the profile in the
// file (its JSON).
struct ChildServices {
    ChildServices(const QString& profilePath, const QString& dataFolder, const QString& boxFolder)
        : profile(readProfile(profilePath)), boxesOpen(openBoxes(boxFolder)), sessionSet(activate(session, profile)),
          directories{.data = AppDirectory{dataFolder}, .temp = std::nullopt}
    {}
    ~ChildServices() { setProfileSession(nullptr); }

    static StorageProfile readProfile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the profile");
        return profileFromJsonText(QString::fromUtf8(file.readAll()));
    }
    static bool openBoxes(const QString& folder)
    {
        setAppVersion(QStringLiteral("test-1.0"));
        BoxStore::instance().init(folder);
        return true;
    }
    static bool activate(ProfileSession& session, const StorageProfile& profile)
    {
        session.setActiveProfile(profile);
        setProfileSession(&session);
        return true;
    }

    StorageProfile profile;
    bool boxesOpen;
    ProfileSession session;
    bool sessionSet;
    AppDirectories directories;
    NotificationService notifications;
    SyncStateRepository state{directories};
    DownloadService downloads{session};
    UploadService uploads;
    TransferManager manager{notifications, downloads, uploads, session};
    SyncSettingsRepository settings{directories};
    SyncEngine engine{state, settings, manager, session};
};

int runPair(const QStringList& args)
{
    ChildServices services(args[0], args[1], args[2]);
    SyncFolder pair;
    pair.localPath = args[3];
    pair.remotePath = args[4];
    pair.mode = SyncMode::twoway;
    const bool stopped = test::run(services.engine.syncFolder(pair));
    std::printf("stopped: %d\n", stopped ? 1 : 0);
    return 0;
}

int startUp(const QStringList& args)
{
    ChildServices services(args[0], args[1], args[2]);
    SyncFoldersState folders(services.settings);
    SyncRunner runner(services.settings, folders, services.engine, services.session);
    test::run(runner.restartSyncForProfile(services.profile));
    std::printf("done\n");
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
    if (args.size() == 6 && args[0] == QLatin1String("run")) {
        try {
            return runPair(args.mid(1));
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
            return 1;
        }
    }
    if (args.size() == 4 && args[0] == QLatin1String("startup")) {
        try {
            return startUp(args.mid(1));
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
            return 1;
        }
    }
    std::printf("usage: see the comment at the top of SyncTestHelper.cpp\n");
    return 2;
}
