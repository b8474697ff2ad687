#include "browser/DriveService.h"
#include "browser/DriveState.h"
#include "browser/EntryCache.h"
#include "browser/SearchIndex.h"
#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "shell/ShellQmlTypes.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/MemoryAppEnvironment.h"
#include "support/ScriptedPhotoGallery.h"
#include "support/TestPeers.h"
#include "sync/SyncStateRecorder.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// What the listing tests set around a view: a real DriveState over a fresh bucket of the S3 test
// server, whose keys the test chooses.
class BrowserProbe : public QObject {
    Q_OBJECT
public:
    explicit BrowserProbe(DriveState& state) : state_(state) {}

    // A fresh bucket holding `count` objects at its root, made the active profile's.
    Q_INVOKABLE void fillBucket(int count)
    {
        const test::S3Peer peer = test::S3Peer::get();
        const QString bucket = peer.freshBucket();
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys.append(QStringLiteral("k%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        test::putObjectsUnsigned(peer, bucket, keys);
        profileSession().setActiveProfile(peer.profile(bucket));
    }
    Q_INVOKABLE void openRoot()
    {
        Location root;
        initRootLocation(root);
        root.forceReload = true;
        state_.openLocation(root);
    }

private:
    DriveState& state_;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerShellQmlTypes();
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        test::run(env_->settings.load());
        BoxStore::instance().closeAll();
        BoxStore::instance().init(boxes_.path());
        directories_.data = AppDirectory{data_.path()};
        syncState_ = std::make_unique<SyncStateRepository>(directories_);
        syncRecorder_ = std::make_unique<SyncStateRecorder>(*syncState_);
        downloads_ = std::make_unique<DownloadService>(env_->session);
        uploads_ = std::make_unique<UploadService>(*syncRecorder_, env_->session);
        manager_ = std::make_unique<TransferManager>(notifications_, *downloads_, *uploads_, env_->session);
        searchIndex_ = std::make_unique<SearchIndex>(directories_);
        offlineFiles_ = std::make_unique<OfflineFilesStore>(directories_, *manager_);
        state_ = std::make_unique<DriveState>(drive_, entryCache_, *searchIndex_, *offlineFiles_, env_->settings,
                                              env_->session, *manager_, gallery_,
                                              [](QString) -> QCoro::Task<> { co_return; });
        probe_ = std::make_unique<BrowserProbe>(*state_);
        qmlRegisterSingletonInstance("Tessary.BrowserProbe", 1, 0, "BrowserProbe", probe_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("driveState"), state_.get());
    }
    void cleanupTestCase()
    {
        probe_.reset();
        state_.reset();
        offlineFiles_.reset();
        searchIndex_.reset();
        manager_.reset();
        BoxStore::instance().closeAll();
        env_.reset();
    }

private:
    QTemporaryDir boxes_;
    QTemporaryDir data_;
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    AppDirectories directories_;
    NotificationService notifications_;
    std::unique_ptr<SyncStateRepository> syncState_;
    std::unique_ptr<SyncStateRecorder> syncRecorder_;
    std::unique_ptr<DownloadService> downloads_;
    std::unique_ptr<UploadService> uploads_;
    std::unique_ptr<TransferManager> manager_;
    DriveService drive_;
    EntryCache entryCache_;
    std::unique_ptr<SearchIndex> searchIndex_;
    std::unique_ptr<OfflineFilesStore> offlineFiles_;
    test::ScriptedPhotoGallery gallery_;
    std::unique_ptr<DriveState> state_;
    std::unique_ptr<BrowserProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(browser_qml, Setup)

#include "Setup.moc"
