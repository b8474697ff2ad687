/*
 * Runs the backup settings against real box files: album selection and exclusion, the auto-backup
 * flag, the uploaded ids and the upload folder's name. The tests drive the service's coroutines to
 * their end with run, then compare its in-memory state, its return values or the profile's box
 * with what is expected. Closing all boxes between a write and a read forces a reopen, so the
 * value has to come from the file. The store, the platform and the device info are process-wide,
 * so the fixture sets them before each test and TearDown closes the boxes and drops the overrides.
 */
#include "backup/BackgroundBackupService.h"
#include "backup/BackupBoxes.h"
#include "backup/BackupItemSetNotifier.h"
#include "backup/BackupService.h"
#include "backup/HiveUploadedAssets.h"
#include "platform/BoxStore.h"
#include "platform/DeviceInfo.h"
#include "platform/PicturesFolderGallery.h"
#include "platform/Platform.h"
#include "storage/ProfileBox.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/MemoryAppEnvironment.h"
#include "support/PlaceholderProfile.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tessary;
using test::run;

namespace {

AvailableAlbum album(const char* id, const char* name)
{
    return AvailableAlbum{QString::fromLatin1(id), QString::fromLatin1(name), std::nullopt, std::nullopt, std::nullopt};
}

// Keeps order and duplicates, so comparing its result also checks where an album was put and that
// it is there once.
QStringList idsOf(const QList<AvailableAlbum>& albums)
{
    QStringList ids;
    for (const AvailableAlbum& each : albums)
        ids.append(each.id);
    return ids;
}

// Real boxes in a temporary folder, two profiles (the first one active), posing as an Android
// phone named "Pixel 7".
class BackupSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_TRUE(folder_.isValid());
        BoxStore& store = BoxStore::instance();
        // The fixture's members are constructed before SetUp, so service_ already exists when the
        // store learns its folder. The tests open boxes only after this.
        store.init(folder_.path());
        // The store outlives each test, so an earlier one may have registered the adapter already.
        if (!store.isAdapterRegistered(HiveUploadedAssets::typeId))
            store.registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId,
                                                      std::make_unique<HiveUploadedAssetsAdapter>());
        Platform::overrideForTesting(PlatformKind::Android);
        DeviceInfo::setForTesting(DeviceInfo{QString(), QStringLiteral("Pixel 7")});
        environment_.session.setActiveProfile(home_);
    }

    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the box files are closed by the time
        // folder_ deletes them.
        BoxStore::instance().closeAll();
        DeviceInfo::setForTesting(std::nullopt);
        Platform::resetOverride();
    }

    // Reads the box directly, past the service's state. An empty optional means that the key is
    // absent, which is not the same as a stored empty list.
    std::optional<QVariant> stored(const StorageProfile& profile, const QString& box, const QString& key)
    {
        return openProfileBox(box, profile).get(key);
    }

    QList<AvailableAlbum> storedAlbums(const StorageProfile& profile, const QString& key)
    {
        // An absent key reads as an empty list here; a test that must tell the two apart calls
        // stored instead.
        return albumListFromJsonText(stored(profile, backupBoxes::infoBox, key).value_or(QStringLiteral("[]")).toString());
    }

    // Every later write to the box fails inside SQLite, as a full disk or a broken file would.
    void refuseWrites(const StorageProfile& profile, const QString& box)
    {
        // The triggers attach to the entries table, so the box is opened first to have the file
        // and table in place.
        openProfileBox(box, profile);
        const QByteArray file = QFile::encodeName(folder_.filePath(profileBoxName(box, profile) + QStringLiteral(".box")));
        // This is a second connection to the same file. Triggers belong to the database and not to
        // a connection, so the box's own writes run into them too.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
        // Both triggers are needed because a write may add a key or change an existing one. ABORT
        // undoes the statement and reports an error to the writer; reads still work.
        const char* sql = "CREATE TRIGGER refuse_insert BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                          "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        // EXPECT rather than ASSERT, so the connection is closed even when the SQL fails.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The order of these members matters: gallery_ takes its path from folder_, parts_ is built
    // from gallery_, background_ and items_, and service_ from parts_. Destruction runs the other
    // way, so the folder goes last.
    QTemporaryDir folder_;
    test::MemoryAppEnvironment environment_;
    StorageProfile home_ = test::placeholderProfile(QStringLiteral("home"));
    StorageProfile work_ = test::placeholderProfile(QStringLiteral("work"));
    BackgroundBackupService background_{QStringLiteral("Backing up"), std::nullopt};
    PicturesFolderGallery gallery_{folder_.filePath(QStringLiteral("Pictures"))};
    BackupItemSetNotifier items_;
    BackupService::Parts parts_{.transfers = {}, .gallery = gallery_, .background = background_, .items = items_,
                                .appState = [] { return AppStateEnum::Resumed; }};
    BackupService service_{parts_};
};

TEST_F(BackupSettings, SelectingAnExcludedAlbumTakesItOffTheExclusionListInBothKeys)
{
    run(service_.excludeAlbum(home_, album("camera", "Camera")));
    run(service_.excludeAlbum(home_, album("shots", "Screenshots")));
    ASSERT_EQ(idsOf(storedAlbums(home_, backupBoxes::excludedAlbumsKey)), (QStringList{"camera", "shots"}));

    // The exclusion list is camera, shots. Selecting camera must leave shots there and put camera
    // in the selection, in the box as well as in the state, so that an id is never in both lists.
    run(service_.addSelectedAlbum(home_, album("camera", "Camera")));
    EXPECT_EQ(idsOf(storedAlbums(home_, backupBoxes::excludedAlbumsKey)), QStringList{"shots"});
    EXPECT_EQ(idsOf(storedAlbums(home_, backupBoxes::selectedAlbumsKey)), QStringList{"camera"});
    EXPECT_EQ(idsOf(service_.state().excludedAlbums), QStringList{"shots"});
    EXPECT_EQ(idsOf(service_.state().selectedAlbums), QStringList{"camera"});

    // And the other way round.
    run(service_.excludeAlbum(home_, album("camera", "Camera")));
    EXPECT_EQ(idsOf(storedAlbums(home_, backupBoxes::selectedAlbumsKey)), QStringList{});
    // camera comes back at the end of the list, not at its former place.
    EXPECT_EQ(idsOf(storedAlbums(home_, backupBoxes::excludedAlbumsKey)), (QStringList{"shots", "camera"}));
    // The other profile's boxes are untouched.
    EXPECT_EQ(stored(work_, backupBoxes::infoBox, backupBoxes::excludedAlbumsKey), std::nullopt);
}

TEST_F(BackupSettings, OnlyNewStoresTheStartInUtcAndAllStoresNull)
{
    // The service takes the start from its own clock, so the test can only bracket it between two
    // readings.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    run(service_.addSelectedAlbum(home_, album("camera", "Camera"), true));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    run(service_.addSelectedAlbum(home_, album("isAll", "Recents")));

    const QString text = stored(home_, backupBoxes::infoBox, backupBoxes::selectedAlbumsKey)->toString();
    // The Z and the three millisecond digits are required: a local time or an offset such as
    // +02:00 would not match.
    const QRegularExpression utcStart(QStringLiteral(R"re("backupStartDate":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")re"));
    EXPECT_TRUE(utcStart.match(text).hasMatch()) << text.toStdString();
    const QList<AvailableAlbum> read = albumListFromJsonText(text);
    ASSERT_EQ(read.size(), 2);
    ASSERT_TRUE(read[0].backupStartDate);
    // The lower bound gives one millisecond of leeway.
    EXPECT_GE(*read[0].backupStartDate, before.addMSecs(-1));
    EXPECT_LE(*read[0].backupStartDate, after);
    // Recents was added last, so its null start ends the text.
    EXPECT_TRUE(text.endsWith(QStringLiteral(R"("backupStartDate":null}])"))) << text.toStdString();
    EXPECT_EQ(service_.state().selectedAlbums[0].backupStartDate, read[0].backupStartDate);
}

TEST_F(BackupSettings, RemovingAnAlbumRemovesEveryAlbumWithItsId)
{
    run(service_.addSelectedAlbum(home_, album("camera", "Camera")));
    run(service_.addSelectedAlbum(home_, album("shots", "Screenshots")));
    // camera is added under two names and removed under a third, so only the id can decide, and
    // whatever entries the two calls left must all go.
    run(service_.addSelectedAlbum(home_, album("camera", "Camera (renamed)")));
    run(service_.removeSelectedAlbum(home_, album("camera", "whatever")));
    EXPECT_EQ(idsOf(service_.state().selectedAlbums), QStringList{"shots"});
    EXPECT_EQ(idsOf(storedAlbums(home_, backupBoxes::selectedAlbumsKey)), QStringList{"shots"});

    run(service_.excludeAlbum(home_, album("video", "Video")));
    run(service_.excludeAlbum(home_, album("video", "Videos")));
    run(service_.removeExcludedAlbum(home_, album("video", "")));
    EXPECT_TRUE(service_.state().excludedAlbums.isEmpty());
    EXPECT_TRUE(storedAlbums(home_, backupBoxes::excludedAlbumsKey).isEmpty());
}

TEST_F(BackupSettings, UploadedIdsSavedTwiceStayUniqueAfterAReopen)
{
    BackupUploader& uploader = service_.uploader();
    run(uploader.saveUploadedAssetIds(home_, {"a", "b"}));
    // b is stored already: adding b and c to a and b must give a, b, c.
    run(uploader.saveUploadedAssetIds(home_, {"b", "c"}));
    run(uploader.saveUploadedAssetIds(work_, {"w"}));
    // Both operations close the box behind them.
    EXPECT_FALSE(BoxStore::instance().isBoxOpen(profileBoxName(backupBoxes::uploadedAssetsBox, home_)));
    BoxStore::instance().closeAll();

    EXPECT_EQ(run(uploader.getUploadedAssetIds(home_)), (QSet<QString>{"a", "b", "c"}));
    EXPECT_EQ(run(uploader.getUploadedAssetIds(work_)), QSet<QString>{"w"});
    // The set returned above cannot show a duplicate, so the stored record is compared as well.
    EXPECT_EQ(stored(home_, backupBoxes::uploadedAssetsBox, backupBoxes::uploadedAssetsKey)->value<HiveUploadedAssets>(),
              (HiveUploadedAssets{{"a", "b", "c"}}));
    BoxStore::instance().closeAll();
    // A profile that has saved nothing gives an empty set, not an error.
    EXPECT_TRUE(run(uploader.getUploadedAssetIds(test::placeholderProfile(QStringLiteral("new")))).isEmpty());
}

TEST_F(BackupSettings, EachProfilesFolderIsFixedAtItsFirstUse)
{
    BackupUploader& uploader = service_.uploader();
    EXPECT_EQ(run(uploader.getAutoUploadFolder(home_)), QStringLiteral("Automatic upload/Pixel 7/"));

    // A new phone (or a restored backup) keeps the folder the profile has been using.
    DeviceInfo::setForTesting(DeviceInfo{QString(), QStringLiteral("Pixel 8")});
    BoxStore::instance().closeAll();
    EXPECT_EQ(run(uploader.getAutoUploadFolder(home_)), QStringLiteral("Automatic upload/Pixel 7/"));
    // work_ asks for the first time here, so it gets the current phone's name while home_ keeps
    // the old one.
    EXPECT_EQ(run(uploader.getAutoUploadFolder(work_)), QStringLiteral("Automatic upload/Pixel 8/"));

    // Once stored, the folder no longer needs the phone: it is read back anywhere.
    Platform::overrideForTesting(PlatformKind::Linux);
    EXPECT_EQ(run(uploader.getAutoUploadFolder(work_)), QStringLiteral("Automatic upload/Pixel 8/"));
}

TEST_F(BackupSettings, AFailedBoxWriteLeavesTheStateAsItWas)
{
    run(service_.setAutoBackup(home_, true));
    run(service_.addSelectedAlbum(home_, album("camera", "Camera")));
    run(service_.excludeAlbum(home_, album("shots", "Screenshots")));
    // A copy taken before the writes are refused; each operation below must leave the state equal
    // to it.
    const BackupState before = service_.state();
    refuseWrites(home_, backupBoxes::infoBox);
    // Created after the setup calls, so it counts only signals from the refused operations.
    QSignalSpy changes(&service_, &BackupService::stateChanged);

    const struct {
        const char* name;
        // A function rather than a started task: each coroutine is created only when its turn
        // comes, after the previous one has been checked. Two of the cases move an album between
        // the lists, where neither list may change if the write fails.
        std::function<QCoro::Task<>()> operation;
    } operations[] = {
        {"setAutoBackup", [&] { return service_.setAutoBackup(home_, false); }},
        {"addSelectedAlbum", [&] { return service_.addSelectedAlbum(home_, album("video", "Video")); }},
        {"addSelectedAlbum of an excluded album", [&] { return service_.addSelectedAlbum(home_, album("shots", "")); }},
        {"removeSelectedAlbum", [&] { return service_.removeSelectedAlbum(home_, album("camera", "")); }},
        {"excludeAlbum", [&] { return service_.excludeAlbum(home_, album("video", "Video")); }},
        {"excludeAlbum of a selected album", [&] { return service_.excludeAlbum(home_, album("camera", "")); }},
        {"removeExcludedAlbum", [&] { return service_.removeExcludedAlbum(home_, album("shots", "")); }},
    };
    for (const auto& op : operations) {
        // run passes the coroutine's exception on to the test.
        EXPECT_THROW(run(op.operation()), BoxError) << op.name;
        EXPECT_EQ(service_.state().autoBackup, before.autoBackup) << op.name;
        EXPECT_EQ(idsOf(service_.state().selectedAlbums), idsOf(before.selectedAlbums)) << op.name;
        EXPECT_EQ(idsOf(service_.state().excludedAlbums), idsOf(before.excludedAlbums)) << op.name;
    }
    // No change is announced for a setting that was not stored.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(idsOf(storedAlbums(home_, backupBoxes::selectedAlbumsKey)), QStringList{"camera"});
    EXPECT_EQ(stored(home_, backupBoxes::infoBox, backupBoxes::autoBackupKey), QVariant(true));
}

TEST_F(BackupSettings, TheAutoBackupFlagIsReadBackAndAbsentReadsFalse)
{
    EXPECT_FALSE(run(service_.readAutoBackupFlag(home_)));
    run(service_.setAutoBackup(home_, true));
    BoxStore::instance().closeAll();

    // A new service has no memory of the call above, so its flag can come only from the box.
    // Reading it also sets the state.
    BackupService fresh(parts_);
    EXPECT_TRUE(run(fresh.readAutoBackupFlag(home_)));
    EXPECT_TRUE(fresh.state().autoBackup);
    // The other profile has none: false, and the state keeps what it had.
    EXPECT_FALSE(run(fresh.readAutoBackupFlag(work_)));
    EXPECT_TRUE(fresh.state().autoBackup);
}

TEST_F(BackupSettings, TheBackgroundRunsDateTimeAndIntegerRoundTrip)
{
    const QDateTime failedSince = QDateTime::fromString(QStringLiteral("2024-05-01T10:30:00.250Z"), Qt::ISODateWithMs);
    Box& box = openProfileBox(backupBoxes::infoBox, home_);
    box.put(backupBoxes::failedSinceKey, failedSince);
    box.put(backupBoxes::triggerDelayKey, qint64(7000));
    // Both values below must be decoded from the file, not taken from the open box.
    BoxStore::instance().closeAll();

    const QVariant since = *stored(home_, backupBoxes::infoBox, backupBoxes::failedSinceKey);
    const QVariant delay = *stored(home_, backupBoxes::infoBox, backupBoxes::triggerDelayKey);
    // The stored type is checked as well as the value, since QVariant would also convert a string
    // to a date or a number and hide a change of type.
    EXPECT_EQ(since.metaType(), QMetaType::fromType<QDateTime>());
    EXPECT_EQ(since.toDateTime(), failedSince);
    // Equal instants may have different time specs, so UTC needs its own check.
    EXPECT_EQ(since.toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(delay.metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(delay.toLongLong(), 7000);
}

TEST_F(BackupSettings, TheDeviceNamesTheBackupFolder)
{
    const struct {
        const char* name;
        PlatformKind platform;
        // First the machine, used on iOS, then the model, used on Android. The other field is
        // never a fallback: with its own one empty, a platform gets a random name. Characters
        // unfit for a folder name turn into underscores, so "a/b" gives a_b and ".." gives __.
        DeviceInfo device;
        const char* folder; // nullptr: six random lower-case letters or digits
    } cases[] = {
        {"iOS machine", PlatformKind::IOS, {QStringLiteral("iPhone14,2"), QStringLiteral("ignored")}, "Automatic upload/iPhone14,2/"},
        {"Android model", PlatformKind::Android, {QStringLiteral("ignored"), QStringLiteral("SM-G991B")}, "Automatic upload/SM-G991B/"},
        {"a slash in the model", PlatformKind::Android, {QString(), QStringLiteral("a/b")}, "Automatic upload/a_b/"},
        {"control characters", PlatformKind::Android, {QString(), QStringLiteral("Moto\tG\n")}, "Automatic upload/Moto_G_/"},
        {"a parent-folder name", PlatformKind::IOS, {QStringLiteral(".."), QString()}, "Automatic upload/__/"},
        {"no iOS machine", PlatformKind::IOS, {QString(), QStringLiteral("model")}, nullptr},
        {"no Android model", PlatformKind::Android, {QStringLiteral("machine"), QString()}, nullptr},
    };
    for (const auto& c : cases) {
        Platform::overrideForTesting(c.platform);
        DeviceInfo::setForTesting(c.device);
        // Each case needs its own profile, because a folder is fixed at its first use and a shared
        // profile would return the first case's folder.
        const StorageProfile profile = test::placeholderProfile(QString::fromLatin1(c.name).replace(u' ', u'-'));
        test::LogCapture log(QStringLiteral("Backup"));
        const QString folder = run(service_.uploader().getAutoUploadFolder(profile));
        if (c.folder) {
            EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.name;
            EXPECT_TRUE(log.lines().isEmpty()) << c.name;
        } else {
            const QRegularExpression random(QStringLiteral("^Automatic upload/([a-z0-9]{6})/$"));
            // The captured part is the generated name, which the logged warning must repeat
            // exactly.
            const QRegularExpressionMatch match = random.match(folder);
            ASSERT_TRUE(match.hasMatch()) << c.name << ": " << folder.toStdString();
            EXPECT_EQ(log.lines(), QStringList{"WARNING Empty results from getDeviceNameForAutoUploadPrefix, generated: "
                                               + match.captured(1)})
                << c.name;
            // A second random name would almost surely differ, so the same folder after a reopen
            // shows that the first one was stored.
            BoxStore::instance().closeAll();
            EXPECT_EQ(run(service_.uploader().getAutoUploadFolder(profile)), folder) << c.name;
        }
    }
    for (PlatformKind elsewhere : {PlatformKind::Linux, PlatformKind::Web}) {
        Platform::overrideForTesting(elsewhere);
        try {
            // The profile is new on purpose: one with a stored folder would read it back, even on
            // Linux, without asking for the device name.
            run(service_.uploader().getAutoUploadFolder(test::placeholderProfile(Platform::name())));
            ADD_FAILURE() << Platform::name().toStdString() << " gave a folder";
        } catch (const UnsupportedPlatformError& error) {
            EXPECT_STREQ(error.what(), "Unsupported platform");
        }
        EXPECT_THROW(BackupUploader::getDeviceNameForAutoUploadPrefix(), UnsupportedPlatformError);
    }
}

} // namespace
