// The offline store against the S3 test server: folder walks, exact prefix removal with awkward
// keys, a walk cancelled by removal, a restart, the copy completeness rules and the table upgrade.
#include "storage/ProfileSession.h"
#include "transfers/OfflineFilesStore.h"

#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/NotificationService.h"
#include "platform/Hashes.h"
#include "platform/JsonFields.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStoreDatabase.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tessary;
using test::LogCapture;
using test::S3Peer;

namespace {

// Rows of the table as "id|parent_id|type|name|filePath|is_folder|fingerprint" (absent = "-").
QStringList rowsOf(OfflineFilesStoreDatabase& database)
{
    // The select sorts by id, so tests can compare the whole list without depending on the order
    // of insertion.
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(database.handle(),
                       "select id, parent_id, type, name, filePath, is_folder, download_fingerprint from entries order by id",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < 7; ++i) {
            // SQLite returns a null pointer for NULL, which becomes "-", while an empty text stays
            // empty. The pointer is valid until the next step, so the text is copied at once.
            const auto* text = sqlite3_column_text(stmt, i);
            cells.append(text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("-"));
        }
        rows.append(cells.join(u'|'));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// A store of one bucket on the S3 test server, with the app's services around it. Downloads GET
// the object from the server; a key containing "broken" fails and leaves no file; a gate can hold
// downloads until the test opens it.
class OfflineStoreFixture : public ::testing::Test {
protected:
    // The active profile and the global settings and session are in place before the store is
    // built. If the folder check fails, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        directories.data = AppDirectory{dataDir.path()};
        profile = peer.profile(bucket);
        session.setActiveProfile(profile);
        setAppSettings(&settings);
        setProfileSession(&session);
        store = makeStore();
    }
    // The store goes first, while the globals it was built under are still set. The platform
    // override is process-wide, so it is reset here even if a test stopped early; otherwise later
    // tests would run as Android.
    void TearDown() override
    {
        store.reset();
        setAppSettings(nullptr);
        setProfileSession(nullptr);
        Platform::resetOverride();
    }

    // The store receives its download function from outside, so these tests decide when a download
    // finishes and whether it leaves a file. The lambda captures the fixture, so the store must
    // not outlive it.
    std::unique_ptr<OfflineFilesStore> makeStore()
    {
        return std::make_unique<OfflineFilesStore>(directories, session, transfers, [this](RemoteEntry entry, QString path) {
            return download(std::move(entry), std::move(path));
        });
    }

    // The parameters are taken by value because the coroutine may suspend at the gate and needs
    // them after the caller's arguments are gone.
    QCoro::Task<QString> download(RemoteEntry entry, QString path)
    {
        ++running;
        maxRunning = std::max(maxRunning, running);
        downloaded.append(entry.id);
        // The flag is read once for each download. Clearing it later lets new downloads through,
        // but one already waiting here resumes when the gate timer fires.
        if (held)
            co_await qCoro(&gate, &QTimer::timeout);
        // A "broken" key still returns its fingerprint below, so the store sees a download that
        // ended without an error but left no copy.
        if (!entry.id.contains(QLatin1String("broken"))) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test::getObjectUnsigned(peer, bucket, entry.id));
        }
        --running;
        co_return QStringLiteral("fp-") + entry.id;
    }

    // Sets just the id and type. The name, path and parent in the rows come from the store, which
    // derives them from the id.
    RemoteEntry folder(const QString& id)
    {
        RemoteEntry entry;
        entry.id = id;
        entry.type = QStringLiteral("folder");
        return entry;
    }

    // The name is the text after the last slash, "x.txt" for "a/b/x.txt". The default size of 1
    // fits the one-byte bodies "x"; tests with longer bodies pass the real size where completeness
    // matters.
    RemoteEntry file(const QString& id, std::optional<QString> parent, qint64 size = 1)
    {
        RemoteEntry entry;
        entry.id = id;
        entry.name = id.section(u'/', -1);
        entry.filePath = id;
        entry.parentId = std::move(parent);
        entry.fileSize = size;
        return entry;
    }

    // Reads the folder of the profile active at the time of the call, so after a profile switch it
    // no longer shows the first profile's copies.
    QStringList copies() const
    {
        return QDir(store->offlineFilesDirectory(*session.activeProfile())).entryList(QDir::Files);
    }

    // Members are built in the order they are declared, and that order matters: the bucket needs
    // the peer, the download service needs the session, and the transfer manager needs the
    // services above it.
    S3Peer peer = S3Peer::get();
    QString bucket = peer.freshBucket();
    QTemporaryDir dataDir;
    AppDirectories directories;
    StorageProfile profile;
    AppSettings settings;
    ProfileSession session;
    NotificationService notifications;
    DriveService driveService;
    DownloadService downloadService{session};
    UploadService uploadService;
    TransferManager transfers{notifications, downloadService, uploadService, session};
    std::unique_ptr<OfflineFilesStore> store;

    // Ids in the order their downloads began, including those that are held or leave no file.
    QStringList downloaded;
    // Counts downloads that have started and not yet finished, including one held at the gate;
    // maxRunning keeps the highest value seen.
    int running = 0;
    int maxRunning = 0;
    bool held = false;
    // Its timeout releases the downloads waiting in download(). Nothing starts it until a test
    // does, so a held download stays held.
    QTimer gate;
};

} // namespace

TEST_F(OfflineStoreFixture, FolderWalkWritesFileAndAncestorRowsDownloadingOneAfterAnother)
{
    // Every object holds five bytes. "e/" is an object whose key is itself a folder, and
    // "other/z.txt" lies outside both folders, so it must not be fetched.
    test::putObjectsUnsigned(peer, bucket, {"a/b/x.txt", "a/b/c/y.txt", "a/b/broken.txt", "e/", "other/z.txt"}, "12345");
    test::run(store->makeEntryOffline(folder("a/b/"), profile));
    test::run(store->makeEntryOffline(folder("e/"), profile));

    // Asking for "a/b/" also writes a row for its ancestor "a/", so the tree can be entered from
    // the root. Folder rows carry no fingerprint.
    EXPECT_EQ(rowsOf(store->openOfflineDatabase(*session.activeProfile())), QStringList({
        "a/|-|folder|a|a/|1|-",
        "a/b/|a/|folder|b|a/b/|1|-",
        "a/b/broken.txt|a/b/|file|broken.txt|a/b/broken.txt|0|fp-a/b/broken.txt", // kept: the entry stays offline
        "a/b/c/|a/b/|folder|c|a/b/c/|1|-",
        "a/b/c/y.txt|a/b/c/|file|y.txt|a/b/c/y.txt|0|fp-a/b/c/y.txt",
        "a/b/x.txt|a/b/|file|x.txt|a/b/x.txt|0|fp-a/b/x.txt",
        "e/|-|folder|e|e/|1|-",
    }));
    EXPECT_EQ(maxRunning, 1);
    // Three downloads are the files below "a/b/", the broken one included. The folder object "e/"
    // yields a row but no download.
    EXPECT_EQ(downloaded.size(), 3);
    EXPECT_TRUE(store->isMarkedOffline(file("a/b/x.txt", "a/b/")));
    EXPECT_TRUE(store->isMarkedOffline(folder("a/")));

    // Capture starts after the downloads, so it sees what the completeness checks log and nothing
    // from the walks.
    LogCapture log;
    EXPECT_TRUE(store->isFullyDownloaded(file("a/b/x.txt", "a/b/", 5)));
    EXPECT_EQ(store->offlineFileFor(file("a/b/c/y.txt", "a/b/c/", 5)),
              store->offlineFilesDirectory(*session.activeProfile()) + "/" + OfflineFilesStore::offlineFileName("a/b/c/y.txt"));
    EXPECT_FALSE(store->isFullyDownloaded(file("a/b/broken.txt", "a/b/", 5))); // no copy: silent
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(OfflineStoreFixture, PagesListTheOfflineRootAndOneOfflineFolderFoldersFirst)
{
    test::putObjectsUnsigned(peer, bucket, {"docs/b.txt", "docs/sub/c.txt", "a.txt"}, "x");
    test::run(store->makeEntryOffline(folder("docs/"), profile));
    test::run(store->makeEntryOffline(file("a.txt", std::nullopt), profile));
    // Keeps the ids in page order, because the order is what these checks are about.
    const auto ids = [](const nlohmann::ordered_json& page) {
        QStringList result;
        for (const auto& row : page["data"])
            result.append(QString::fromStdString(row["id"].get<std::string>()));
        return result;
    };
    // Leaves the "folderId" key out altogether when no folder is given, which is a different query
    // from one that holds the key with a null value.
    const auto listing = [](std::optional<QString> folderId) {
        QueryMap query{{"orderBy", "name"}, {"page", "1"}, {"orderDir", "asc"}, {"perPage", "1000"}};
        if (folderId)
            query.set("folderId", folderId);
        return query;
    };

    const nlohmann::ordered_json root = test::run(store->queryPage(profile, 1, listing(std::nullopt)));
    // By name alone "a.txt" would come before "docs/"; the folder leads because folders are listed
    // ahead of files.
    EXPECT_EQ(ids(root), QStringList({"docs/", "a.txt"}));
    EXPECT_EQ(root["current_page"], 1);
    EXPECT_EQ(root["last_page"], 1);
    // The page is ordered JSON, so the dump fixes the order of the fields as well as their values,
    // and absent values must appear as null.
    EXPECT_EQ(root["data"][1].dump(),
              R"({"id":"a.txt","parent_id":null,"type":"file","file_size":1,"name":"a.txt","filePath":"a.txt",)"
              R"("is_folder":0,"download_fingerprint":"fp-a.txt","created_at":null,"updated_at":null})");
    EXPECT_EQ(ids(test::run(store->queryPage(profile, 1, listing("docs/")))), QStringList({"docs/sub/", "docs/b.txt"}));
    EXPECT_EQ(ids(test::run(store->queryPage(profile, 1, listing("docs/sub/")))), QStringList({"docs/sub/c.txt"}));
    // A "folderId" of null is the root, as an absent one.
    QueryMap nullFolder = listing(std::nullopt);
    nullFolder.set("folderId", std::nullopt);
    EXPECT_EQ(ids(test::run(store->queryPage(profile, 1, nullFolder))), QStringList({"docs/", "a.txt"}));
}

TEST_F(OfflineStoreFixture, RemovalComparesPrefixesExactly)
{
    // The pairs are chosen to catch SQL LIKE matching: "_" would let "a_b/" match "axb/", "%"
    // would let "100%/" match "1000/", and LIKE ignores ASCII case, so "Docs/" would match
    // "docs/".
    const QList<RemoteEntry> files = {file("a_b/1.txt", "a_b/"), file("axb/2.txt", "axb/"),
                                      file("100%/3.txt", "100%/"), file("1000/4.txt", "1000/"),
                                      file("Docs/5.txt", "Docs/"), file("docs/6.txt", "docs/"),
                                      file("Docs/deep/7.txt", "Docs/deep/")};
    QStringList keys;
    for (const RemoteEntry& entry : files)
        keys.append(entry.id);
    test::putObjectsUnsigned(peer, bucket, keys, "x");
    for (const RemoteEntry& entry : files)
        test::run(store->makeEntryOffline(entry, profile));
    ASSERT_EQ(copies().size(), 7);

    // Four of the seven files go: one below "a_b/", one below "100%/" and two below "Docs/", where
    // "Docs/deep/7.txt" shows that deeper levels go too.
    test::run(store->removeOffline({folder("a_b/"), folder("100%/"), folder("Docs/")}));
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    EXPECT_EQ(sorted(test::run(store->listOfflineIds())), QStringList({"1000/4.txt", "axb/2.txt", "docs/6.txt"}));
    // With folder ids given, the list is limited to what lies below those folders.
    EXPECT_EQ(sorted(test::run(store->listOfflineIds(QStringList{"axb/", "docs/"}))), QStringList({"axb/2.txt", "docs/6.txt"}));
    QStringList expectedCopies;
    for (const QString& id : QStringList{"axb/2.txt", "1000/4.txt", "docs/6.txt"})
        expectedCopies.append(OfflineFilesStore::offlineFileName(id));
    // Copy names begin with a hash, so their order has nothing to do with the ids; both sides are
    // sorted before comparing.
    expectedCopies.sort();
    QStringList actual = copies();
    actual.sort();
    EXPECT_EQ(actual, expectedCopies);
    // Compared unsorted: the ids held in memory keep the order in which the entries were made
    // offline.
    EXPECT_EQ(store->offlineIds(), QStringList({"axb/2.txt", "1000/4.txt", "docs/6.txt"}));

    test::run(store->removeOffline({})); // nothing to do
}

// SQLite limits the bound variables and the expression depth of one statement, and lists of this
// length can exceed those limits.
TEST_F(OfflineStoreFixture, ManyRowsBelowAFolderAreRemovedInBatches)
{
    OfflineFilesStoreDatabase& database = store->openOfflineDatabase(*session.activeProfile());
    QList<RemoteEntry> folders;
    // One transaction spares a separate commit for each of the 2401 inserts.
    ASSERT_EQ(sqlite3_exec(database.handle(), "begin", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 1200; ++i) {
        // Rows go straight into the table with no copies on disk, so the removal must also cope
        // with files that are not there.
        database.insertOrReplace(file(QStringLiteral("big/%1.txt").arg(i), "big/"));
        folders.append(folder(QStringLiteral("f%1/").arg(i)));
        database.insertOrReplace(file(QStringLiteral("f%1/x").arg(i), QStringLiteral("f%1/").arg(i)));
    }
    database.insertOrReplace(file("keep.txt", std::nullopt));
    ASSERT_EQ(sqlite3_exec(database.handle(), "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    // One prefix here matches 1200 rows; the next call has many prefixes that match one file each.
    test::run(store->removeOffline({folder("big/")}));
    test::run(store->removeOffline(folders)); // 1200 parent prefixes and 2400 ids
    EXPECT_EQ(test::run(store->listOfflineIds()), QStringList({"keep.txt"}));
}

// The removal arrives while the first download is held at the gate, so the walk has to notice it
// after resuming.
TEST_F(OfflineStoreFixture, RemovingAFolderWhileItIsMadeOfflineWins)
{
    test::putObjectsUnsigned(peer, bucket, {"w/1.txt", "w/2.txt", "w/sub/3.txt"}, "abc");
    held = true;
    // The call returns while the walk is still going on; waitUntil then lets it run until the
    // first download has begun and is held.
    store->makeOffline({folder("w/")});
    test::waitUntil([&] { return downloaded.size() == 1; });
    test::run(store->removeOffline({folder("w/")}));
    // With the flag cleared, a walk that wrongly went on would fetch "w/2.txt" unhindered and show
    // up in the list of downloads.
    held = false;
    gate.setSingleShot(true);
    gate.start(0);
    test::waitUntil([&] { return running == 0; });
    // The counter drops just before the download returns to the store, so pending events get a
    // turn to finish the store's own steps.
    QCoreApplication::processEvents();

    EXPECT_EQ(downloaded, QStringList({"w/1.txt"})); // nothing more was fetched
    EXPECT_TRUE(test::run(store->listOfflineIds()).isEmpty());
    // The held download writes its file after the removal has finished, so the store must delete
    // that late copy itself.
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_TRUE(store->offlineIds().isEmpty());
}

TEST_F(OfflineStoreFixture, AProfileSwitchStopsTheWalk)
{
    test::putObjectsUnsigned(peer, bucket, {"s/1.txt", "s/2.txt"}, "abc");
    held = true;
    store->makeOffline({folder("s/")});
    test::waitUntil([&] { return downloaded.size() == 1; });
    // Works on a copy, so the fixture's profile still names the first bucket and can open its
    // table at the end.
    StorageProfile other = profile;
    other.bucketName = peer.freshBucket();
    // The switch happens while "s/1.txt" is held. That file still completes under the profile the
    // walk began with, and "s/2.txt" is not started.
    session.setActiveProfile(other);
    held = false;
    gate.setSingleShot(true);
    gate.start(0);
    test::waitUntil([&] { return running == 0; });
    QCoreApplication::processEvents();

    EXPECT_EQ(downloaded, QStringList({"s/1.txt"}));
    EXPECT_TRUE(test::run(store->listOfflineIds()).isEmpty()); // the other profile's table is empty
    EXPECT_TRUE(store->offlineIds().isEmpty());
    // The first profile keeps the file that finished, and no folder rows of a walk cut short.
    EXPECT_EQ(rowsOf(store->openOfflineDatabase(profile)), QStringList({"s/1.txt|s/|file|1.txt|s/1.txt|0|fp-s/1.txt"}));
}

TEST_F(OfflineStoreFixture, RemovingAnEntryCancelsAndForgetsItsOwnTransfer)
{
    test::putObjectsUnsigned(peer, bucket, {"t/a.txt"}, "abc");
    test::run(store->makeEntryOffline(file("t/a.txt", "t/"), profile));
    RemoteEntry entry = file("t/a.txt", "t/", 3);
    // This equals the value download() returns for the id. Transfers are looked up by fingerprint,
    // so the removal finds this one through it.
    entry.downloadFingerprint = QStringLiteral("fp-t/a.txt");
    DownloadTransfer::Options options;
    options.cancelToken = std::make_shared<S3CancelToken>();
    options.type = FileTransferType::offline;
    // The fixture's downloads bypass the transfer manager, so the transfer is added by hand. The
    // options are shared by copy, but both copies point to the same cancel token, which the test
    // can therefore inspect.
    transfers.addTransfer(*entry.downloadFingerprint, DownloadTransfer(entry, *entry.downloadFingerprint, "task", options));
    int notified = 0;
    // Connected after the transfer is added, so the count covers the removal alone.
    QObject::connect(&transfers, &TransferManager::changed, [&] { ++notified; });

    test::run(store->removeOffline({entry}));
    EXPECT_TRUE(options.cancelToken->isCancelled());
    EXPECT_FALSE(transfers.transfers().contains(*entry.downloadFingerprint));
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(copies().isEmpty());
}

TEST_F(OfflineStoreFixture, RowsAndCopiesSurviveARestart)
{
    test::putObjectsUnsigned(peer, bucket, {"keep/a.pdf"}, "0123456789");
    test::run(store->makeEntryOffline(file("keep/a.pdf", "keep/"), profile));
    // The new store is built before the old one is destroyed, so for a moment both exist over the
    // same data folder.
    store = makeStore();
    EXPECT_TRUE(store->offlineIds().isEmpty());
    test::run(store->loadOfflineIds()); // desktop: loads nothing
    EXPECT_TRUE(store->offlineIds().isEmpty());
    // The list is read from the table, so it finds the entry although the ids in memory are still
    // empty.
    EXPECT_EQ(test::run(store->listOfflineIds()), QStringList({"keep/a.pdf"}));
    EXPECT_TRUE(store->isFullyDownloaded(file("keep/a.pdf", "keep/", 10)));

    // On Android the same call fills the ids in memory from the table.
    Platform::overrideForTesting(PlatformKind::Android);
    test::run(store->loadOfflineIds());
    EXPECT_EQ(store->offlineIds(), QStringList({"keep/a.pdf"}));
}

TEST_F(OfflineStoreFixture, CopyCompletenessBySize)
{
    const RemoteEntry entry = file("sizes/f.bin", "sizes/");
    // The copy is written by hand at the path the store would use, so its size is exact and no
    // download is involved.
    QFile copy(store->offlineFilePath(entry, *session.activeProfile()));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(100000, 'x'));
    copy.close();
    const auto withSize = [&](qint64 size) {
        RemoteEntry sized = entry;
        sized.fileSize = size;
        return sized;
    };
    LogCapture log;
    EXPECT_TRUE(store->isFullyDownloaded(withSize(100000)));
    // 100016 is the 100000 bytes of the copy plus a 16-byte tag, and it is accepted even though
    // the profile has no key.
    EXPECT_TRUE(store->isFullyDownloaded(withSize(100016))); // whole-object envelope tag
    // rclone format: 32 + 100000 + 2 * 16 = 100064; complete only for an encrypted profile.
    EXPECT_FALSE(store->isFullyDownloaded(withSize(100064)));
    StorageProfile encrypted = profile;
    // The copy made under the profile without a key is still found afterwards, so setting a key
    // must not change the profile's folder.
    encrypted.encryptionKey = SecretBytes("c2VjcmV0");
    session.setActiveProfile(encrypted);
    // The format seals blocks of 65536 bytes, so 100000 bytes take two blocks, the second holding
    // 34464, and each adds 16 bytes after the 32-byte header.
    EXPECT_TRUE(store->isFullyDownloaded(withSize(100064)));
    // One byte off is already incomplete: the expected size is computed exactly, with no
    // tolerance.
    EXPECT_FALSE(store->isFullyDownloaded(withSize(100063)));
    EXPECT_FALSE(store->isFullyDownloaded(withSize(200000)));
    const QString path = store->offlineFilePath(entry, *session.activeProfile());
    EXPECT_EQ(log.lines().last(), "INFO File (" + path
                                      + ") is not fully downloaded. Expected size: 200000; localFileSize: 100000'");
    // One line for each failed check: 100064 without a key, then 100063 and 200000 with one.
    // Checks that pass log nothing.
    EXPECT_EQ(log.lines().size(), 3);
}

TEST(OfflineFilesStoreNames, CopyNamesFromIds)
{
    // The hash covers the whole id, so files of the same name in different folders get different
    // copies.
    const auto hash = [](const QString& id) { return sha256Hex(id.toUtf8()); };
    EXPECT_EQ(OfflineFilesStore::offlineFileName("docs/report.pdf"), hash("docs/report.pdf") + ".pdf");
    EXPECT_EQ(OfflineFilesStore::offlineFileName("archive.tar.gz"), hash("archive.tar.gz") + ".gz");
    // A leading dot does not begin an extension, so the name ends in a bare dot, just as for
    // "noext".
    EXPECT_EQ(OfflineFilesStore::offlineFileName("home/.bashrc"), hash("home/.bashrc") + ".");
    EXPECT_EQ(OfflineFilesStore::offlineFileName("noext"), hash("noext") + ".");
    // The trailing slash of a folder id is dropped before the extension is taken.
    EXPECT_EQ(OfflineFilesStore::offlineFileName("dir.v2/"), hash("dir.v2/") + ".v2");
    EXPECT_EQ(OfflineFilesStore::offlineFileName("odd..txt"), hash("odd..txt") + ".txt");
    // Unsafe extensions are made safe; the copy's name stays one valid file name.
    const QString longName = "x." + QString(300, u'a');
    // The extension is cut from 300 characters to 32 while the hash still covers the full id. The
    // name is then 64 + 1 + 32 = 97 characters long.
    EXPECT_EQ(OfflineFilesStore::offlineFileName(longName), hash(longName) + "." + QString(32, u'a'));
    const QString control = QStringLiteral("x.t\nx\x01t");
    // The newline and the 0x01 character are dropped from the extension, which leaves "txt".
    EXPECT_EQ(OfflineFilesStore::offlineFileName(control), hash(control) + ".txt");
}

TEST(OfflineFilesStoreDatabaseUpgrade, OldTablesGainTheColumnAndNewOnesLogNothing)
{
    QTemporaryDir dir;
    const QString oldPath = dir.filePath("old.sql");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(oldPath).constData(), &db), SQLITE_OK);
    // This table has no filePath column but already carries the current version number, so the
    // version cannot show that an upgrade is needed.
    ASSERT_EQ(sqlite3_exec(db,
                           "create table entries (id text primary key, parent_id text, type text not null, "
                           "file_size integer, name text not null, is_folder tinyint unsigned not null, "
                           "download_fingerprint text, created_at text, updated_at text);"
                           "insert into entries (id, type, name, is_folder) values ('old.txt', 'file', 'old.txt', 0);"
                           "pragma user_version = 1;", // the table's version then, as now
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    LogCapture log;
    // Opening the database adds the column, and the old row then holds NULL in it, which reads
    // back as an absent path.
    OfflineFilesStoreDatabase upgraded(oldPath);
    const auto old = upgraded.entry("old.txt");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->filePath); // written before the column existed
    OfflineFilesStoreDatabase fresh(dir.filePath("new.sql"));
    // A second open of the same file finds the column already there and must not report an attempt
    // to add it again.
    OfflineFilesStoreDatabase reopened(dir.filePath("new.sql"));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(OfflineFilesStoreDatabaseRows, RowsKeepTheirInstantAndAnUnreadableRowFailsAlone)
{
    QTemporaryDir dir;
    OfflineFilesStoreDatabase database(dir.filePath("offline.sql"));
    RemoteEntry entry;
    entry.id = QStringLiteral("docs/a.txt");
    entry.name = QStringLiteral("a.txt");
    entry.filePath = QStringLiteral("docs/a.txt");
    entry.parentId = QStringLiteral("docs/");
    entry.fileSize = 3;
    entry.type = QStringLiteral("text");
    entry.downloadFingerprint = QStringLiteral("fp");
    // The time carries an offset and milliseconds: 12:00:00.250 at +02:00 is the instant
    // 10:00:00.250 UTC. The check below compares instants, so the row may use another zone but
    // must not lose the fraction.
    entry.updatedAt = QDateTime::fromString(QStringLiteral("2024-03-01T12:00:00.250+02:00"), Qt::ISODateWithMs);
    database.insertOrReplace(entry);
    const auto back = database.entry(entry.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->updatedAt->toMSecsSinceEpoch(), entry.updatedAt->toMSecsSinceEpoch());
    EXPECT_EQ(back->downloadFingerprint, "fp");
    EXPECT_EQ(back->parentId, "docs/");
    EXPECT_EQ(back->fileSize, 3);

    // Earlier versions wrote local times without a zone; a damaged row fails on its own.
    ASSERT_EQ(sqlite3_exec(database.handle(),
                           "insert into entries (id, name, filePath, type, is_folder, updated_at) values "
                           "('old.txt', 'old.txt', 'old.txt', 'file', 0, '2024-03-01T10:00:00.000'), "
                           "('bad.txt', 'bad.txt', 'bad.txt', 'file', 0, 'yesterday')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // A text without a zone is read as local time, so the expected value is built in local time
    // too and the test holds in any time zone.
    EXPECT_EQ(database.entry("old.txt")->updatedAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime));
    try {
        // The date is parsed when the row is read, and the error names the column at fault.
        database.entry("bad.txt");
        ADD_FAILURE() << "an unreadable date was read";
    } catch (const JsonFieldError& error) {
        EXPECT_EQ(error.key(), "updated_at");
    }
    // Listing the ids parses no dates, so the damaged row is still listed beside the two good
    // ones.
    EXPECT_EQ(database.allIds().size(), 3);
}
