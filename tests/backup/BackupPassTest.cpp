// Foreground backup passes, posing as an Android phone named "Pixel 7": the Linux gallery over a
// temporary Pictures tree, the S3 test server behind a recording proxy and a real transfer
// manager. Objects are read back with /usr/bin/aws.
#include "backup/BackgroundBackupService.h"
#include "backup/BackupBoxes.h"
#include "backup/BackupItemSetNotifier.h"
#include "backup/BackupService.h"
#include "backup/HiveUploadedAssets.h"
#include "backup/background_service/IsolateNameRegistry.h"
#include "core/AppGlobals.h"
#include "platform/BoxStore.h"
#include "platform/DeviceInfo.h"
#include "platform/PicturesFolderGallery.h"
#include "platform/Platform.h"
#include "storage/ProfileBox.h"
#include "support/Async.h"
#include "support/DownloadHarness.h"
#include "support/LogCapture.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "support/UploadProxy.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tessary;
using namespace tessary::test;

namespace {

// The last part is the device model that SetUp sets through DeviceInfo; the two must change
// together.
const QString backupFolder = QStringLiteral("Automatic upload/Pixel 7/");

// The Linux gallery, plus what a desktop folder cannot give: live photos (a picture whose video
// part is a file of the test's choice) and an album reply held back until the test releases it.
class TestGallery : public PicturesFolderGallery {
public:
    using PicturesFolderGallery::PicturesFolderGallery;

    QCoro::Task<int> assetCount(QString albumId, MediaFilter filter) override
    {
        // The exchange clears the member, so one count waits at the gate and later ones pass
        // straight through. The local pointer keeps the port alive while this coroutine is
        // suspended.
        if (const std::shared_ptr<ReceivePort> gate = std::exchange(holdNextCount, nullptr))
            co_await gate->next();
        co_return co_await PicturesFolderGallery::assetCount(albumId, filter);
    }
    QCoro::Task<QList<MediaAsset>> assets(QString albumId, int start, int end, MediaFilter filter) override
    {
        // The base class finds the assets and only the flag is overwritten, so a picture becomes a
        // live photo just by having an entry in livePhotoVideos.
        QList<MediaAsset> found = co_await PicturesFolderGallery::assets(albumId, start, end, filter);
        for (MediaAsset& asset : found)
            asset.isLivePhoto = livePhotoVideos.contains(asset.id);
        co_return found;
    }
    QCoro::Task<std::optional<QString>> mediaUrl(QString assetId) override
    {
        if (livePhotoVideos.contains(assetId))
            co_return "file://" + livePhotoVideos.value(assetId);
        co_return co_await PicturesFolderGallery::mediaUrl(assetId);
    }

    QHash<QString, QString> livePhotoVideos; // asset id to the path of its video part
    std::shared_ptr<ReceivePort> holdNextCount; // the next assetCount waits for a message here
};

// The id fills the first two fields and the optional ones stay empty. Ids are folder paths with a
// closing slash, such as "Camera/", or "isAll" for the whole gallery.
AvailableAlbum album(const QString& id)
{
    return AvailableAlbum{id, id, std::nullopt, std::nullopt, std::nullopt};
}

class BackupPass : public ::testing::Test {
protected:
    // The platform and device overrides come before the service is built, and the proxy before
    // useFreshBuckets(), which puts its port into both profiles.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        setAppVersion(QStringLiteral("test-1.0"));
        Platform::overrideForTesting(PlatformKind::Android);
        DeviceInfo::setForTesting(DeviceInfo{QString(), QStringLiteral("Pixel 7")});
        peer = S3Peer::get();
        proxy = std::make_unique<UploadProxy>(peer.host, static_cast<quint16>(peer.port));
        useFreshBuckets();
    }
    // The service goes first because it holds a pointer to the harness's transfer manager, and the
    // global profile session is cleared before the harness that owns it is destroyed. The lock
    // name, platform and device are process-wide and would otherwise leak into the next test.
    void TearDown() override
    {
        service.reset();
        background.releaseLock();
        IsolateNameRegistry::removePortNameMapping(BackgroundBackupService::lockName);
        setProfileSession(nullptr);
        harness.reset();
        DeviceInfo::setForTesting(std::nullopt);
        Platform::resetOverride();
    }

    // New buckets for both profiles, a fresh box store and service; "home" active.
    void useFreshBuckets()
    {
        // The old service must be gone before the harness, whose manager it points to. The proxy
        // is kept, so its hooks and its request list carry over to the new buckets.
        service.reset();
        harness.reset();
        home = upload::uploadProfile(peer, proxy->port(), peer.freshBucket());
        work = upload::uploadProfile(peer, proxy->port(), peer.freshBucket());
        harness = std::make_unique<DownloadHarness>(home);
        setProfileSession(&harness->session);
        BoxStore& store = BoxStore::instance();
        // The box store is a singleton that outlives the fixture, so the adapter may already be
        // registered by an earlier test or an earlier call of this method.
        if (!store.isAdapterRegistered(HiveUploadedAssets::typeId))
            store.registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId,
                                                      std::make_unique<HiveUploadedAssetsAdapter>());
        // The app state is passed as a function that reads the member on each call, so a test can
        // change it while the service lives.
        service = std::make_unique<BackupService>(BackupService::Parts{
            .transfers = {harness->manager.get()},
            .gallery = gallery,
            .background = background,
            .items = items,
            .appState = [this] { return appState; },
        });
    }

    // A picture of `size` pattern bytes at Pictures/<path>; its asset id is the path.
    QString addPicture(const QString& path, qint64 size = 2000, quint32 seed = 1)
    {
        // The file has to be complete on disk before rescan(), which is what makes the gallery
        // notice it. Files that a test tells apart by content need different seeds or sizes.
        const QString file = QDir(pictures()).filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        upload::writePatternFile(file, size, seed);
        gallery.rescan();
        return file;
    }
    QString pictures() const { return folder.filePath(QStringLiteral("Pictures")); }

    // Both lists are stored for whatever `home` is at the time of the call, so a test that
    // replaces the profile must do so before selecting.
    void select(const QStringList& albums, const QStringList& excluded = {})
    {
        for (const QString& id : albums)
            run(service->addSelectedAlbum(home, album(id)));
        for (const QString& id : excluded)
            run(service->excludeAlbum(home, album(id)));
    }

    // The keys of the bucket, sorted, as awscli lists them.
    QStringList objectKeys(const StorageProfile& profile) const
    {
        // awscli talks to the server's own endpoint and not to the proxy, so reading back neither
        // triggers the request hooks nor shows up in puts().
        const ProcessResult result =
            runProcess(QStringLiteral("/usr/bin/aws"),
                       {QStringLiteral("s3api"), QStringLiteral("list-objects-v2"), QStringLiteral("--endpoint-url"),
                        peer.endpoint, QStringLiteral("--bucket"), profile.bucketName, QStringLiteral("--query"),
                        QStringLiteral("Contents[].Key"), QStringLiteral("--output"), QStringLiteral("json")},
                       {}, upload::awsEnvironment(peer));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        QStringList keys;
        // For an empty bucket the query yields null, which has nothing to iterate, so the result
        // is an empty list. Parsing is told not to throw, and anything that is no string is
        // skipped.
        for (const auto& key : nlohmann::json::parse(result.out.toStdString(), nullptr, false))
            if (key.is_string())
                keys.append(QString::fromStdString(key.get<std::string>()));
        keys.sort();
        return keys;
    }
    // Whether the object holds exactly the local file's bytes.
    bool objectHolds(const StorageProfile& profile, const QString& key, const QString& localFile) const
    {
        const QString copy = folder.filePath(QStringLiteral("copy"));
        // Without this, a download that fails could be compared with the copy left by the previous
        // call and pass.
        QFile::remove(copy);
        upload::awsDownload(peer, profile.bucketName, key, copy);
        return upload::sameFileContents(copy, localFile);
    }
    QSet<QString> uploadedIds(const StorageProfile& profile) { return run(service->uploader().getUploadedAssetIds(profile)); }
    // Counts over the proxy's whole life, not per pass; a test with several passes has to compare
    // against an earlier count.
    int puts() const
    {
        int count = 0;
        for (const UploadProxy::Request& request : proxy->requests())
            count += request.method == "PUT";
        return count;
    }

    // Members are built in this order and destroyed in reverse. The gallery's initializer reads
    // `folder`, and the service comes last because it uses the objects above it.
    QTemporaryDir folder;
    S3Peer peer;
    std::unique_ptr<UploadProxy> proxy;
    StorageProfile home;
    StorageProfile work;
    std::unique_ptr<DownloadHarness> harness;
    TestGallery gallery{folder.filePath(QStringLiteral("Pictures"))};
    BackgroundBackupService background{QString(), std::nullopt};
    BackupItemSetNotifier items;
    // Paused is the state in which closeBoxes() really closes; with Resumed it leaves boxes and
    // lock alone.
    AppStateEnum appState = AppStateEnum::Paused;
    std::unique_ptr<BackupService> service;
};

TEST_F(BackupPass, TheCandidatesAreTheSelectedAlbumsLessTheExcludedOnes)
{
    addPicture(QStringLiteral("Camera/a.jpg"));
    addPicture(QStringLiteral("Camera/b.jpg"));
    addPicture(QStringLiteral("Screenshots/s.png"));
    struct Case {
        const char* name;
        QStringList selected;
        QStringList excluded;
        QStringList objects; // names in the backup folder
    };
    // In the second case the gallery holds a.jpg, b.jpg and s.png, and taking out "Screenshots/"
    // leaves the first two. In the third, "Gone/" matches no folder, yet the pass must carry on
    // with the album that exists.
    const Case cases[] = {
        {"no album selected", {}, {}, {}},
        {"the whole gallery less an excluded album", {QStringLiteral("isAll")}, {QStringLiteral("Screenshots/")},
         {"a.jpg", "b.jpg"}},
        {"an album deleted from the device is skipped", {QStringLiteral("Gone/"), QStringLiteral("Screenshots/")}, {},
         {"s.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Objects, album choices and uploaded ids of one case would otherwise count in the next.
        // The pictures on disk are shared by all cases.
        useFreshBuckets();
        select(c.selected, c.excluded);
        // Made after the selection, so that only lines written from the pass onwards are looked
        // at.
        LogCapture log(QStringLiteral("Backup"));
        run(service->startBackupProcess());

        QStringList expected;
        for (const QString& name : c.objects)
            expected.append(backupFolder + name);
        EXPECT_EQ(objectKeys(home), expected);
        EXPECT_EQ(service->state().progress, BackupProgressEnum::idle);
        EXPECT_EQ(service->state().backedUpCandidateIds.size(), c.objects.size());
        EXPECT_EQ(uploadedIds(home).size(), c.objects.size());
        // Compares two bools: the line must appear when nothing is to be uploaded and must be
        // absent otherwise.
        EXPECT_EQ(log.lines().contains(QStringLiteral("INFO Not found albums or assets on the device to backup")),
                  c.objects.isEmpty())
            << log.lines().join(u'\n').toStdString();
    }
}

TEST_F(BackupPass, OnlyNewBacksUpWhatWasTakenAfterTheSelection)
{
    addPicture(QStringLiteral("Camera/old.jpg"));
    QTest::qWait(20); // the creation times on either side of the selection differ
    // The closing `true` asks for new pictures only, which is why this test does not go through
    // select().
    run(service->addSelectedAlbum(home, album(QStringLiteral("Camera/")), true));
    QTest::qWait(20);
    addPicture(QStringLiteral("Camera/new.jpg"));
    run(service->startBackupProcess());
    // old.jpg was never uploaded, so only its creation time can have kept it out.
    EXPECT_EQ(objectKeys(home), QStringList{backupFolder + "new.jpg"});
}

TEST_F(BackupPass, ASecondPassFindsEverythingUploadedAndUploadsNothing)
{
    addPicture(QStringLiteral("Camera/a.jpg"));
    select({QStringLiteral("Camera/")});
    run(service->startBackupProcess());
    ASSERT_EQ(objectKeys(home), QStringList{backupFolder + "a.jpg"});
    // Taken after the first pass, whose PUT stays in the proxy's list.
    const int before = puts();

    run(service->startBackupProcess());
    EXPECT_EQ(puts(), before);
    EXPECT_EQ(service->state().progress, BackupProgressEnum::idle);
    // An uploaded asset stays among the candidates, so a finished backup shows as two equal sets
    // and not as an empty candidate set.
    EXPECT_EQ(service->state().backedUpCandidateIds, service->state().candidateAssetIds);
    EXPECT_EQ(service->state().candidateAssetIds.size(), 1);
}

TEST_F(BackupPass, ACancelStopsBeforeTheNextAssetWhileTheRunningUploadFinishes)
{
    const QString first = addPicture(QStringLiteral("Camera/a.jpg"), 2000, 1);
    addPicture(QStringLiteral("Camera/b.jpg"), 2000, 2);
    select({QStringLiteral("Camera/")});
    // The hook fires when the first PUT reaches the proxy, so the cancel arrives in the middle of
    // that upload. The upload still completes and is recorded, and the loop stops before the
    // second asset. Which picture goes first is left open, so the checks below compare counts and
    // not names.
    proxy->setOnRequest([this](const UploadProxy::Request& request) {
        if (request.method == "PUT")
            service->cancel();
    });
    // The category is lower-case "backup" here, unlike the "Backup" captured in the candidates
    // test; the cancel message is looked for under this one.
    LogCapture loop(QStringLiteral("backup"));
    run(service->startBackupProcess());

    const QStringList keys = objectKeys(home);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(uploadedIds(home).size(), 1);
    EXPECT_EQ(puts(), 1);
    EXPECT_TRUE(loop.lines().contains(QStringLiteral("INFO Backup was cancelled by the user")));
}

TEST_F(BackupPass, ClosingTheBoxesInTheForegroundKeepsThemAndTheLock)
{
    appState = AppStateEnum::Resumed;
    // Resuming takes the cross-isolate lock and opens the active profile's info box; the two
    // assertions make sure there is something to close before closeBoxes() is tried.
    run(service->resumeBackup());
    ASSERT_TRUE(background.holdsLock());
    const QString infoBox = profileBoxName(backupBoxes::infoBox, home);
    ASSERT_TRUE(BoxStore::instance().isBoxOpen(infoBox));

    run(service->closeBoxes());
    EXPECT_TRUE(BoxStore::instance().isBoxOpen(infoBox));
    EXPECT_TRUE(background.holdsLock());

    // The same call now has the opposite effect, since the service asks for the app state anew.
    appState = AppStateEnum::Paused;
    run(service->closeBoxes());
    EXPECT_FALSE(BoxStore::instance().isBoxOpen(infoBox));
    EXPECT_FALSE(background.holdsLock());
    // holdsLock() is only the service's own view; other isolates go by the registered name, so
    // that has to be gone as well.
    EXPECT_FALSE(IsolateNameRegistry::lookupPortByName(BackgroundBackupService::lockName));
}

TEST_F(BackupPass, ALivePhotoUploadsItsVideoFirstAndRecordsOneId)
{
    const QString picture = addPicture(QStringLiteral("Camera/live.jpg"), 3000, 1);
    const QString video = folder.filePath(QStringLiteral("live.mov")); // outside the gallery, as the system keeps it
    upload::writePatternFile(video, 5000, 2);
    // This one entry both flags the picture as a live photo and tells mediaUrl() where its video
    // lies. The key must equal the asset id, the path below Pictures.
    gallery.livePhotoVideos.insert(QStringLiteral("Camera/live.jpg"), video);
    select({QStringLiteral("Camera/")});
    run(service->startBackupProcess());

    // The video takes the picture's base name and its own extension. This list is sorted, so it
    // says nothing about the upload order.
    EXPECT_EQ(objectKeys(home), (QStringList{backupFolder + "live.jpg", backupFolder + "live.mov"}));
    EXPECT_TRUE(objectHolds(home, backupFolder + "live.mov", video));
    EXPECT_TRUE(objectHolds(home, backupFolder + "live.jpg", picture));
    QStringList putTargets;
    // The proxy's requests are in order of arrival, which is what proves that the video went
    // before the picture.
    for (const UploadProxy::Request& request : proxy->requests())
        if (request.method == "PUT")
            putTargets.append(QString::fromUtf8(request.target));
    ASSERT_EQ(putTargets.size(), 2);
    EXPECT_TRUE(putTargets[0].contains(QStringLiteral("live.mov"))) << putTargets.join(u' ').toStdString();
    // The video is part of the same asset, so two objects lead to a single id, the picture's.
    EXPECT_EQ(uploadedIds(home), QSet<QString>{QStringLiteral("Camera/live.jpg")});
}

// A switch while the video part goes up: the picture does not follow it into the pass's bucket,
// and the half-uploaded asset is not recorded.
TEST_F(BackupPass, ALivePhotosPictureStaysBehindWhenTheProfileChangesAfterItsVideo)
{
    addPicture(QStringLiteral("Camera/live.jpg"), 3000, 1);
    const QString video = folder.filePath(QStringLiteral("live.mov"));
    upload::writePatternFile(video, 5000, 2);
    gallery.livePhotoVideos.insert(QStringLiteral("Camera/live.jpg"), video);
    select({QStringLiteral("Camera/")});
    // The first PUT is the video's, so the profile changes while that is on its way. The video
    // still lands in `home`, the picture is sent to neither bucket, and one PUT remains in total.
    proxy->setOnRequest([this](const UploadProxy::Request& request) {
        if (request.method == "PUT")
            harness->session.setActiveProfile(work);
    });
    run(service->startBackupProcess());

    EXPECT_EQ(objectKeys(home), QStringList{backupFolder + "live.mov"});
    EXPECT_EQ(objectKeys(work), QStringList());
    EXPECT_EQ(puts(), 1);
    // An id stands for the whole asset; recording it after the video alone would make later passes
    // skip the missing picture.
    EXPECT_TRUE(uploadedIds(home).isEmpty());
}

// An encrypted profile's pass, read back by rclone's crypt remote over the bucket: the plain
// names in the backup folder and the very bytes of each file; no plain name is stored.
TEST_F(BackupPass, AnEncryptedProfilesPassIsReadBackByRclone)
{
    const QString password = QStringLiteral("backup password");
    // Same bucket, now with a password. The member is replaced as well as the active profile,
    // because select(), uploadedIds() and objectKeys() are given `home`.
    home = upload::uploadProfile(peer, proxy->port(), home.bucketName, password);
    harness->session.setActiveProfile(home);
    // The name has non-ASCII letters to cover the encoding of encrypted names. rclone's crypt
    // format encrypts in blocks of 64 KiB, so 70000 bytes fill one block of 65536 and leave 4464
    // for a second.
    const QString picture = addPicture(QStringLiteral("Camera/Grüße ü.jpg"), 70000, 3);
    const QString screenshot = addPicture(QStringLiteral("Screenshots/s.png"), 2000, 4);
    select({QStringLiteral("isAll")});
    run(service->startBackupProcess());

    // rclone gets nothing but the password and the bucket, so it can read the files only if names
    // and contents follow its own crypt format.
    Rclone rclone(password, "s3:" + home.bucketName);
    rclone.addS3Remote(peer);
    const ProcessResult listed = rclone.run({QStringLiteral("lsf"), QStringLiteral("--files-only"), "secret:" + backupFolder});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(listed.out), QStringLiteral("Grüße ü.jpg\ns.png\n"));
    for (const auto& [name, local] : {std::pair{QStringLiteral("Grüße ü.jpg"), picture}, std::pair{QStringLiteral("s.png"), screenshot}}) {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const ProcessResult read = rclone.run({QStringLiteral("cat"), "secret:" + backupFolder + name});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        EXPECT_TRUE(read.out == file.readAll()) << name.toStdString();
    }
    // awscli knows nothing of the encryption and returns the keys as stored, so both the folder
    // name and the file extension must be unrecognisable in them.
    for (const QString& key : objectKeys(home))
        EXPECT_FALSE(key.contains(QStringLiteral("Automatic")) || key.contains(QStringLiteral(".jpg"))) << key.toStdString();
    EXPECT_EQ(uploadedIds(home).size(), 2);
}

TEST_F(BackupPass, AFailedUploadLeavesItsIdUnrecordedAndTheNextPassUploadsIt)
{
    const QString file = addPicture(QStringLiteral("Camera/a.jpg"), 200'000);
    addPicture(QStringLiteral("Camera/b.jpg"));
    select({QStringLiteral("Camera/")});
    // Matches each PUT for a.jpg, repeated attempts included, so this upload cannot succeed while
    // the filter is set. b.jpg passes, which shows that one failure does not end the pass.
    proxy->setDropFilter([](const UploadProxy::Request& request) {
        return request.method == "PUT" && request.target.contains("a.jpg");
    });
    run(service->startBackupProcess());
    EXPECT_EQ(uploadedIds(home), QSet<QString>{QStringLiteral("Camera/b.jpg")});
    // The failed asset is still in the item set after the pass.
    EXPECT_TRUE(items.items().contains(QStringLiteral("Camera/a.jpg")));

    // An empty filter lets everything through again. The second pass then picks up a.jpg because
    // its id was not recorded.
    proxy->setDropFilter({});
    run(service->startBackupProcess());
    EXPECT_EQ(uploadedIds(home), (QSet<QString>{QStringLiteral("Camera/a.jpg"), QStringLiteral("Camera/b.jpg")}));
    EXPECT_TRUE(objectHolds(home, backupFolder + "a.jpg", file));
}

TEST_F(BackupPass, SameNamedFilesOfTwoAlbumsBecomeTwoIntactObjects)
{
    const QString camera = addPicture(QStringLiteral("Camera/IMG_0001.jpg"), 3000, 1);
    const QString chat = addPicture(QStringLiteral("Chat/IMG_0001.jpg"), 4000, 2);
    select({QStringLiteral("isAll")});
    run(service->startBackupProcess());

    // The second file to arrive gets " (1)" before its extension and does not overwrite the first.
    // It is listed first because a space sorts before a dot.
    ASSERT_EQ(objectKeys(home), (QStringList{backupFolder + "IMG_0001 (1).jpg", backupFolder + "IMG_0001.jpg"}));
    // Either file may have gone first; each object holds one of them whole.
    const bool cameraFirst = objectHolds(home, backupFolder + "IMG_0001.jpg", camera);
    EXPECT_TRUE(cameraFirst || objectHolds(home, backupFolder + "IMG_0001.jpg", chat));
    // The numbered object must hold the other file; two copies of the same picture would fail
    // here.
    EXPECT_TRUE(objectHolds(home, backupFolder + "IMG_0001 (1).jpg", cameraFirst ? chat : camera));
    EXPECT_EQ(uploadedIds(home).size(), 2);
}

TEST_F(BackupPass, OfTwoOverlappingCandidateLoadsTheNewerStays)
{
    addPicture(QStringLiteral("Camera/a.jpg"));
    addPicture(QStringLiteral("Screenshots/s.png"));
    auto gate = std::make_shared<ReceivePort>();
    // Set before the first selection, so that the load for "Camera/" is the one that takes the
    // gate; the loads after it find the member empty and run through.
    gallery.holdNextCount = gate;
    // run() returns although the load is still waiting, so selecting an album does not wait for
    // its candidates.
    run(service->addSelectedAlbum(home, album(QStringLiteral("Camera/")))); // its load waits at the gate
    run(service->removeSelectedAlbum(home, album(QStringLiteral("Camera/"))));
    run(service->addSelectedAlbum(home, album(QStringLiteral("Screenshots/"))));
    ASSERT_EQ(service->state().candidateAssetIds, QSet<QString>{QStringLiteral("Screenshots/s.png")});

    // The spy is connected before the gate opens so that the signal cannot be missed. It is
    // emitted for the outdated load too, which gives the test a point at which that load is known
    // to be over.
    QSignalSpy loadEnded(service.get(), &BackupService::candidateLoadEnded);
    gate->sendPort().send(true);
    ASSERT_TRUE(loadEnded.wait());
    // The late load was started for a.jpg in "Camera/"; had its result been applied, it would have
    // replaced or joined s.png.
    EXPECT_EQ(service->state().candidateAssetIds, QSet<QString>{QStringLiteral("Screenshots/s.png")});
}

TEST_F(BackupPass, APassCutShortByAProfileSwitchKeepsItsIdsInItsOwnProfile)
{
    addPicture(QStringLiteral("Camera/a.jpg"), 2000, 1);
    addPicture(QStringLiteral("Camera/b.jpg"), 2000, 2);
    select({QStringLiteral("Camera/")});
    // The switch comes during the first PUT. That upload finishes in the bucket the pass began
    // with, and its id is recorded for `home` although `work` is active by then. The second
    // picture is not sent at all, so both the bucket and the id list of `work` stay empty.
    proxy->setOnRequest([this](const UploadProxy::Request& request) {
        if (request.method == "PUT")
            harness->session.setActiveProfile(work);
    });
    run(service->startBackupProcess());

    EXPECT_EQ(uploadedIds(home).size(), 1);
    EXPECT_EQ(uploadedIds(work).size(), 0);
    EXPECT_EQ(objectKeys(home).size(), 1);
    EXPECT_EQ(objectKeys(work), QStringList());
    EXPECT_EQ(puts(), 1);
}

} // namespace
