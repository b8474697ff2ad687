// A profile activation through the steps start-up installs, over the app's real services: what
// each service holds at the moment the new profile becomes the active one, and once it is done.
#include "AppRunnerFixture.h"
#include "browser/listing/DriveState.h"
#include "support/BrowserLocations.h"
#include "browser/listing/EntryCache.h"
#include "core/AppGlobals.h"
#include "core/Router.h"
#include "core/Services.h"
#include "platform/BoxStore.h"
#include "platform/NetworkReachability.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "shell/AppRoot.h"
#include "storage/ProfileBox.h"
#include "support/Async.h"
#include "support/TestFiles.h"
#include "support/TestPeers.h"
#include "sync/SyncRunner.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

using namespace tessary;

namespace {

using Json = nlohmann::ordered_json;

// Where the transfer manager keeps a profile's collections: box, then key.
const std::pair<QString, QString> storedQueue{QStringLiteral("transferWaitingQueueBox"), QStringLiteral("transferWaitingQueueKey")};
const std::pair<QString, QString> storedTransfers{QStringLiteral("transferQueueBox"), QStringLiteral("transferQueueKey")};

class AppActivation : public test::AppRunnerFixture {
protected:
    void SetUp() override
    {
        AppRunnerFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        const test::S3Peer peer = test::S3Peer::get();
        first = peer.profile(peer.freshBucket());
        second = peer.profile(peer.freshBucket());
    }

    // An upload of a new local file into "docs/", as the browser queues it.
    UploadTransfer upload(const QString& name)
    {
        const QString path = files.filePath(name);
        test::writeFile(path, "content of " + name.toUtf8());
        LocalFileRef ref(path, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        return UploadTransfer(ref, *ref.fingerprint, appVersion());
    }

    // Activates the profile through the steps start-up builds and waits for the navigation
    // that ends the activation.
    void activate(const StorageProfile& profile)
    {
        bool navigated = false;
        const auto connection = QObject::connect(router(), &Router::navigated, [&] { navigated = true; });
        test::run(ProfileService::activateProfile(*runner->activationSteps(), profile));
        test::waitUntil([&] { return navigated; });
        QObject::disconnect(connection);
    }

    Router* router() const { return runner->root()->router(); }

    // The two profiles' stored transfer collections, the transfer manager's collections, the
    // entry cache, the browser's folder, the profile the sync watchers serve and the location.
    QStringList servicesState() const
    {
        Services& services = runner->services();
        const TransferManager& manager = services.get<TransferManager>();
        QStringList queue;
        for (const UploadTransfer& item : manager.waitingQueue())
            queue.append(item.fileUpload.name);
        QStringList transfers;
        for (const QString& key : manager.transfers().keys())
            transfers.append(transferName(*manager.transfers().find(key)));
        const auto& watched = services.get<SyncRunner>().watchedProfileKey();
        return {
            "first's stored queue: " + storedNames(first, storedQueue),
            "first's stored transfers: " + storedNames(first, storedTransfers),
            "second's stored queue: " + storedNames(second, storedQueue),
            "second's stored transfers: " + storedNames(second, storedTransfers),
            "queue: " + queue.join(", "),
            "transfers: " + transfers.join(", "),
            "entry cache: " + QString::number(services.get<EntryCache>().entries().size()),
            "browser folder: " + services.get<DriveState>().currentFolderId(),
            "sync watchers: " + (!watched                                ? QStringLiteral("none")
                                 : *watched == profileStorageKey(first)  ? QStringLiteral("first")
                                 : *watched == profileStorageKey(second) ? QStringLiteral("second")
                                                                         : *watched),
            "location: " + router()->location(),
        };
    }

    static void store(const StorageProfile& profile, const std::pair<QString, QString>& where, const Json& json)
    {
        openProfileBox(where.first, profile).put(where.second, QString::fromStdString(json.dump()));
    }

    // The names of the uploads stored in the profile's box (a JSON array or object of transfers).
    static QString storedNames(const StorageProfile& profile, const std::pair<QString, QString>& where)
    {
        const auto text = openProfileBox(where.first, profile).get(where.second);
        if (!text)
            return QStringLiteral("nothing");
        QStringList names;
        for (const auto& item : Json::parse(text->toString().toStdString()))
            names.append(QString::fromStdString(item["fileUpload"]["name"].get<std::string>()));
        return names.join(", ");
    }

    QTemporaryDir files;
    StorageProfile first;
    StorageProfile second;
};

} // namespace

TEST_F(AppActivation, StopsTheOldProfilesServicesBeforeTheSwitchAndStartsTheNewOnesAfterIt)
{
    storeActiveProfile(first);
    startApp();
    test::waitUntil([&] { return router()->depth() > 0; }); // the root view's first navigation
    Services& services = runner->services();
    TransferManager& manager = services.get<TransferManager>();
    // The second profile left an upload waiting and one in its transfer list.
    store(second, storedQueue, Json::array({upload("waiting.txt").toJson()}));
    const UploadTransfer listed = upload("listed.txt");
    store(second, storedTransfers, Json::object({{listed.fileUpload.fingerprint->toStdString(), listed.toJson()}}));

    // On the first profile: changes whose saves are still waiting, a filled entry cache, a folder
    // open in the browser and another page on top.
    manager.enqueueUploads({upload("pending.txt").fileUpload});
    const UploadTransfer running = upload("running.txt");
    manager.addTransfer(*running.fileUpload.fingerprint, running);
    services.get<EntryCache>() = EntryCache({{QStringLiteral("docs/a.txt"), RemoteEntry{}}});
    services.get<DriveState>().openLocation(test::folderLocation(QStringLiteral("docs/"), true));
    test::run(router()->navigate(Router::Operation::Push, QStringLiteral("/about")));
    ASSERT_EQ(servicesState(), QStringList({
        "first's stored queue: nothing",
        "first's stored transfers: nothing",
        "second's stored queue: waiting.txt",
        "second's stored transfers: listed.txt",
        "queue: pending.txt",
        "transfers: running.txt",
        "entry cache: 1",
        "browser folder: docs/",
        "sync watchers: first",
        "location: /about",
    }));

    QStringList atSwitch;
    const auto switchSeen = QObject::connect(&services.get<ProfileSession>(), &ProfileSession::changed, [&] {
        if (atSwitch.isEmpty() && profileSession().activeProfile()->bucketName == second.bucketName)
            atSwitch = servicesState();
    });
    NetworkReachability::instance().overrideForTesting(true);
    const auto networkReset = qScopeGuard([] { NetworkReachability::instance().overrideForTesting(std::nullopt); });
    activate(second);
    QObject::disconnect(switchSeen);

    // The pending saves went to the first profile's boxes while it was still active, and its
    // services were stopped; nothing of the second profile was loaded or started yet.
    EXPECT_EQ(atSwitch, QStringList({
        "first's stored queue: pending.txt",
        "first's stored transfers: running.txt",
        "second's stored queue: waiting.txt",
        "second's stored transfers: listed.txt",
        "queue: pending.txt",
        "transfers: running.txt",
        "entry cache: 0",
        "browser folder: ",
        "sync watchers: none",
        "location: /about",
    }));
    // Then the second profile's queues were loaded, the upload it left waiting started (taken from
    // the stored queue into the stored map in one step), its watchers started and the root shown.
    const QString waiting =
        *LocalFileRef(files.filePath(QStringLiteral("waiting.txt")), UploadDestination::intoFolderKey(QStringLiteral("docs/")))
             .fingerprint;
    test::waitUntil([&] {
        const AnyTransfer* found = manager.transfers().find(waiting);
        return found && transferBase(*found).status == TransferQueueStatus::completed &&
               !manager.uploadRunner().isActive(); // the app goes away next
    });
    // The home screen lists the second profile's root as it shows, so the entry cache holds
    // whatever that listing has brought in by now; it was emptied at the switch (above).
    QStringList finalState = servicesState();
    finalState.removeIf([](const QString& line) { return line.startsWith(QLatin1String("entry cache: ")); });
    EXPECT_EQ(finalState, QStringList({
        "first's stored queue: pending.txt",
        "first's stored transfers: running.txt",
        "second's stored queue: ",
        "second's stored transfers: listed.txt, waiting.txt",
        "queue: ",
        "transfers: listed.txt, waiting.txt",
        "browser folder: ",
        "sync watchers: second",
        "location: /",
    }));
}
