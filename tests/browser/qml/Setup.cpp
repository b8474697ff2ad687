/*
 * Starts the browser's Qt Quick tests and gives their QML the objects it drives and reads. Once
 * the application exists, Setup builds one shared browser fixture and a second, separate set of
 * listing services, then registers a singleton probe for each group of tests. For each QML engine
 * it adds the context properties that the screens under test read. Here the entry menu's probe
 * works on the shared fixture with a router of its own, while BrowserProbe drives the DriveState
 * of the listing services. The probes hold plain references, so teardown destroys them before the
 * fixture and the services they point to.
 */
#include "AddContentProbe.h"
#include "EntrySheetProbe.h"
#include "ListingProbe.h"
#include "PickerProbe.h"
#include "PreviewProbe.h"
#include "PreviewViewsProbe.h"
#include "SearchProbe.h"
#include "ShareLinkProbe.h"
#include "VersionsProbe.h"
#include "browser/screens/BrowserScreens.h"
#include "browser/BrowserQmlTypes.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/DriveState.h"
#include "browser/actions/EntryActionMenu.h"
#include "browser/listing/EntryCache.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/preview/MpvVideoItem.h"
#include "browser/search/SearchIndex.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "core/NotificationService.h"
#include "core/Router.h"
#include "core/Services.h"
#include "platform/BoxStore.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "support/BrowserStateFixture.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/MemoryAppEnvironment.h"
#include "support/ScriptedPhotoGallery.h"
#include "support/TestPeers.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// Opens the entry menu as a screen would, over the real router, and records what came of it: the
// menu's answer, the page the run navigated to (and whether the sheet was still open then), and
// the toasts.
class EntryActionsProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString result MEMBER result_ NOTIFY changed)
    Q_PROPERTY(QString routeName READ routeName NOTIFY changed)
    Q_PROPERTY(bool sheetOpenAtNavigation MEMBER sheetOpenAtNavigation_ NOTIFY changed)
    Q_PROPERTY(QStringList toasts MEMBER toasts_ NOTIFY changed)
    Q_PROPERTY(QStringList toastColors MEMBER toastColors_ NOTIFY changed)

public:
    // The fixture is borrowed and must outlive the probe. Both connections name the probe as
    // context, so they end with it although Feedback is one object for the whole process.
    explicit EntryActionsProbe(test::BrowserStateFixture& browser) : browser_(browser)
    {
        connect(&router_, &Router::navigated, this, [this] {
            QObject* shown = sheet();
            // Read while the navigation signal is being delivered, so a test can tell a sheet
            // closed before the page change from one still open during it. No sheet counts as
            // closed.
            sheetOpenAtNavigation_ = shown && shown->property("opened").toBool();
            Q_EMIT changed();
        });
        connect(&Feedback::instance(), &Feedback::snackRequested, this,
                [this](const QString& text, const QVariant& color) {
                    toasts_.append(text);
                    // Each toast adds one item to both lists, so an index means the same toast in
                    // either. A null colour becomes an empty string; pure red would become
                    // "#ff0000".
                    toastColors_.append(color.isNull() ? QString() : color.value<QColor>().name());
                    Q_EMIT changed();
                });
    }

    // versioning: "absent", "true" or "false" for a profile's supportVersioning; "none" for no
    // active profile (a received share's page).
    Q_INVOKABLE void reset(QQuickItem* window, const QString& versioning)
    {
        // Must come before openMenu(), because sheet() searches the window of the item attached
        // here.
        rootNavigatorKey().attach(window);
        if (versioning == QLatin1String("none")) {
            browser_.env.session.setActiveProfile(std::nullopt);
        } else {
            StorageProfile profile;
            profile.bucketName = QStringLiteral("photos");
            profile.endpoint = QStringLiteral("127.0.0.1");
            profile.host = QStringLiteral("127.0.0.1");
            // With "absent" the optional stays unset, which is a third state beside true and
            // false. Text other than the listed words ends up as false.
            if (versioning != QLatin1String("absent"))
                profile.supportVersioning = versioning == QLatin1String("true");
            browser_.env.session.setActiveProfile(profile);
        }
        // Goes first because a navigation runs the handler that writes sheetOpenAtNavigation_; the
        // recorded values are cleared only afterwards.
        router_.go(QStringLiteral("/"));
        result_.clear();
        sheetOpenAtNavigation_ = false;
        toasts_.clear();
        toastColors_.clear();
        Q_EMIT changed();
    }

    // Opens the menu for one file of each type ("image", "pdf") in a location of the kind
    // ("root", "trash", "shared"); result becomes the chosen action's name or "none".
    Q_INVOKABLE void openMenu(const QString& kind, const QStringList& types)
    {
        QList<RemoteEntry> entries;
        for (const QString& type : types) {
            RemoteEntry entry;
            entry.type = type;
            // The types "image" and "pdf" give the ids docs/file.image and docs/file.pdf. A type
            // passed twice gives two entries with the same id.
            entry.id = QStringLiteral("docs/file.") + type;
            entries.append(entry);
        }
        Location location;
        if (kind == QLatin1String("trash"))
            initTrashRootLocation(location);
        else if (kind == QLatin1String("shared"))
            initSharedFilesLocation(location, QStringLiteral("https://share.example/files.json"));
        else
            initRootLocation(location);
        // Set before the menu starts, so a test can wait for the value to change and never takes
        // the previous run's answer for this one.
        result_ = QStringLiteral("pending");
        Q_EMIT changed();
        // The lambda captures nothing and takes its data as parameters: a coroutine copies its
        // parameters into its own frame, while captures would die with the temporary lambda at the
        // first suspension. The task isn't awaited, so openMenu() returns while the menu is open,
        // and the probe has to live until the answer arrives.
        [](EntryActionsProbe* self, QList<RemoteEntry> entries, EntryActionContext context) -> QCoro::Task<> {
            const auto chosen = co_await showEntryActions(entries, context);
            // A menu closed without a choice yields an empty value, reported as "none".
            self->result_ = chosen ? driveContextActionName(*chosen) : QStringLiteral("none");
            Q_EMIT self->changed();
        }(this, entries, EntryActionContext{browser_.parts, router_, location});
    }

    // The entry menu on the attached window, or null.
    Q_INVOKABLE QObject* sheet() const
    {
        // Null when nothing is attached or the attached object isn't a QQuickItem. An attached
        // item must already be in a window.
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* found = anchor ? anchor->window()->contentItem()->findChild<QObject*>(QStringLiteral("entryActionSheet"))
                                : nullptr;
        // QML may take ownership of a parentless object returned from an invokable method, and its
        // garbage collector could then delete the open sheet. Explicit C++ ownership prevents
        // that.
        if (found)
            QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
        return found;
    }

    // Bindings on it stay current because the navigation handler emits changed().
    QString routeName() const { return router_.routeName(); }

Q_SIGNALS:
    void changed();

private:
    test::BrowserStateFixture& browser_;
    Router router_;
    QString result_;
    bool sheetOpenAtNavigation_ = false;
    QStringList toasts_;
    QStringList toastColors_;
};

// What the listing tests set around a view: a real DriveState over a fresh bucket of the S3 test
// server, whose keys the test chooses, with the app's settings and profile session (those the
// entry menu's probe installs).
class BrowserProbe : public QObject {
    Q_OBJECT
public:
    // The state is borrowed from ListingServices, which has to outlive this probe.
    explicit BrowserProbe(DriveState& state) : state_(state) {}

    // A fresh bucket holding `count` objects at its root, made the active profile's.
    Q_INVOKABLE void fillBucket(int count)
    {
        // Every call takes a new bucket, so objects of an earlier test can't show up in the
        // listing. The view isn't touched: openRoot() does that afterwards.
        const test::S3Peer peer = test::S3Peer::get();
        const QString bucket = peer.freshBucket();
        QStringList keys;
        // Zero padding makes key order equal number order: a count of 3 gives k0000.txt, k0001.txt
        // and k0002.txt. This holds up to 10000 objects; a count of 0 leaves the bucket empty.
        for (int i = 0; i < count; ++i)
            keys.append(QStringLiteral("k%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        test::putObjectsUnsigned(peer, bucket, keys);
        profileSession().setActiveProfile(peer.profile(bucket));
    }
    Q_INVOKABLE void openRoot()
    {
        Location root;
        initRootLocation(root);
        // The root location is the same for every bucket, so the location alone wouldn't show that
        // fillBucket() has switched to another one.
        root.forceReload = true;
        state_.openLocation(root);
    }

private:
    DriveState& state_;
};

// The services behind the listing tests' DriveState, over temporary folders.
class ListingServices {
public:
    ListingServices()
    {
        // The settings are shared by the whole process, so they are loaded only if nothing has
        // loaded them yet, and the constructor waits for it.
        if (!appSettings().isLoaded())
            test::run(appSettings().load());
        // The box store is also one per process: boxes opened before are closed, then it is
        // pointed at this object's temporary folder.
        BoxStore::instance().closeAll();
        BoxStore::instance().init(boxes_.path());
        // Set before the search index and the offline store are built on these directories.
        directories_.data = AppDirectory{data_.path()};
        downloads_ = std::make_unique<DownloadService>(profileSession());
        uploads_ = std::make_unique<UploadService>();
        manager_ = std::make_unique<TransferManager>(notifications_, *downloads_, *uploads_, profileSession());
        searchIndex_ = std::make_unique<SearchIndex>(directories_);
        offlineFiles_ = std::make_unique<OfflineFilesStore>(directories_, profileSession(), *manager_);
        // Built last, since it takes references to nearly everything above. Its final argument is
        // a coroutine that finishes at once and does nothing.
        state_ = std::make_unique<DriveState>(drive_, entryCache_, *searchIndex_, *offlineFiles_, appSettings(),
                                              profileSession(), *manager_, gallery_,
                                              [](StorageProfile, QString) -> QCoro::Task<> { co_return; });
    }
    ~ListingServices()
    {
        // Users go before what they use: the state first, then the two stores, then the manager.
        // The download and upload services follow as members, after the manager is gone.
        state_.reset();
        offlineFiles_.reset();
        searchIndex_.reset();
        manager_.reset();
        // The boxes close while their folder still exists, because the temporary folders are
        // removed only after this body ends.
        BoxStore::instance().closeAll();
    }

    DriveState& state() { return *state_; }

private:
    // The folders are declared first and so destroyed last; the members that the state refers to
    // likewise stand above it.
    QTemporaryDir boxes_;
    QTemporaryDir data_;
    AppDirectories directories_;
    NotificationService notifications_;
    std::unique_ptr<DownloadService> downloads_;
    std::unique_ptr<UploadService> uploads_;
    std::unique_ptr<TransferManager> manager_;
    DriveService drive_;
    EntryCache entryCache_;
    std::unique_ptr<SearchIndex> searchIndex_;
    std::unique_ptr<OfflineFilesStore> offlineFiles_;
    test::ScriptedPhotoGallery gallery_;
    std::unique_ptr<DriveState> state_;
};

// Qt Quick Test finds these slots by name through the meta-object, so a renamed slot would
// silently no longer be called.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        // As the app asks for it: the player draws where the platform has OpenGL.
        MpvVideoItem::requestOpenGlScene();
        // Comes before the probes, which all keep a reference to it, except BrowserProbe.
        browser_ = std::make_unique<test::BrowserStateFixture>();
        previewViewsProbe_ = std::make_unique<test::PreviewViewsProbe>(*browser_);
        // The engine uses this very object and doesn't own it, so each registered probe must
        // outlive the engines that import it.
        qmlRegisterSingletonInstance("Tessary.PreviewViewsProbe", 1, 0, "PreviewViewsProbe", previewViewsProbe_.get());
        probe_ = std::make_unique<EntryActionsProbe>(*browser_);
        listingProbe_ = std::make_unique<test::ListingProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.EntryActionsProbe", 1, 0, "EntryActionsProbe", probe_.get());
        qmlRegisterSingletonInstance("Tessary.ListingProbe", 1, 0, "ListingProbe", listingProbe_.get());
        shareLinkProbe_ = std::make_unique<test::ShareLinkProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.ShareLinkProbe", 1, 0, "ShareLinkProbe", shareLinkProbe_.get());
        versionsProbe_ = std::make_unique<test::VersionsProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.VersionsProbe", 1, 0, "VersionsProbe", versionsProbe_.get());
        searchProbe_ = std::make_unique<test::SearchProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.SearchProbe", 1, 0, "SearchProbe", searchProbe_.get());
        listing_ = std::make_unique<ListingServices>();
        // Needs listing_ first, as it keeps a reference to that object's state.
        browserProbe_ = std::make_unique<BrowserProbe>(listing_->state());
        qmlRegisterSingletonInstance("Tessary.BrowserProbe", 1, 0, "BrowserProbe", browserProbe_.get());
        pickerProbe_ = std::make_unique<test::PickerProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.PickerProbe", 1, 0, "PickerProbe", pickerProbe_.get());
        previewProbe_ = std::make_unique<test::PreviewProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.PreviewProbe", 1, 0, "PreviewProbe", previewProbe_.get());
        addContentProbe_ = std::make_unique<test::AddContentProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.AddContentProbe", 1, 0, "AddContentProbe", addContentProbe_.get());
        entrySheetProbe_ = std::make_unique<test::EntrySheetProbe>(*browser_);
        qmlRegisterSingletonInstance("Tessary.EntrySheetProbe", 1, 0, "EntrySheetProbe", entrySheetProbe_.get());
    }
    // Runs once for each QML test file, with that file's own engine, while the probes and their
    // state carry over from file to file. Tests therefore reset their scene themselves.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        prepareEngineForBrowser(*engine);
        // This is the state BrowserProbe drives, not the fixture's driveState that the listing,
        // picker and search probes change.
        engine->rootContext()->setContextProperty(QStringLiteral("driveState"), &listing_->state());
        // The provider tree as the app hands it to every screen.
        engine->rootContext()->setContextProperty(QStringLiteral("services"), &browser_->services);
        // The screens' states as the app makes them.
        screens_ = std::make_unique<BrowserScreens>(browser_->parts);
        // The context doesn't own the object. screens_ keeps it alive until the next engine
        // replaces it or the cleanup runs.
        engine->rootContext()->setContextProperty(QStringLiteral("browserScreens"), screens_.get());
    }
    void cleanupTestCase()
    {
        // The navigator key is global, so it is detached first and keeps no item of a finished
        // test.
        rootNavigatorKey().attach(nullptr);
        addContentProbe_.reset();
        entrySheetProbe_.reset();
        previewProbe_.reset();
        pickerProbe_.reset();
        browserProbe_.reset();
        previewViewsProbe_.reset();
        // After browserProbe_, which refers to its state.
        listing_.reset();
        listingProbe_.reset();
        shareLinkProbe_.reset();
        versionsProbe_.reset();
        searchProbe_.reset();
        probe_.reset();
        screens_.reset();
        // Last, since the probes and the screens were built on it.
        browser_.reset();
    }

private:
    std::unique_ptr<test::BrowserStateFixture> browser_;
    std::unique_ptr<BrowserScreens> screens_;
    std::unique_ptr<EntryActionsProbe> probe_;
    std::unique_ptr<test::ListingProbe> listingProbe_;
    std::unique_ptr<test::ShareLinkProbe> shareLinkProbe_;
    std::unique_ptr<test::VersionsProbe> versionsProbe_;
    std::unique_ptr<test::SearchProbe> searchProbe_;
    std::unique_ptr<ListingServices> listing_;
    std::unique_ptr<BrowserProbe> browserProbe_;
    std::unique_ptr<test::PreviewViewsProbe> previewViewsProbe_;
    std::unique_ptr<test::PreviewProbe> previewProbe_;
    std::unique_ptr<test::AddContentProbe> addContentProbe_;
    std::unique_ptr<test::PickerProbe> pickerProbe_;
    std::unique_ptr<test::EntrySheetProbe> entrySheetProbe_;
};

// Defines main(), where the Setup object outlives the application. That is why cleanupTestCase()
// releases everything explicitly instead of leaving it to the destructor.
QUICK_TEST_MAIN_WITH_SETUP(browser_qml, Setup)

#include "Setup.moc"
