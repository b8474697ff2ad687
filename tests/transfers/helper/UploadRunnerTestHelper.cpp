// A child process for the upload runner's kill tests:
//   upload <boxes> <files> <folder key> <bucket> <port> <moment>
//       queues every file of the folder <files> for upload into <folder key> of <bucket> on the S3
//       test server (reached through <port>, the parent's proxy), with the boxes in <boxes>, saves
//       the waiting queue as the browser does and runs the uploads. At <moment>
//       (UploadKillMoments.h) it prints "killing" and stops its event loop, so the boxes stay as
//       they are at that moment until the parent kills it.
#include "UploadKillMoments.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/UploadPeers.h"
#include "sync/SyncStateRecorder.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/UploadRunner.h"
#include "transfers/UploadService.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace tessary;

namespace {

// The stored waiting queue's length; -1 while nothing is stored.
qsizetype storedQueueSize(const StorageProfile& profile)
{
    const auto stored =
        BoxStore::instance().openBox("transferWaitingQueueBox_" + profileStorageKey(profile)).get("transferWaitingQueueKey");
    if (!stored)
        return -1;
    const auto json = nlohmann::json::parse(stored->toString().toStdString());
    return json.is_array() ? qsizetype(json.size()) : -1;
}

int uploadUntilKilled(const QStringList& args)
{
    const test::kill::KillMoment* moment = test::kill::killMomentNamed(args[5]);
    if (!moment)
        throw std::runtime_error("no kill moment " + args[5].toStdString());
    BoxStore::instance().init(args[0]);
    setAppVersion(QStringLiteral("3.1.0"));
    ProfileSession session;
    session.setActiveProfile(test::upload::uploadProfile(test::S3Peer::get(), quint16(args[4].toUInt()), args[3]));
    AppDirectories directories;
    NotificationService notifications;
    SyncStateRepository syncState(directories);
    SyncStateRecorder syncRecorder(syncState);
    DownloadService downloads(session);
    UploadService uploads(syncRecorder);
    TransferManager manager(notifications, downloads, uploads, session);

    QList<LocalFileRef> files;
    const QDir sources(args[1]);
    for (const QString& name : sources.entryList(QDir::Files, QDir::Name))
        files.append(LocalFileRef(sources.filePath(name), args[2]));
    manager.enqueueUploads(files);
    test::run(manager.saveWaitingQueue());

    const auto killHereWhenReached = [&] {
        if (!moment->reached(manager, storedQueueSize(*session.activeProfile())))
            return;
        std::fputs("\nkilling\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60)); // the kill comes long before
        std::_Exit(3);
    };
    QObject::connect(&manager, &TransferManager::changed, killHereWhenReached);
    // The boxes are written without a signal: their state is looked at between changes too.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, killHereWhenReached);
    look.start(5);
    test::run(manager.uploadRunner().run());
    std::printf("error: the uploads ended before the moment\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 7 && args[0] == QLatin1String("upload")) {
        try {
            return uploadUntilKilled(args.mid(1));
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
            return 1;
        }
    }
    std::printf("usage: see the comment at the top of UploadRunnerTestHelper.cpp\n");
    return 2;
}
