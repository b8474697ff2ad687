/*
 * Runs the Qt Quick tests of the transfers screens against C++ state that the tests can fill and
 * inspect. Setup creates one probe before any QML loads, registers it as a singleton and hands its
 * screens to the engine as a context property. Tests then place transfers in the manager's map or
 * waiting queue, act on the screens, and read the outcome back by key, count, stored box or router
 * location. The probe lives for the whole run, so transfers stay from one test to the next until
 * clear() is called.
 */
#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "core/Router.h"
#include "platform/BoxStore.h"
#include "platform/Platform.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/ProfileSession.h"
#include "support/MemoryAppEnvironment.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/TransfersScreens.h"
#include "transfers/UploadService.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

namespace {

TransferQueueStatus statusNamed(const QString& name)
{
    return transferQueueStatusFromName(name);
}

} // namespace

// A real transfer manager over boxes in a temporary folder, filled by the tests with transfers
// of every kind and state. Retries count runner starts instead of starting the upload runner, so
// the queue stays as the screen left it.
class TransfersProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int runnerStarts MEMBER runnerStarts_ NOTIFY runnerStarted)

public:
    // The order matters: the box store is opened and a profile made active before the manager is
    // built over the session, and the screens come last because they refer to the manager.
    TransfersProbe()
    {
        BoxStore::instance().init(home_.filePath(QStringLiteral("boxes")));
        setAppVersion(QStringLiteral("1.4.0"));
        StorageProfile profile;
        profile.bucketName = QStringLiteral("photos");
        profile.keyId = QStringLiteral("key");
        profile.endpoint = QStringLiteral("127.0.0.1");
        profile.host = QStringLiteral("127.0.0.1");
        profile.useSSL = false;
        session_.setActiveProfile(profile);
        manager_ = std::make_unique<TransferManager>(notifications_, downloads_, uploads_, session_);
        // The count rises before the signal, so a QML handler reads the new value. The lambda
        // captures this, so the screens must not outlive the probe.
        screens_ = std::make_unique<TransfersScreens>(TransfersScreens::Parts{*manager_, [this](TransferManager&) {
                                                          ++runnerStarts_;
                                                          Q_EMIT runnerStarted();
                                                      }});
    }
    // Teardown reverses construction: the screens go before the manager they refer to, and both
    // before the boxes close. The temporary folder is a member, so it is removed only after this
    // body has closed the boxes in it.
    ~TransfersProbe() override
    {
        screens_.reset();
        manager_.reset();
        BoxStore::instance().closeAll();
    }

    TransfersScreens& screens() { return *screens_; }

    // Empties the map and the waiting queue and zeroes the count. The router is left where it is,
    // so a test of navigation should compare with the depth it started from.
    Q_INVOKABLE void clear()
    {
        manager_->removeTransfers(manager_->transfers().keys());
        manager_->clearWaitingQueue();
        runnerStarts_ = 0;
    }

    // An upload queued from the browser; error is its backendError message ("" for none).
    Q_INVOKABLE QString addUpload(const QString& name, const QString& status, const QString& error = {})
    {
        UploadTransfer::Options options;
        options.status = statusNamed(status);
        LocalFileRef ref(writeFile(name), UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        // The fingerprint is dereferenced here and again in put(), where it becomes the map key,
        // so the ref must have one.
        UploadTransfer upload(ref, *ref.fingerprint, appVersion(), options);
        if (!error.isEmpty())
            upload.backendError = AppError(error);
        return put(upload);
    }
    // A direct upload of folder sync (its task id is its path), counted as a plain upload.
    Q_INVOKABLE QString addDirectUpload(const QString& name, const QString& status)
    {
        UploadTransfer::Options options;
        options.status = statusNamed(status);
        LocalFileRef ref(writeFile(name), UploadDestination::intoPlainFolder(QStringLiteral("Plain Folder/")));
        // The path serves as the task id, yet the returned key is still the upload's fingerprint,
        // as for addUpload().
        return put(UploadTransfer(ref, *ref.path, appVersion(), options));
    }
    // type: a FileTransferType name ("download", "offline", "sync_download"); localPath: the file
    // it writes, when known.
    Q_INVOKABLE QString addDownload(const QString& name, const QString& status, qint64 bytesLeft = 0,
                                    const QString& type = QStringLiteral("download"), const QString& localPath = QString())
    {
        // The returned key depends on the name alone, so two downloads of one name share a key
        // even when their types differ.
        DownloadTransfer download = downloadOf(name, status, type);
        download.progress.bytesLeft = bytesLeft;
        if (!localPath.isEmpty())
            download.localPath = localPath;
        manager_->addTransfer(download.fingerprint, download);
        return download.fingerprint;
    }
    // A finished download written beside a file of its name, under savedName.
    Q_INVOKABLE QString addDownloadSavedAs(const QString& name, const QString& savedName)
    {
        DownloadTransfer download = downloadOf(name, QStringLiteral("completed"), QStringLiteral("download"));
        download.savedName = savedName;
        manager_->addTransfer(download.fingerprint, download);
        return download.fingerprint;
    }
    // Hands the file to the waiting queue, while addUpload() places a transfer with a chosen
    // status straight into the map.
    Q_INVOKABLE void queueUpload(const QString& name)
    {
        LocalFileRef ref(writeFile(name), UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        manager_->enqueueUploads({ref});
    }

    Q_INVOKABLE int mapSize() const { return static_cast<int>(manager_->transfers().size()); }
    Q_INVOKABLE int queueSize() const { return static_cast<int>(manager_->waitingQueue().size()); }
    // An unknown key gives an empty string, which lets a test tell a removed transfer from one in
    // any named state.
    Q_INVOKABLE QString statusOf(const QString& key) const
    {
        const AnyTransfer* transfer = manager_->transfers().find(key);
        return transfer ? transferQueueStatusName(transferBase(*transfer).status) : QString();
    }
    // The waiting queue as its box holds it (-1: never saved).
    Q_INVOKABLE int storedQueueSize() const
    {
        // The box name includes the active profile's storage key, so this reads only that
        // profile's queue. A saved empty array gives 0, distinct from the -1 of a missing value.
        const auto value = BoxStore::instance()
                               .openBox(QStringLiteral("transferWaitingQueueBox_") + profileStorageKey(*session_.activeProfile()))
                               .get(QStringLiteral("transferWaitingQueueKey"));
        if (!value)
            return -1;
        return static_cast<int>(nlohmann::ordered_json::parse(value->toString().toStdString()).size());
    }

    // The number is cast without a range check, so QML must pass a TransfersTab value.
    Q_INVOKABLE void openScreen(int tab) { openTransfersScreen(static_cast<TransfersTab>(tab)); }
    Q_INVOKABLE void showQueuedSnackbar(int count, bool onIOS = false)
    {
        // The override covers just this call and is reset afterwards, so later tests see the real
        // platform.
        if (onIOS)
            Platform::overrideForTesting(PlatformKind::IOS);
        showQueuedForUploadSnackbar(count);
        Platform::resetOverride();
    }
    Q_INVOKABLE QString routerLocation() const { return router_.location(); }
    Q_INVOKABLE int routerDepth() const { return router_.depth(); }

Q_SIGNALS:
    void runnerStarted();

private:
    // Matches against the names the application itself gives the types. A misspelled name throws
    // instead of falling back to some other type.
    static FileTransferType typeNamed(const QString& name)
    {
        for (auto type : {FileTransferType::upload, FileTransferType::download, FileTransferType::sync_upload,
                          FileTransferType::sync_download, FileTransferType::offline, FileTransferType::backup})
            if (fileTransferTypeName(type) == name)
                return type;
        throw std::invalid_argument("No transfer type " + name.toStdString());
    }

    // For "a.txt" the entry id and path are docs/a.txt, the identifiers dl-a.txt and task-a.txt,
    // and the size 8,388,608 bytes. An addDownload() with bytesLeft of 2,097,152 therefore stands
    // for three quarters done.
    static DownloadTransfer downloadOf(const QString& name, const QString& status, const QString& type)
    {
        RemoteEntry entry;
        entry.id = QStringLiteral("docs/") + name;
        entry.name = name;
        entry.filePath = entry.id;
        entry.fileSize = 8 * 1024 * 1024;
        DownloadTransfer::Options options;
        options.status = statusNamed(status);
        options.type = typeNamed(type);
        return DownloadTransfer(entry, QStringLiteral("dl-") + name, QStringLiteral("task-") + name, options);
    }

    // Creates a real file of 3,145,728 bytes for the upload refs to point at. Writing the same
    // name again truncates and replaces it. The name is relative to the temporary folder, and a
    // subfolder in it would have to exist already.
    QString writeFile(const QString& name)
    {
        const QString path = home_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("Cannot write " + path.toStdString());
        file.write(QByteArray(3 * 1024 * 1024, 'x'));
        return path;
    }

    QString put(const UploadTransfer& upload)
    {
        const QString key = *upload.fileUpload.fingerprint;
        manager_->addTransfer(key, upload);
        return key;
    }

    // Declared first and so destroyed last, after the members that may still use files in the
    // folder.
    QTemporaryDir home_;
    test::MemoryAppEnvironment env_;
    // These references bind to members of env_, so env_ must stay declared above them, and
    // session_ above the download service built from it.
    AppSettings& settings_ = env_.settings;
    ProfileSession& session_ = env_.session;
    AppDirectories directories_;
    NotificationService notifications_;
    DriveService drive_;
    DownloadService downloads_{session_};
    UploadService uploads_;
    // Held by pointer because it can be built only once the constructor body has opened the store
    // and set the profile.
    std::unique_ptr<TransferManager> manager_;
    std::unique_ptr<TransfersScreens> screens_;
    Router router_;
    int runnerStarts_ = 0;
};

// Qt Quick Test finds these slots by name through the meta-object, so renaming one would silently
// stop it from being called.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        probe_ = std::make_unique<TransfersProbe>();
        // QML gets a plain pointer and probe_ keeps ownership, so the probe must stay alive while
        // QML uses it.
        qmlRegisterSingletonInstance("Tessary.TransfersProbe", 1, 0, "TransfersProbe", probe_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("transfersScreens"), &probe_->screens());
    }
    // Setup outlives the application object, so the probe is destroyed here, while its QObjects
    // still have an application.
    void cleanupTestCase() { probe_.reset(); }

private:
    std::unique_ptr<TransfersProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(transfers_qml, Setup)

#include "Setup.moc"
