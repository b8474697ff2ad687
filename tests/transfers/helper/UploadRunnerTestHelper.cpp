// A child process for the upload runner's kill tests:
//   upload <boxes> <files> <folder key> <bucket> <port> <moment>
//       queues every file of the folder <files> for upload into <folder key> of <bucket> on the S3
//       test server (reached through <port>, the parent's proxy), with the boxes in <boxes>, saves
//       the waiting queue as the browser does and runs the uploads. At <moment>
//       (UploadKillMoments.h) it prints "killing" and stops its event loop, so the boxes stay as
//       they are at that moment until the parent kills it.
//   download <boxes> <folder> <object key> <size> <bucket> <port> <moment>
//       downloads the object of <size> bytes into <folder> as the browser's Download does, with the
//       boxes in <boxes>, the map saved once the download is registered (as its periodic save
//       would). At <moment> (downloadKillMoments below) it prints "killing" and stops likewise.
#include "UploadKillMoments.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/UploadPeers.h"
#include "transfers/DownloadPaths.h"
#include "transfers/DownloadService.h"
#include "transfers/UploadRunner.h"
#include "transfers/UploadService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    DownloadService downloads(session);
    UploadService uploads;
    TransferManager manager(notifications, downloads, uploads, session);

    QList<LocalFileRef> files;
    const QDir sources(args[1]);
    for (const QString& name : sources.entryList(QDir::Files, QDir::Name))
        files.append(LocalFileRef(sources.filePath(name), UploadDestination::intoFolderKey(args[2])));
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

// The moments the download kill test kills the child at, each with the map's stored status of the
// download still "inProgress".
bool downloadMomentReached(const QString& moment, const DownloadTransfer& transfer, const QString& storedStatus)
{
    if (storedStatus != QLatin1String("inProgress"))
        return false;
    // The parent's proxy holds the reply from its start: the request is sent, nothing came back.
    if (moment == QLatin1String("requestSent"))
        return true;
    // The proxy holds the reply after its first megabytes: part of the body is in the temporary file.
    if (moment == QLatin1String("bodyWritten")) {
        const QFileInfo target(*transfer.localPath);
        for (const QFileInfo& file : target.dir().entryInfoList(QDir::Files | QDir::Hidden))
            if (file.fileName().startsWith(u'.') && file.size() > 0)
                return true;
        return false;
    }
    // The file is complete and renamed; the map's save that says so is still pending.
    if (moment == QLatin1String("doneUnsaved"))
        return transfer.status == TransferQueueStatus::completed;
    throw std::runtime_error("no download kill moment " + moment.toStdString());
}

int downloadUntilKilled(const QStringList& args)
{
    BoxStore::instance().init(args[0]);
    setAppVersion(QStringLiteral("3.1.0"));
    ProfileSession session;
    session.setActiveProfile(test::upload::uploadProfile(test::S3Peer::get(), quint16(args[5].toUInt()), args[4]));
    AppDirectories directories;
    NotificationService notifications;
    DownloadService downloads(session);
    UploadService uploads;
    TransferManager manager(notifications, downloads, uploads, session);

    RemoteEntry entry;
    entry.id = args[2];
    entry.name = args[2];
    entry.filePath = args[2];
    entry.fileSize = args[3].toLongLong();
    entry.type = QStringLiteral("file");
    const QString storedKey = QStringLiteral("transferQueueBox_") + profileStorageKey(*session.activeProfile());
    const QString moment = args[6];
    QString fingerprint;
    const auto killHereWhenReached = [&] {
        const AnyTransfer* transfer = manager.transfers().find(fingerprint);
        if (!transfer)
            return;
        const auto stored = BoxStore::instance().openBox(storedKey).get(QStringLiteral("transferQueueKey"));
        const auto json = stored ? nlohmann::json::parse(stored->toString().toStdString()) : nlohmann::json();
        const std::string status = json.is_object() ? json.value(fingerprint.toStdString(), nlohmann::json::object()).value("status", "") : "";
        if (!downloadMomentReached(moment, std::get<DownloadTransfer>(*transfer), QString::fromStdString(status)))
            return;
        std::fputs("\nkilling\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60)); // the kill comes long before
        std::_Exit(3);
    };
    QObject::connect(&manager, &TransferManager::changed, killHereWhenReached);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, killHereWhenReached);
    look.start(5);

    QCoro::Task<QString> download = manager.downloadFile(entry, true, localDownloadPath(args[1], entry));
    // Registered before the download first waits: stored now, as the map's save soon would.
    fingerprint = manager.transfers().keys().value(0);
    test::run(manager.saveTransfers());
    test::run(std::move(download));
    std::printf("error: the download ended before the moment\n");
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
    if (args.size() == 8 && args[0] == QLatin1String("download")) {
        try {
            return downloadUntilKilled(args.mid(1));
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
            return 1;
        }
    }
    std::printf("usage: see the comment at the top of UploadRunnerTestHelper.cpp\n");
    return 2;
}
