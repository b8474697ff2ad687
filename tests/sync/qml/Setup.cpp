/*
 * Runs the QML tests of the sync screens against real sync services and an S3 test server. Setup
 * builds the surroundings in order: app environment, fixture with repositories, runner and engine,
 * then the probe, the conflicts state, the screens and the router. The QML side reaches the
 * screens through context properties and drives the C++ side through the SyncProbe singleton,
 * which changes and reads local files, remote objects and database rows directly. Both share the
 * holding flag: the runner's folder sync is replaced by one that waits while the probe holds runs,
 * then calls the real engine. The fixture must exist before the probe and the screens, which keep
 * references into it.
 */
#include "../SyncRunnerFixture.h"

#include "core/Router.h"
#include "core/AppGlobals.h"
#include "core/WarningOnce.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Preferences.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/ConfirmDialogLookup.h"
#include "support/ListingsPeers.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "sync/SyncConflictsState.h"
#include "sync/SyncEnums.h"
#include "sync/SyncScreenState.h"
#include "sync/SyncScreens.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>
#include <QCoro/QCoroTimer>
#include <memory>

using namespace tessary;

// What the sync screens' tests set around them: one bucket of the S3 test server with the real
// repositories, runner and engine, a fresh local folder per pair, and reads of what was stored.
class SyncProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool holdingRuns READ holdingRuns NOTIFY changed)
    // Screenshots of the screens land here (build tree only).
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)
    // The features the screens reported, oldest first.
    Q_PROPERTY(QStringList reported READ reported)

public:
    SyncProbe(test::SyncRunnerFixture& fixture, test::RecordingUsageReporter& reporter)
        : f_(fixture), reporter_(reporter)
    {
    }

    bool holdingRuns() const { return holding_; }
    // The property has no change signal, so a QML binding to it does not update; a test has to
    // read it again after the action.
    QStringList reported() const { return reporter_.features(); }
    Q_INVOKABLE void forgetReports() { reporter_.reports.clear(); }
    QString artefactDir() const
    {
        // Made on reading, so a test can save into it at once; mkpath also succeeds when the
        // folder already exists.
        QDir().mkpath(QStringLiteral(SYNC_ARTEFACT_DIR));
        return QStringLiteral(SYNC_ARTEFACT_DIR);
    }

    // An empty local folder of its own.
    Q_INVOKABLE QString newFolder()
    {
        // The counter rises before use and is not reset between tests, giving pair1, pair2 and so
        // on, so a folder never holds files of an earlier test.
        const QString path = f_.folder.filePath(QStringLiteral("pair%1").arg(++folders_));
        QDir().mkpath(path);
        return path;
    }
    Q_INVOKABLE void putRemote(const QString& key, const QByteArray& content)
    {
        // Goes to the server past the app's own transfers, so to the sync it looks like a change
        // made elsewhere.
        test::putObjectsUnsigned(f_.peer, f_.bucket, {key}, content);
    }
    // The objects under "docs/", by their path below it.
    Q_INVOKABLE QStringList remoteFiles() const { return f_.remoteFiles().keys(); }
    Q_INVOKABLE QStringList localFiles(const QString& folder) const
    {
        QStringList files;
        // Without QDir::Hidden in the filter, dot-files are left out: after syncFiles with a count
        // of 2 this yields 0.txt and 1.txt, but not .hidden.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        // The iterator gives no fixed order; sorting lets tests compare whole lists.
        files.sort();
        return files;
    }

    // Each stored pair: localPath, remotePath, enabled, conflict, error, synced.
    Q_INVOKABLE QVariantList storedPairs() const
    {
        QVariantList list;
        // Read from the repository, not from the folders state, so a test sees what was really
        // stored. A missing conflict reads as false, a missing error as an empty string, and
        // synced only tells whether a time is set.
        for (const SyncFolder& folder : test::run(f_.settings->listSyncFolders(f_.profile)))
            list.append(QVariantMap{{"localPath", folder.localPath}, {"remotePath", folder.remotePath},
                                    {"enabled", folder.enabled}, {"conflict", folder.conflict.value_or(false)},
                                    {"error", folder.error.value_or(QString())}, {"synced", bool(folder.lastSynced)}});
        return list;
    }
    // fields: enabled, conflict, error, syncedMinutesAgo; then the folders state reloads.
    Q_INVOKABLE void storePair(const QString& localPath, const QString& remotePath, const QVariantMap& fields)
    {
        SyncFolder folder = pair(localPath, remotePath);
        folder.enabled = fields.value("enabled", true).toBool();
        folder.conflict = fields.value("conflict", false).toBool();
        if (fields.contains("error"))
            folder.error = fields.value("error").toString();
        // A value of 5 gives a time 300 seconds before Clock::now(); without the field, lastSynced
        // keeps its default.
        if (fields.contains("syncedMinutesAgo"))
            folder.lastSynced = Clock::now().addSecs(-60 * fields.value("syncedMinutesAgo").toLongLong());
        // This writes past the folders state, which the screens use, hence the reload after it.
        test::run(f_.settings->insert(f_.profile, folder));
        test::run(f_.foldersState->reload(f_.profile));
    }
    Q_INVOKABLE void removeAllPairs()
    {
        for (const SyncFolder& folder : test::run(f_.settings->listSyncFolders(f_.profile))) {
            // The watcher stops before its pair is deleted, so no watcher stays behind for a pair
            // that is no longer stored.
            test::run(f_.runner->stopWatcher(folder));
            test::run(f_.settings->remove(f_.profile, folder));
        }
        // Keys depend on the pair, so a stop request left here could hit a later test that uses
        // the same paths.
        f_.engine->cancelledPairKeys().clear();
        test::run(f_.foldersState->reload(f_.profile));
    }
    Q_INVOKABLE bool watching(const QString& localPath, const QString& remotePath) const
    {
        // False both when the pair has no watcher and when it has one that is not active.
        const DirectoryWatcher* watcher = f_.runner->watcherOf(pair(localPath, remotePath));
        return watcher && watcher->isActive();
    }
    Q_INVOKABLE int stopRequests(const QString& localPath, const QString& remotePath) const
    {
        return int(f_.engine->cancelledPairKeys().count(syncPairKey(pair(localPath, remotePath))));
    }
    Q_INVOKABLE QString loggerName(const QString& localPath, const QString& remotePath) const
    {
        return syncLoggerName(pair(localPath, remotePath));
    }
    Q_INVOKABLE bool idle() const { return f_.runner->runningKeys().isEmpty(); }

    // While held, the runner's runs wait instead of running the engine.
    Q_INVOKABLE void holdRuns(bool hold)
    {
        // The folder sync installed by Setup polls this flag, so a waiting run goes on within
        // about 5 ms of the release, not at once.
        holding_ = hold;
        Q_EMIT changed();
    }
    Q_INVOKABLE void runPath(const QString& localPath, const QString& remotePath, const QString& relativePath)
    {
        // Dropped on purpose: the run goes on by itself.
        [[maybe_unused]] auto running = f_.runner->runPartialSync(f_.profile, pair(localPath, remotePath), relativePath);
    }

    // versioning: true, false or undefined (absent).
    Q_INVOKABLE void setVersioning(const QVariant& versioning)
    {
        StorageProfile profile = f_.profile;
        // QML's undefined arrives as an invalid QVariant and null as a null one; both become
        // nullopt, which differs from false. Only the session gets the changed copy, so the
        // probe's own calls go on with the fixture's profile.
        profile.supportVersioning = versioning.isValid() && !versioning.isNull() ? std::optional<bool>(versioning.toBool())
                                                                              : std::nullopt;
        f_.harness->session.setActiveProfile(profile);
    }
    // Only the session loses its profile; the probe still reads and writes with the fixture's.
    Q_INVOKABLE void clearProfile() { f_.harness->session.setActiveProfile(std::nullopt); }
    Q_INVOKABLE void forgetWarning() { Preferences::instance().remove(SyncScreenState::warningKey); }
    Q_INVOKABLE void dismissWarning() { rememberWarningDismissed(SyncScreenState::warningKey); }
    Q_INVOKABLE void attachWindow(QQuickItem* item) { rootNavigatorKey().attach(item); }
    Q_INVOKABLE QObject* warningDialog() const
    {
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* dialog = anchor && anchor->window()
            ? anchor->window()->contentItem()->findChild<QObject*>(QStringLiteral("warningOnceDialog"))
            : nullptr;
        // QML may take ownership of a parentless object returned by an invokable method and
        // garbage-collect it; setting C++ ownership rules that out for the dialog.
        if (dialog)
            QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
        return dialog;
    }

    // `count` files and a dot-file in the folder, synced two-way to remotePath; returns in the next
    // second, so delete markers made then are newer than the rows.
    Q_INVOKABLE void syncFiles(const QString& localPath, const QString& remotePath, int count)
    {
        for (int i = 0; i < count; ++i)
            write(localPath + QStringLiteral("/%1.txt").arg(i));
        write(localPath + QStringLiteral("/.hidden"));
        const SyncFolder folder = pair(localPath, remotePath);
        // The pair is stored before it runs, so the run works on a pair the repository knows.
        test::run(f_.settings->insert(f_.profile, folder));
        test::run(f_.runner->runSync(f_.profile, folder));
        // Waits for the clock's next whole second: a sync ending at 10.3 s returns just after 11
        // s. The wait blocks this thread, so no events are handled meanwhile.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(20);
    }
    // Removes the folder's files but its dot-files.
    Q_INVOKABLE void removeFiles(const QString& localPath)
    {
        // QDir::Files without QDir::Hidden skips dot-files, so .hidden stays and the folder is not
        // empty afterwards. The list is complete before the first removal.
        for (const QString& name : QDir(localPath).entryList(QDir::Files))
            QFile::remove(localPath + u'/' + name);
    }
    // The confirmation dialog on the attached window, or null.
    Q_INVOKABLE QObject* confirmDialog() const { return test::openConfirmDialog(); }

    // A conflict row of that kind (a ConflictType name) under the fixture's pair.
    Q_INVOKABLE void putConflict(const QString& name, const QString& type)
    {
        SyncStateEntry entry;
        entry.remoteId = f_.pair.remotePath + name;
        entry.localPath = f_.pair.localPath + u'/' + name;
        // The row has to be there before setConflict can mark it. No local file or remote object
        // is made for it.
        f_.putRow(entry);
        test::run(f_.syncState->setConflict(f_.profile, entry, enumFromName<ConflictType>(type)));
    }
    Q_INVOKABLE void clearRows()
    {
        // Empties the whole table of this profile, not just the rows under the fixture's pair.
        f_.syncState->openSyncStateDb(f_.profile).exec("delete from sync");
    }
    // The row's conflict resolution name, "none" without one, or "gone" without a row.
    Q_INVOKABLE QString resolutionOf(const QString& name) const
    {
        const std::optional<SyncStateEntry> row = f_.findRow(name);
        if (!row)
            return QStringLiteral("gone");
        return row->conflictResolution ? enumName(*row->conflictResolution) : QStringLiteral("none");
    }
    Q_INVOKABLE QString pairLocalPath() const { return f_.pair.localPath; }
    Q_INVOKABLE void logOn(const QString& loggerName, const QString& message) const { Logger(loggerName).info(message); }

Q_SIGNALS:
    void changed();

private:
    // The content is the file's own path, so no two files are alike.
    static void write(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(path.toUtf8()) < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
    }
    // Sets only the two paths, which is enough to find a pair's key, watcher or logger. All else
    // keeps its defaults, including the mode that syncFiles runs with.
    SyncFolder pair(const QString& localPath, const QString& remotePath) const
    {
        SyncFolder folder;
        folder.localPath = localPath;
        folder.remotePath = remotePath;
        return folder;
    }

    test::SyncRunnerFixture& f_;
    test::RecordingUsageReporter& reporter_;
    int folders_ = 0;
    bool holding_ = false;
};

// Qt Quick Test finds these slots by name: applicationAvailable runs before any engine exists,
// qmlEngineAvailable before the test's QML loads, and cleanupTestCase after the tests.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        fixture_ = std::make_unique<test::SyncRunnerFixture>();
        // Tests start with no stored pair; the fixture's pair object stays in use as the path
        // prefix for conflict rows.
        test::run(fixture_->settings->remove(fixture_->profile, fixture_->pair));
        probe_ = std::make_unique<SyncProbe>(*fixture_, reporter_);
        // The sleep returns control to the event loop, so QML can check the screens while a run is
        // held. The lambda is a coroutine that reads its captured pointer after suspending, so the
        // runner must keep this function while a run is going.
        fixture_->runner->setFolderSyncForTesting([this](SyncFolder folder, QString subPath,
                                                         DeletionApproval approval) -> QCoro::Task<bool> {
            while (probe_->holdingRuns())
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return co_await fixture_->engine->syncFolder(std::move(folder), std::move(subPath), std::move(approval));
        });
        conflicts_ = std::make_unique<SyncConflictsState>(*fixture_->syncState);
        // The screens report to the same recorder the probe reads, which is how tests see the
        // reported features.
        screens_ = std::make_unique<SyncScreens>(SyncScreens::Parts{
            fixture_->harness->session, *fixture_->settings, *fixture_->syncState, *fixture_->foldersState,
            *fixture_->runner, *fixture_->engine, [this]() -> SyncConflictsState& { return *conflicts_; },
            [this]() -> FeatureUsageReporter& { return reporter_; }});
        router_ = std::make_unique<Router>();
        // QML does not own this instance; probe_ does, and it must outlive the engine that uses
        // it.
        qmlRegisterSingletonInstance("Tessary.SyncProbe", 1, 0, "SyncProbe", probe_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("syncScreens"), screens_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("appSettings"), &env_->settings);
    }
    void cleanupTestCase()
    {
        rootNavigatorKey().attach(nullptr);
        router_.reset();
        // The screens refer to the fixture's services, so they go first; the environment was made
        // before the fixture and goes after it.
        screens_.reset();
        fixture_.reset();
        env_.reset();
    }

private:
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    std::unique_ptr<test::SyncRunnerFixture> fixture_;
    test::RecordingUsageReporter reporter_;
    std::unique_ptr<SyncProbe> probe_;
    std::unique_ptr<SyncConflictsState> conflicts_;
    std::unique_ptr<SyncScreens> screens_;
    std::unique_ptr<Router> router_;
};

// Expands to main(). The moc output is included below because the Q_OBJECT classes are declared in
// this source file, not in a header.
QUICK_TEST_MAIN_WITH_SETUP(sync_qml, Setup)

#include "Setup.moc"
