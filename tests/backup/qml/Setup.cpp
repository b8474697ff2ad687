// What the backup screens' tests set around them, posing as an Android phone: the Linux gallery
// over a temporary Pictures tree of real pictures, the real backup service of the app-state scope
// uploading through a transfer manager to the S3 test server, a real browser state over the same
// gallery for the album screen, and a second isolate that can hold the cross-isolate lock.
#include "backup/BackgroundBackupService.h"
#include "backup/BackupBoxes.h"
#include "backup/BackupItemSetNotifier.h"
#include "backup/BackupScreenState.h"
#include "backup/BackupScreens.h"
#include "backup/BackupService.h"
#include "backup/HiveUploadedAssets.h"
#include "backup/background_service/BackgroundIsolate.h"
#include "backup/background_service/IsolateNameRegistry.h"
#include "browser/listing/DevicePhotoGallery.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/preview/PreviewState.h"
#include "browser/share/ShareLinkState.h"
#include "browser/search/SearchIndex.h"
#include "core/AppGlobals.h"
#include "core/CrashReporter.h"
#include "core/Router.h"
#include "core/Services.h"
#include "core/WarningOnce.h"
#include "platform/BoxStore.h"
#include "platform/DeviceInfo.h"
#include "platform/GalleryImageProvider.h"
#include "platform/PicturesFolderGallery.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"
#include "shell/AppRootScope.h"
#include "storage/ProfileBox.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "support/Async.h"
#include "support/DownloadHarness.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <QCoro/QCoroTimer>
#include <memory>

using namespace tessary;

namespace {

void idleEntry() {}

// The Linux gallery, counting its album listings (each refresh lists the albums once) and able to
// hold a pass in progress: while held, the pass waits where it clears the file cache.
class HeldGallery : public PicturesFolderGallery {
public:
    using PicturesFolderGallery::PicturesFolderGallery;

    QCoro::Task<QList<MediaAlbum>> albums(MediaFilter filter) override
    {
        ++albumListings;
        co_return co_await PicturesFolderGallery::albums(filter);
    }
    QCoro::Task<> clearFileCache() override
    {
        while (holding)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await PicturesFolderGallery::clearFileCache();
    }

    int albumListings = 0;
    bool holding = false;
};

// A second isolate with a BackgroundBackupService of its own, which takes the cross-isolate lock
// and keeps it until told to give it back.
class LockHolder {
public:
    LockHolder()
    {
        thread_.start(IsolateEntryPoints::callbackHandle(&idleEntry));
        thread_.post([this] {
            service_ = std::make_unique<BackgroundBackupService>(QString(), std::nullopt);
            startReported(QStringLiteral("holding the lock"),
                          [](BackgroundBackupService& service) -> QCoro::Task<> { co_await service.acquireLock(); }(*service_));
        });
    }
    ~LockHolder()
    {
        thread_.post([this] {
            service_->releaseLock();
            service_.reset();
        });
        thread_.stop();
    }

private:
    BackgroundIsolate thread_{QStringLiteral("lock holder")};
    std::unique_ptr<BackgroundBackupService> service_;
};

} // namespace

// The scene of one test: the Pictures tree, a fresh profile (own bucket, own backup boxes), the
// lifecycle state, the lock held elsewhere, a pass held in progress, and what was reported.
class BackupProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)
    Q_PROPERTY(QStringList reported READ reported)
    Q_PROPERTY(int albumListings READ albumListings)
    // Candidate loads of the backup service ended so far: a page's refresh has settled once the
    // count passed its value from before the page.
    Q_PROPERTY(int candidateLoads READ candidateLoads)

public:
    BackupProbe(AppStateScope& scope, HeldGallery& gallery, test::DownloadHarness& harness, DriveState& drive,
                test::RecordingUsageReporter& reporter, QString pictures)
        : scope_(scope), gallery_(gallery), harness_(harness), drive_(drive), reporter_(reporter),
          pictures_(std::move(pictures)), peer_(test::S3Peer::get())
    {
        connect(&backup(), &BackupService::candidateLoadEnded, this, [this] { ++candidateLoads_; });
    }

    QString artefactDir() const
    {
        QDir().mkpath(QStringLiteral(BACKUP_ARTEFACT_DIR));
        return QStringLiteral(BACKUP_ARTEFACT_DIR);
    }
    QStringList reported() const { return reporter_.features(); }
    int albumListings() const { return gallery_.albumListings; }
    int candidateLoads() const { return candidateLoads_; }

    // An image of that size and colour at Pictures/<path> (a JPEG or PNG by its suffix).
    Q_INVOKABLE void addPicture(const QString& path, const QString& color = QStringLiteral("teal"))
    {
        const QString file = QDir(pictures_).filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(color));
        image.save(file);
        gallery_.rescan();
    }
    // A file that is no picture (a video by its suffix): the gallery lists it without a thumbnail.
    Q_INVOKABLE void addFile(const QString& path)
    {
        const QString file = QDir(pictures_).filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray(64, 'v'));
        gallery_.rescan();
    }
    Q_INVOKABLE void clearPictures()
    {
        QDir(pictures_).removeRecursively();
        QDir().mkpath(pictures_);
        gallery_.rescan();
    }

    // A new bucket and profile (its backup boxes start empty), and the service's state as at start.
    Q_INVOKABLE void useFreshProfile()
    {
        releaseLock();
        gallery_.holding = false;
        backup().cancel();
        profile_ = test::upload::uploadProfile(peer_, static_cast<quint16>(peer_.port), peer_.freshBucket());
        harness_.session.setActiveProfile(profile_);
        backup().resetState();
        drive_.setSelectedAlbum(std::nullopt);
        reporter_.reports.clear();
    }
    Q_INVOKABLE void select(const QStringList& ids, const QStringList& excluded = {})
    {
        for (const QString& id : ids)
            test::run(backup().addSelectedAlbum(profile_, album(id)));
        for (const QString& id : excluded)
            test::run(backup().excludeAlbum(profile_, album(id)));
        // The newest load: the ones the album operations started apply nothing once it began.
        test::run(backup().loadBackupCandidates(profile_));
    }
    // The loads of the backup info and the candidates, to their end.
    Q_INVOKABLE void loadInfo() { test::run(backup().refreshBackupInfo()); }
    // A whole pass, waited for.
    Q_INVOKABLE void runPass() { test::run(backup().startBackupProcess()); }
    // The selection as stored: id -> backupStartDate (null for none), in order.
    Q_INVOKABLE QVariantList storedSelection() const
    {
        QVariantList albums;
        for (const AvailableAlbum& album : backup().state().selectedAlbums)
            albums.append(QVariantMap{{"id", album.id},
                                      {"start", album.backupStartDate ? QVariant(*album.backupStartDate) : QVariant()}});
        return albums;
    }
    // The selection's JSON text in the profile's box, "" when none was written.
    Q_INVOKABLE QString storedAlbumsJson() const
    {
        const std::optional<QVariant> stored =
            openProfileBox(backupBoxes::infoBox, profile_).get(backupBoxes::selectedAlbumsKey);
        return stored ? stored->toString() : QString();
    }
    Q_INVOKABLE QStringList objectKeys() const
    {
        const test::ProcessResult result = test::runProcess(
            QStringLiteral("/usr/bin/aws"),
            {QStringLiteral("s3api"), QStringLiteral("list-objects-v2"), QStringLiteral("--endpoint-url"), peer_.endpoint,
             QStringLiteral("--bucket"), profile_.bucketName, QStringLiteral("--query"), QStringLiteral("Contents[].Key"),
             QStringLiteral("--output"), QStringLiteral("json")},
            {}, test::upload::awsEnvironment(peer_));
        QStringList keys;
        for (const QJsonValue& key : QJsonDocument::fromJson(result.out).array())
            keys.append(key.toString());
        keys.sort();
        return keys;
    }

    // "resumed", "inactive", "paused"...
    Q_INVOKABLE void setAppState(const QString& name)
    {
        for (AppStateEnum state : {AppStateEnum::Active, AppStateEnum::Resumed, AppStateEnum::Inactive,
                                   AppStateEnum::Paused, AppStateEnum::Detached})
            if (appStateName(state) == name)
                scope_.setAppState(state);
    }
    // Another isolate takes the lock; a resume then waits for it with the state inBackground.
    Q_INVOKABLE void holdLockElsewhere()
    {
        holder_ = std::make_unique<LockHolder>();
        while (!IsolateNameRegistry::lookupPortByName(BackgroundBackupService::lockName))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        startReported(QStringLiteral("resume"), backup().resumeBackup());
    }
    Q_INVOKABLE void releaseLock()
    {
        holder_.reset();
        scope_.backgroundBackupService().releaseLock();
        IsolateNameRegistry::removePortNameMapping(BackgroundBackupService::lockName);
    }
    Q_INVOKABLE void holdPasses(bool hold) { gallery_.holding = hold; }
    Q_INVOKABLE QString progress() const { return toString(backup().state().progress); }
    // The page's item set (the failed uploads of a pass).
    Q_INVOKABLE void addBackupItem(const QString& item) { scope_.backupItems().add(item); }
    Q_INVOKABLE int backupItemCount() const { return int(scope_.backupItems().items().size()); }

    Q_INVOKABLE void forgetWarning() { Preferences::instance().remove(BackupScreenState::warningKey); }
    Q_INVOKABLE void dismissWarning() { rememberWarningDismissed(BackupScreenState::warningKey); }
    Q_INVOKABLE void attachWindow(QQuickItem* item) { rootNavigatorKey().attach(item); }
    Q_INVOKABLE QObject* warningDialog() const
    {
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* dialog = anchor && anchor->window()
            ? anchor->window()->contentItem()->findChild<QObject*>(QStringLiteral("warningOnceDialog"))
            : nullptr;
        if (dialog)
            QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
        return dialog;
    }

    // The browser state's current album: its location's title and the listed entries' names.
    Q_INVOKABLE QString driveTitle() const { return drive_.location() ? drive_.location()->title : QString(); }
    Q_INVOKABLE QStringList driveEntryNames() const
    {
        QStringList names;
        for (const RemoteEntry& entry : drive_.entries())
            names.append(entry.name.value_or(QString()));
        names.sort();
        return names;
    }

    // The router's top location and whether the backup service knows the device's albums.
    Q_INVOKABLE QString routerLocation() const
    {
        Router* router = ActiveRouter::instance().router();
        return router ? router->property("location").toString() : QString();
    }
    Q_INVOKABLE bool backupAlbumsLoaded() const { return !backup().state().availableAlbums.isEmpty(); }
    Q_INVOKABLE QString currentAlbum() const { return drive_.selectedAlbum() ? drive_.selectedAlbum()->id : QString(); }

private:
    BackupService& backup() const { return scope_.backupService(); }
    // The device's album of that id as the service lists it (after a refresh), else one named after its id.
    AvailableAlbum album(const QString& id) const
    {
        for (const AvailableAlbum& available : backup().state().availableAlbums)
            if (available.id == id)
                return available;
        return AvailableAlbum{id, id, std::nullopt, std::nullopt, std::nullopt};
    }

    AppStateScope& scope_;
    HeldGallery& gallery_;
    test::DownloadHarness& harness_;
    DriveState& drive_;
    test::RecordingUsageReporter& reporter_;
    QString pictures_;
    test::S3Peer peer_;
    StorageProfile profile_;
    std::unique_ptr<LockHolder> holder_;
    int candidateLoads_ = 0;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Platform::overrideForTesting(PlatformKind::Android);
        DeviceInfo::setForTesting(DeviceInfo{QString(), QStringLiteral("Pixel 7")});
        setAppVersion(QStringLiteral("test-1.0"));
        registerAppRoutes();
        registerShellQmlTypes();
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        test::run(env_->settings.load());
        const test::S3Peer peer = test::S3Peer::get();
        harness_ = std::make_unique<test::DownloadHarness>(
            test::upload::uploadProfile(peer, static_cast<quint16>(peer.port), peer.freshBucket()));
        setProfileSession(&harness_->session);
        setTransferManager(harness_->manager.get());
        BoxStore& store = BoxStore::instance();
        if (!store.isAdapterRegistered(HiveUploadedAssets::typeId))
            store.registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId, std::make_unique<HiveUploadedAssetsAdapter>());

        pictures_ = folder_.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(pictures_);
        gallery_ = std::make_unique<HeldGallery>(pictures_);
        photos_ = std::make_unique<DevicePhotoGallery>(*gallery_);
        offline_ = std::make_unique<OfflineFilesStore>(harness_->directories, harness_->session, *harness_->manager);
        search_ = std::make_unique<SearchIndex>(harness_->directories);
        drive_ = std::make_unique<DriveState>(drive_service_, entryCache_, *search_, *offline_, env_->settings,
                                              harness_->session, *harness_->manager, *photos_,
                                              [](StorageProfile, QString) -> QCoro::Task<> { co_return; });
        clipboard_ = std::make_unique<MoveCopyClipboard>(*drive_);
        preview_ = std::make_unique<PreviewState>(*offline_, harness_->directories, drive_service_, harness_->session,
                                                  [this]() -> FeatureUsageReporter& { return reporter_; });
        scope_ = std::make_unique<AppStateScope>(QString(), *gallery_);
        screens_ = std::make_unique<BackupScreens>(BackupScreens::Parts{
            [this]() -> BackupService& { return scope_->backupService(); },
            [this]() -> BackupItemSetNotifier& { return scope_->backupItems(); }, *drive_,
            [this]() -> FeatureUsageReporter& { return reporter_; }});

        services_.provideValue(QStringLiteral("AppSettings"), env_->settings);
        services_.provideValue(QStringLiteral("ProfileSession"), harness_->session);
        services_.provideValue(QStringLiteral("TransferManager"), *harness_->manager);
        services_.provideValue(QStringLiteral("EntryCache"), entryCache_);
        services_.provideValue(QStringLiteral("OfflineFilesStore"), *offline_);
        services_.provideValue(QStringLiteral("SearchIndex"), *search_);
        services_.provideValue(QStringLiteral("DriveState"), *drive_);
        services_.provideValue(QStringLiteral("MoveCopyClipboard"), *clipboard_);
        services_.provideValue(QStringLiteral("ShareLinkState"), shareLink_);
        services_.provideValue(QStringLiteral("PreviewState"), *preview_);
        services_.provideValue(QStringLiteral("AppDirectories"), harness_->directories);
        services_.provideValue<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), reporter_);
        router_ = std::make_unique<Router>();
        probe_ = std::make_unique<BackupProbe>(*scope_, *gallery_, *harness_, *drive_, reporter_, pictures_);
        qmlRegisterSingletonInstance("Tessary.BackupProbe", 1, 0, "BackupProbe", probe_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("services"), &services_);
        engine->rootContext()->setContextProperty(QStringLiteral("backupScreens"), screens_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("appSettings"), &env_->settings);
        engine->rootContext()->setContextProperty(QStringLiteral("appStateScope"), scope_.get());
        engine->addImageProvider(GalleryImageProvider::providerName, new GalleryImageProvider(*gallery_));
    }
    void cleanupTestCase()
    {
        probe_->releaseLock();
        rootNavigatorKey().attach(nullptr);
        router_.reset();
        screens_.reset();
        scope_.reset();
        preview_.reset();
        clipboard_.reset();
        drive_.reset();
        setTransferManager(nullptr);
        setProfileSession(nullptr);
        harness_.reset();
        env_.reset();
        DeviceInfo::setForTesting(std::nullopt);
        Platform::resetOverride();
    }

private:
    QTemporaryDir folder_;
    QString pictures_;
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    std::unique_ptr<test::DownloadHarness> harness_;
    std::unique_ptr<HeldGallery> gallery_;
    std::unique_ptr<DevicePhotoGallery> photos_;
    std::unique_ptr<OfflineFilesStore> offline_;
    std::unique_ptr<SearchIndex> search_;
    DriveService drive_service_;
    EntryCache entryCache_;
    std::unique_ptr<DriveState> drive_;
    std::unique_ptr<MoveCopyClipboard> clipboard_;
    std::unique_ptr<PreviewState> preview_;
    ShareLinkState shareLink_;
    std::unique_ptr<AppStateScope> scope_;
    std::unique_ptr<BackupScreens> screens_;
    test::RecordingUsageReporter reporter_;
    Services services_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<BackupProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(backup_qml, Setup)

#include "Setup.moc"
