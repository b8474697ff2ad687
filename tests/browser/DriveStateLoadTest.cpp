// The browser state's loads against the S3 test server (and a loopback stand-in for replies it
// does not give): the source and page each location kind applies, opening locations, paging while
// scrolling, failures by kind, superseded loads, uploaded entries and received share manifests.
#include "browser/listing/DriveState.h"

#include "browser/listing/EntryCache.h"
#include "browser/search/SearchIndex.h"
#include "browser/share/ShareManifest.h"
#include "core/Feedback.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "platform/SqliteDatabase.h"
#include "storage/RemotePath.h"
#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "support/ListingsPeers.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/UploadPeers.h"
#include "support/UploadRunnerDriveFixture.h"
#include "transfers/TransferManager.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

// Turns an initializer that fills a Location by reference into one that yields a value, so a case
// table can name a location in a single expression. Only initializers with no further argument fit
// the pointer type; the album and shared-files ones need an album or an address and are called
// directly.
Location locationOf(void (*init)(Location&))
{
    Location location;
    init(location);
    return location;
}

Location sharedFilesLocation(const QString& address)
{
    Location location;
    initSharedFilesLocation(location, address);
    return location;
}

// The id is the plain path, not a bucket key. Under name encryption an uploaded file therefore
// keeps its plain id in the expected lists, while a folder the state derives from the path shows
// up under its encrypted key.
RemoteEntry uploaded(const QString& path, const QString& parentId)
{
    RemoteEntry entry;
    entry.id = path;
    entry.name = lastPathSegment(path);
    entry.filePath = path;
    entry.parentId = parentId;
    return entry;
}

// Gives each test a data directory and a bucket of its own and makes session_ the current profile
// session. Tests drive driveState_ directly, then compare its entries, page and error after the
// load has ended.
class DriveStateLoad : public UploadRunnerDriveTest {
protected:
    void SetUp() override
    {
        UploadRunnerDriveTest::SetUp();
        ASSERT_TRUE(dataDir_.isValid());
        directories_.data = AppDirectory{dataDir_.path()};
        bucket_ = peer_.freshBucket(true); // the trash lists object versions
        activate(profile());
        setProfileSession(&session_);
    }
    void TearDown() override
    {
        // The global session pointer is cleared before the base tears down, so nothing reaches the
        // fixture's session through it once the fixture is gone.
        setProfileSession(nullptr);
        UploadRunnerDriveTest::TearDown();
    }

    // Opens the location and waits for its load to end (its notification).
    void openAndWait(const Location& location)
    {
        // The spy exists before the call, so a notification sent while openLocation is still
        // running is counted too. Opening the location already shown without forceReload sends
        // none, so such an open must not go through this helper.
        QSignalSpy changed(driveState_.get(), &DriveState::changed);
        driveState_->openLocation(location);
        waitUntil([&] { return !changed.isEmpty(); });
    }
    // Scrolls near the end and waits for the page that loads, if one does.
    void scrollNearEnd(double extentLeft)
    {
        QSignalSpy changed(driveState_.get(), &DriveState::changed);
        driveState_->onScrollNearEnd(extentLeft);
        // Whether a load started is known as soon as onScrollNearEnd returns. Without this check,
        // a scroll that loads nothing would wait for a notification that never comes.
        if (driveState_->loading())
            waitUntil([&] { return !changed.isEmpty(); });
    }

    QStringList listedPaths() const
    {
        QStringList paths;
        for (const RemoteEntry& entry : driveState_->entries())
            paths.append(entry.filePath.value_or(QStringLiteral("<none>")));
        return paths;
    }

    // Index rows of files at the root, as the index walk writes them.
    void indexFiles(const QStringList& names)
    {
        // The rows go to the database of the profile active at the time of the call, so a test
        // that switches profiles must activate its own first.
        SqliteDatabase& database = searchIndex_->openDatabase(*session_.activeProfile());
        // One transaction covers the whole batch; without it SQLite would commit each of up to
        // 2500 inserts separately.
        database.exec("begin");
        for (const QString& name : names)
            database
                .prepare(QStringLiteral("insert into entries (id, name, filePath, type, is_folder) values (?, ?, ?, ?, 0)"))
                .bind(name)
                .bind(name)
                .bind(name)
                .bind(QStringLiteral("text"))
                .step();
        database.exec("commit");
    }

    QTemporaryDir dataDir_;

    // Compares a page as JSON text, which tells an absent has_next (null) from a false one and
    // shows all four fields at once on failure. The expected strings depend on the order in which
    // toJson writes the fields.
    static QString pageText(const PageInfo& page)
    {
        return QString::fromStdString(page.toJson().dump());
    }
};

} // namespace

// All cases run against the same state and bucket, one after another. The albums case has to stay
// last, because the checks after the loop read the entries and albums it leaves behind.
TEST_F(DriveStateLoad, EachLocationKindListsItsSourceAndAppliesItsPage)
{
    putObjectsUnsigned(peer_, bucket_,
                       {"a.txt", "docs/b.txt", ".hidden.txt", ".aatrash/old.txt", "gone.txt", "photos/"});
    // In a versioned bucket a delete without a version id only adds a delete marker. gone.txt thus
    // vanishes from the normal listings but can still be found by the trash through the object
    // versions.
    deleteObjectUnsigned(peer_, bucket_, "gone.txt");
    indexFiles({"report.txt", "notes.txt"});
    gallery_.albumList = {{"all", "Recent", 2}, {"empty", "Screenshots", 0}};
    // The second asset has no title, so its name has to come from the last segment of its path,
    // clip.mp4.
    gallery_.assetsByAlbum["all"] = {{"asset-1", "Beach.JPG", "/sdcard/DCIM/Beach.JPG"},
                                     {"asset-2", "", "/sdcard/Movies/clip.mp4"}};
    Location search = locationOf(initSearchResultsLocation);
    search.query.set(QStringLiteral("query"), QStringLiteral("report"));
    Location albums;
    initDeviceAlbumsLocation(albums, std::nullopt);
    // The two page texts differ only in has_next: null for sources that report no further pages at
    // all, false for a remote listing that has reached its end.
    const QString noPage = R"({"current_page":null,"last_page":null,"continuation_token":null,"has_next":null})";
    const QString lastRemotePage = R"({"current_page":null,"last_page":null,"continuation_token":null,"has_next":false})";

    const struct {
        const char* name;
        Location location;
        // An absent value behaves like true: the trash lists deleted versions. Only an explicit
        // false makes it list the .aatrash/ folder instead.
        std::optional<bool> supportVersioning;
        bool hideDotEntries;
        QStringList paths;
        QString page;
    } cases[] = {
        {"root", locationOf(initRootLocation), std::nullopt, false,
         {"docs/", "photos/", ".hidden.txt", "a.txt"}, lastRemotePage},
        {"root without dot entries", locationOf(initRootLocation), std::nullopt, true,
         {"docs/", "photos/", "a.txt"}, lastRemotePage},
        {"folder", folderLocation("docs/"), std::nullopt, true, {"docs/b.txt"}, lastRemotePage},
        {"trash, versioning absent", locationOf(initTrashRootLocation), std::nullopt, true, {"gone.txt"}, noPage},
        {"trash, versioning on", locationOf(initTrashRootLocation), true, true, {"gone.txt"}, noPage},
        {"trash, versioning off", locationOf(initTrashRootLocation), false, true, {".aatrash/old.txt"},
         lastRemotePage},
        {"search", search, std::nullopt, true, {"report.txt"},
         R"({"current_page":1,"last_page":1,"continuation_token":null,"has_next":null})"},
        {"albums", albums, std::nullopt, true, {"asset-1", "asset-2"}, noPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageProfile active = profile();
        active.supportVersioning = c.supportVersioning;
        activate(active);
        run(settings_->setHideDotFiles(c.hideDotEntries));
        Location location = c.location;
        // Neighbouring cases open the same location with another setting or profile. Without
        // forceReload the second open would count as already shown and load nothing.
        location.forceReload = true;
        // openAndWait returns at the first notification of its own spy. This outer spy counts them
        // over the whole open, so the size check below shows that a load announces itself once,
        // not once per step.
        QSignalSpy changed(driveState_.get(), &DriveState::changed);

        openAndWait(location);

        EXPECT_EQ(listedPaths(), c.paths);
        EXPECT_EQ(pageText(driveState_->pageInfo()), c.page);
        EXPECT_TRUE(driveState_->pageApplied());
        EXPECT_FALSE(driveState_->loading());
        EXPECT_FALSE(driveState_->lastError()) << driveState_->lastError()->message.toStdString();
        EXPECT_EQ(changed.size(), 1);
        // Loading also fills the shared entry cache: each listed entry must be found there under
        // its id and be equal to the listed one.
        for (const RemoteEntry& entry : driveState_->entries())
            EXPECT_EQ(entryCache_.get(entry.id), entry);
    }
    // Asset entries: named by title or the stored file's name, typed by that name; the album
    // with no assets is not kept.
    EXPECT_EQ(driveState_->entries()[0].type, "image");
    EXPECT_EQ(driveState_->entries()[1].name, "clip.mp4");
    EXPECT_EQ(driveState_->entries()[1].type, "video");
    EXPECT_EQ(driveState_->albums().keys(), QStringList{"all"});
    // The gallery titles this album "Recent", yet the state lists it as "All".
    EXPECT_EQ(driveState_->albums().value("all").name, "All");
}

TEST_F(DriveStateLoad, RecentListsEveryCurrentFileAndSelectedAlbumsListTheirOwn)
{
    // "docs/" is a folder marker object. The recent listing goes through the whole bucket but must
    // leave such markers out.
    putObjectsUnsigned(peer_, bucket_, {"a.txt", "docs/b.txt", "docs/"});
    openAndWait(locationOf(initRecentLocation));
    QStringList recent = listedPaths();
    // Sorted because this test checks which files are listed, not their order.
    recent.sort();
    EXPECT_EQ(recent, (QStringList{"a.txt", "docs/b.txt"}));

    gallery_.albumList = {{"all", "Recent", 1}, {"videos", "My Videos", 1}};
    gallery_.assetsByAlbum["all"] = {{"asset-1", "a.jpg", ""}};
    gallery_.assetsByAlbum["videos"] = {{"asset-2", "b.mp4", ""}};
    // The second album id is unknown to the gallery. Its load must still end, with an empty
    // listing.
    for (const auto& [album, paths] : {std::pair{QStringLiteral("videos"), QStringList{"asset-2"}},
                                       std::pair{QStringLiteral("not stored"), QStringList{}}}) {
        // The selection is set first because the location below is built from selectedAlbum().
        driveState_->setSelectedAlbum(DeviceAlbum{album, album, 1, DeviceAlbumKind::video});
        Location albums;
        initDeviceAlbumsLocation(albums, driveState_->selectedAlbum());
        openAndWait(albums);
        EXPECT_EQ(listedPaths(), paths) << album.toStdString();
        EXPECT_FALSE(driveState_->loading());
    }
    // The gallery row gives just an id, a title and a count, yet the album comes out with the kind
    // video.
    EXPECT_EQ(driveState_->albums().value("videos").kind, DeviceAlbumKind::video);
}

TEST_F(DriveStateLoad, DeniedGalleryAccessKeepsLoadingAndOpensTheSettingsOnce)
{
    gallery_.access = GalleryAccess::denied;
    Location albums;
    initDeviceAlbumsLocation(albums, std::nullopt);
    // The second pass opens the same location again without forceReload, and the settings must
    // still open once more. Only the message depends on showMessages.
    for (const bool showMessages : {false, true}) {
        snacks_.clear();
        const int opened = gallery_.settingsOpened;
        driveState_->openLocation(albums, showMessages);
        // Denied access leaves the load unfinished, so there is no end of load to wait for. The
        // count of opened settings is the sign that the access check has run.
        waitUntil([&] { return gallery_.settingsOpened == opened + 1; });
        EXPECT_TRUE(driveState_->loading());
        EXPECT_FALSE(driveState_->lastError());
        EXPECT_EQ(snackTexts(), showMessages ? QStringList{"Permissions to media files required"} : QStringList{});
    }
}

TEST_F(DriveStateLoad, OpeningTheSameLocationNeedsForceReloadAndSkipLoadLoadsNothing)
{
    putObjectsUnsigned(peer_, bucket_, {"docs/a.txt"});
    openAndWait(folderLocation("docs/"));
    EXPECT_EQ(listedPaths(), QStringList{"docs/a.txt"});
    // The bucket now differs from what is listed, so a second load would be visible as a changed
    // listing.
    putObjectsUnsigned(peer_, bucket_, {"docs/b.txt"});

    QSignalSpy changed(driveState_.get(), &DriveState::changed);
    driveState_->openLocation(folderLocation("docs/"));
    EXPECT_FALSE(driveState_->loading());
    // Gives any load that was merely queued a chance to run before the listing is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(listedPaths(), QStringList{"docs/a.txt"});
    EXPECT_TRUE(changed.isEmpty());

    Location again = folderLocation("docs/");
    again.forceReload = true;
    openAndWait(again);
    EXPECT_EQ(listedPaths(), (QStringList{"docs/a.txt", "docs/b.txt"}));

    // With the second argument true the location is opened without loading: the folder becomes the
    // current one and the old entries go, but no page counts as applied.
    driveState_->openLocation(folderLocation("photos/", true));
    EXPECT_EQ(driveState_->currentFolderId(), "photos/");
    EXPECT_FALSE(driveState_->loading());
    EXPECT_TRUE(driveState_->entries().isEmpty());
    EXPECT_FALSE(driveState_->pageApplied());
}

TEST_F(DriveStateLoad, RemotePagingLoadsTheNextPageNearTheEndOnly)
{
    // 1001 keys are one more than a page of 1000, so the second page holds a single entry. The
    // numbers are padded to four digits so that the bucket's key order equals the order of this
    // list.
    QStringList keys;
    for (int i = 0; i < 1001; ++i)
        keys.append(QStringLiteral("k%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    putObjectsUnsigned(peer_, bucket_, keys);
    openAndWait(locationOf(initRootLocation));
    ASSERT_EQ(driveState_->entries().size(), 1000);
    EXPECT_EQ(driveState_->pageInfo().hasNext, true);

    scrollNearEnd(500); // not less than 500 left
    EXPECT_EQ(driveState_->entries().size(), 1000);
    EXPECT_FALSE(driveState_->loading());

    driveState_->onScrollNearEnd(-20); // overscroll counts as 0 left
    EXPECT_TRUE(driveState_->loading());
    driveState_->onScrollNearEnd(0); // a load is running: nothing more
    waitUntil([&] { return !driveState_->loading(); });
    EXPECT_EQ(listedPaths(), keys);
    EXPECT_EQ(driveState_->pageInfo().hasNext, false);
    // Remote paging follows the server's continuation and never numbers its pages, so currentPage
    // stays empty even after the second page.
    EXPECT_FALSE(driveState_->pageInfo().currentPage);

    scrollNearEnd(0); // the last page: nothing
    EXPECT_EQ(driveState_->entries().size(), 1001);
}

// Under name encryption the bucket lists keys in the order of their encrypted form. The folder
// shows its folders first, then the names in the order the search index's SQL gives them, and a
// later page merges into that order.
TEST_F(DriveStateLoad, AnEncryptedFolderListsInNameOrderAcrossPages)
{
    const StorageProfile encrypted = profile(QStringLiteral("pw"));
    activate(encrypted);
    // "B", "a" and "b" tell a case-sensitive order from a case-insensitive one. The last two tell
    // code point order from UTF-16 order: U+FFFD comes before U+1F600 by code point, but after it
    // in UTF-16, where the emoji starts with the unit 0xD83D. With the 995 names below this makes
    // 1001 files, which together with two folders exceed one page.
    QStringList names{"B", "a", "b", QStringLiteral("\u00E4"), QStringLiteral("\uFFFD"), QStringLiteral("\U0001F600")};
    for (int i = 0; i < 995; ++i)
        names.append(QStringLiteral("file-%1").arg(i, 4, 10, QLatin1Char('0')));
    QStringList keys;
    for (const QString& path : names + QStringList{"zeta/x", "alpha/x"})
        keys.append(encryptRemotePath(path, encrypted));
    putObjectsUnsigned(peer_, bucket_, keys);
    // Runs after activate(encrypted), so the rows land in the same database that the select below
    // opens. The expected order is then SQLite's own and not one computed by the test.
    indexFiles(names);
    SqliteStatement select =
        searchIndex_->openDatabase(encrypted).prepare(QStringLiteral("select name from entries order by name asc"));
    // The index holds only file names, so the two folders are put in front by hand.
    QStringList byName{"alpha/", "zeta/"};
    while (select.step())
        byName.append(*select.text(0));

    openAndWait(locationOf(initRootLocation));
    ASSERT_EQ(driveState_->pageInfo().hasNext, true);
    const QStringList firstPage = listedPaths();
    QStringList firstInOrder = byName;
    // Which names reach the first page depends on the order of their encrypted keys and cannot be
    // foreseen here. The expectation is therefore the full order reduced to the names that did
    // arrive, which checks their order and not their choice.
    firstInOrder.removeIf([&](const QString& path) { return !firstPage.contains(path); });
    EXPECT_EQ(firstPage, firstInOrder);

    scrollNearEnd(0);
    EXPECT_EQ(driveState_->pageInfo().hasNext, false);
    // Entries of the second page belong between those of the first. Appending them at the end
    // would fail here.
    EXPECT_EQ(listedPaths(), byName);
}

TEST_F(DriveStateLoad, DatabasePagingLoadsPageAfterPageUpToTheLast)
{
    QStringList names;
    // 2500 rows at 1000 a page give pages of 1000, 1000 and 500, hence lastPage 3 below.
    for (int i = 0; i < 2500; ++i)
        names.append(QStringLiteral("n%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    indexFiles(names);
    Location search = locationOf(initSearchResultsLocation);
    search.query.set(QStringLiteral("query"), QStringLiteral("n"));
    openAndWait(search);
    EXPECT_EQ(driveState_->entries().size(), 1000);
    EXPECT_EQ(driveState_->pageInfo().lastPage, 3);

    scrollNearEnd(800);
    EXPECT_EQ(driveState_->entries().size(), 1000);
    // The first two scrolls add pages two and three. The third finds currentPage equal to lastPage
    // and loads nothing, so the count stays at 2500.
    for (const int expected : {2000, 2500, 2500}) {
        scrollNearEnd(499);
        EXPECT_EQ(driveState_->entries().size(), expected);
    }
    EXPECT_EQ(listedPaths(), names);
    EXPECT_EQ(driveState_->pageInfo().currentPage, 3);
    // hasNext has no value here rather than being false: database paging finds its end by
    // comparing page numbers.
    EXPECT_FALSE(driveState_->pageInfo().hasNext);
}

TEST_F(DriveStateLoad, ThePageAppliedFlagFollowsTheListing)
{
    putObjectsUnsigned(peer_, bucket_, {"a.txt"});
    EXPECT_FALSE(driveState_->pageApplied());
    openAndWait(locationOf(initRootLocation));
    EXPECT_TRUE(driveState_->pageApplied());

    driveState_->resetListing();
    EXPECT_FALSE(driveState_->pageApplied());
    // An empty list counts as an applied page too. That is how an empty folder differs from one
    // whose listing has not arrived yet.
    driveState_->applyEntries({});
    EXPECT_TRUE(driveState_->pageApplied());

    QSignalSpy scrolled(driveState_.get(), &DriveState::scrollToTopRequested);
    QSignalSpy changed(driveState_.get(), &DriveState::changed);
    // reload does its first part before it returns: the flag drops, scrolling to the top is
    // requested and the cleared selection is announced. The checks before run() look at this
    // moment, with the listing still to come.
    auto reload = driveState_->reload();
    EXPECT_FALSE(driveState_->pageApplied());
    EXPECT_EQ(scrolled.size(), 1);
    EXPECT_EQ(changed.size(), 1); // the selection cleared
    run(std::move(reload));
    EXPECT_TRUE(driveState_->pageApplied());
    EXPECT_EQ(listedPaths(), QStringList{"a.txt"});
}

TEST_F(DriveStateLoad, ConnectionAndStorageFailuresBecomeTheListingsError)
{
    LogCapture log;
    // A server that hangs up on every connection before a TLS handshake can end.
    QTcpServer hangUp;
    ASSERT_TRUE(hangUp.listen(QHostAddress::LocalHost));
    QObject::connect(&hangUp, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = hangUp.nextPendingConnection()) {
            // Waits until the client has sent something, then reads it before closing. Closing a
            // TCP socket with unread data can reset the connection, which would be a different
            // failure from an orderly close.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const struct {
        const char* name;
        QString host;
        quint16 port;
        bool tls;
        QString bucket;
        QString message; // the start of lastError's message
        // True when the host name cannot be resolved or the connection ends during the TLS
        // handshake. A refused port, a plain connection that closes and an error reply from the
        // storage do not count as missing internet.
        bool noInternet;
    } cases[] = {
        {"unknown host", "tessary-test.invalid", 80, false, bucket_, "Error: ", true},
        {"closed during the TLS handshake", "127.0.0.1", hangUp.serverPort(), true, bucket_, "Error: ", true},
        {"closed without TLS", "127.0.0.1", hangUp.serverPort(), false, bucket_, "Error: ", false},
        {"refused port", "127.0.0.1", 9, false, bucket_, "Error: Connection refused", false},
        {"missing bucket", peer_.host, proxy_->port(), false, "tessary-missing-bucket", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageProfile broken = profile();
        broken.host = c.host;
        broken.port = c.port;
        broken.useSSL = c.tls;
        // The endpoint repeats scheme, host and port, so it is changed along with the separate
        // fields to keep the profile consistent.
        broken.endpoint = QStringLiteral("%1://%2:%3").arg(c.tls ? "https" : "http", c.host).arg(c.port);
        broken.bucketName = c.bucket;
        activate(broken);
        Location root = locationOf(initRootLocation);
        // Each case opens the same root, so only a forced reload makes it try the new connection.
        root.forceReload = true;
        openAndWait(root);
        ASSERT_TRUE(driveState_->lastError());
        const QString message = driveState_->lastError()->message;
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // The message is meant for display, so neither the exception's type name nor a generic
        // "Exception: " prefix may show in it.
        EXPECT_FALSE(message.contains(QLatin1String("SorviError"))) << message.toStdString();
        EXPECT_FALSE(message.startsWith(QLatin1String("Exception: "))) << message.toStdString();
        EXPECT_EQ(driveState_->lastError()->noInternet, c.noInternet);
        EXPECT_FALSE(driveState_->loading());
        // These failures are logged as warnings, unlike a failed share manifest, which is logged
        // as severe.
        EXPECT_TRUE(log.lines().last().startsWith(QLatin1String("WARNING "))) << log.lines().last().toStdString();

        // While the error shows, scrolling loads nothing.
        driveState_->onScrollNearEnd(0);
        EXPECT_FALSE(driveState_->loading());
    }
    // lastError still belongs to the last case, the missing bucket. Its table row expects no
    // particular start, because servers word this differently: some give the error code, others a
    // sentence.
    EXPECT_TRUE(driveState_->lastError()->message.contains(QLatin1String("NoSuchBucket"))
                || driveState_->lastError()->message.contains(QLatin1String("does not exist")))
        << driveState_->lastError()->message.toStdString();
}

TEST_F(DriveStateLoad, ALoadThatANewerOneReplacedAppliesNothing)
{
    // A stand-in storage: the version listing held back, the folder listing at once.
    LoopbackServer storage([](const LoopbackServer::Request& request) {
        // The trash asks for object versions, which shows in the request target. Any other request
        // gets the plain folder listing.
        if (request.target.contains("versions")) {
            LoopbackServer::Response held = LoopbackServer::xml(200, R"(<?xml version="1.0" encoding="UTF-8"?>
<ListVersionsResult><Name>bucket</Name><IsTruncated>false</IsTruncated>
<DeleteMarker><Key>gone.txt</Key><VersionId>m1</VersionId><IsLatest>true</IsLatest><LastModified>2024-01-03T00:00:00.000Z</LastModified></DeleteMarker>
<Version><Key>gone.txt</Key><VersionId>v1</VersionId><IsLatest>false</IsLatest><LastModified>2024-01-01T00:00:00.000Z</LastModified><ETag>"e"</ETag><Size>3</Size><StorageClass>STANDARD</StorageClass></Version>
</ListVersionsResult>)");
            // The delay keeps the trash reply back while the root folder opens and lists.
            held.delayMs = 300;
            return held;
        }
        return LoopbackServer::xml(200, R"(<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult><Name>bucket</Name><IsTruncated>false</IsTruncated>
<Contents><Key>here.txt</Key><LastModified>2024-01-01T00:00:00.000Z</LastModified><ETag>"e"</ETag><Size>3</Size></Contents>
</ListBucketResult>)");
    });
    activate(upload::uploadProfile(peer_, storage.port(), QStringLiteral("bucket"), std::nullopt));
    Location trash = locationOf(initTrashRootLocation);
    // skipLoad keeps openLocation from starting a load of its own. The explicit loadFolder below
    // returns a task the test can hold and finish later.
    trash.skipLoad = true;
    driveState_->openLocation(trash);
    auto trashLoad = driveState_->loadFolder();

    openAndWait(locationOf(initRootLocation));
    EXPECT_EQ(listedPaths(), QStringList{"here.txt"});
    // Created after the root has loaded, so it counts only notifications caused by the late trash
    // listing.
    QSignalSpy changed(driveState_.get(), &DriveState::changed);
    run(std::move(trashLoad)); // its listing arrives now

    EXPECT_EQ(listedPaths(), QStringList{"here.txt"});
    EXPECT_EQ(driveState_->location()->kind, LocationKind::RootLocation);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(driveState_->loading());
}

TEST_F(DriveStateLoad, UploadedEntriesShowInTheFolderTheyReach)
{
    const StorageProfile encrypted = profile(QStringLiteral("uploads"));
    // Folder ids are encrypted keys with a plain slash at the end, the form in which the bucket
    // lists them.
    const QString photosKey = encryptRemotePath(QStringLiteral("photos"), encrypted) + u'/';
    // A deeper upload shows as the direct child folder of the open one that contains it. With the
    // root open, photos/2024/a.jpg appears as photos/; with photos/ open, photos/2024/06/a.jpg
    // appears as photos/2024/. Recent shows only the upload at the root. photos2/a.jpg must not
    // match photos/, so comparing the names without the slash would not do.
    const struct {
        const char* name;
        Location location;
        RemoteEntry entry;
        QStringList ids; // listed after the upload arrived twice
    } cases[] = {
        {"file at the root, root open", locationOf(initRootLocation), uploaded("new.txt", ""), {"new.txt"}},
        {"file at the root, recent open", locationOf(initRecentLocation), uploaded("new.txt", ""), {"new.txt"}},
        {"two levels deep, root open", locationOf(initRootLocation), uploaded("photos/2024/a.jpg", "photos/2024/"),
         {photosKey}},
        {"two levels deep, recent open", locationOf(initRecentLocation), uploaded("photos/2024/a.jpg", "photos/2024/"),
         {}},
        {"two levels below the open folder", folderLocation(photosKey), uploaded("photos/2024/06/a.jpg", "x/"),
         {encryptRemotePath(QStringLiteral("photos/2024"), encrypted) + u'/'}},
        {"in photos2/ while photos/ is open", folderLocation(photosKey), uploaded("photos2/a.jpg", "p2/"), {}},
        {"into the trash", locationOf(initTrashRootLocation), uploaded("new.txt", ""), {}},
    };
    activate(encrypted);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Location location = c.location;
        // The folder's id is an encrypted key while uploads carry plain paths, so the open folder
        // needs its plain path for the two to be compared.
        if (location.folderEntry)
            location.folderEntry->filePath = QStringLiteral("photos/");
        // Nothing is loaded, so the listing starts empty and holds only what the two signals add.
        location.skipLoad = true;
        location.forceReload = true;
        driveState_->openLocation(location);
        QSignalSpy changed(driveState_.get(), &DriveState::changed);
        // Emitted twice with the same entry: the second must replace the first, or the id would be
        // listed twice.
        Q_EMIT manager_->uploadedEntry(c.entry);
        Q_EMIT manager_->uploadedEntry(c.entry);
        QStringList ids;
        for (const RemoteEntry& entry : driveState_->entries())
            ids.append(entry.id);
        EXPECT_EQ(ids, c.ids);
        // An upload that does not belong in the open location must not cause a notification
        // either.
        EXPECT_EQ(changed.isEmpty(), c.ids.isEmpty());
        for (const QString& id : c.ids)
            EXPECT_TRUE(entryCache_.get(id));
    }
}

TEST_F(DriveStateLoad, InsertedEntriesGoAfterTheListedFoldersAndReplaceTheirIds)
{
    // No step below runs the event loop, so a reply for the root cannot arrive between them and
    // change the listing.
    driveState_->openLocation(locationOf(initRootLocation));
    driveState_->resetListing();
    driveState_->applyEntries({folderEntry("a/"), uploaded("x.txt", ""), uploaded("y.txt", "")});
    RemoteEntry changedY = uploaded("y.txt", "");
    changedY.fileSize = 9;
    // Known ids are replaced where they stand: a/ stays first, and y.txt stays last with its new
    // size. New folders go behind the listed folders, giving a/, b/. Each new file goes directly
    // behind the folders, so n2.txt, inserted after n1.txt, ends up before it.
    driveState_->insertEntries({folderEntry("a/"), uploaded("n1.txt", ""), uploaded("n2.txt", ""), changedY,
                                folderEntry("b/")});
    EXPECT_EQ(listedPaths(), (QStringList{"a/", "b/", "n2.txt", "n1.txt", "x.txt", "y.txt"}));
    EXPECT_EQ(driveState_->entries().last().fileSize, 9);
    EXPECT_EQ(entryCache_.get("y.txt")->fileSize, 9);

    QSignalSpy changed(driveState_.get(), &DriveState::changed);
    // Removal is silent by default, so the caller has to announce it, but the removed paths are
    // still passed on for syncing. With true as second argument, as below, the state notifies by
    // itself.
    driveState_->removeEntriesFromListing({"x.txt", "b/"});
    EXPECT_EQ(listedPaths(), (QStringList{"a/", "n2.txt", "n1.txt", "y.txt"}));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(syncedPaths_, (QStringList{"x.txt", "b/"}));
    driveState_->removeEntriesFromListing({"y.txt"}, true);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(DriveStateLoad, SetQueryParamReloadsOnlyOnAChange)
{
    indexFiles({"report.txt", "notes.txt"});
    Location search = locationOf(initSearchResultsLocation);
    search.query.set(QStringLiteral("query"), QStringLiteral("report"));
    openAndWait(search);
    EXPECT_EQ(listedPaths(), QStringList{"report.txt"});

    QSignalSpy changed(driveState_.get(), &DriveState::changed);
    driveState_->setQueryParam(QStringLiteral("query"), QStringLiteral("report"));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(driveState_->loading());

    driveState_->setQueryParam(QStringLiteral("query"), QStringLiteral("notes"));
    // This relies on setQueryParam having started the load before it returns; otherwise the wait
    // would end at once with the old listing.
    waitUntil([&] { return !driveState_->loading(); });
    EXPECT_EQ(listedPaths(), QStringList{"notes.txt"});
}

namespace {

// A share manifest as the share page receives it, from a loopback stand-in.
struct ManifestCase {
    const char* name;
    QList<LoopbackServer::Response> replies; // in order; the last one repeats
    QStringList names;                       // listed
    QString error;                           // the start of lastError's message
};

// The default content type names no charset, so the reader has to assume UTF-8 itself.
LoopbackServer::Response manifestReply(const QByteArray& body, const QByteArray& contentType = "application/json")
{
    LoopbackServer::Response reply = LoopbackServer::plain(200, "OK", body);
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

const LoopbackServer::Response unavailable = LoopbackServer::plain(503, "Service Unavailable", "busy");

} // namespace

TEST_F(DriveStateLoad, ReceivedShareManifestsListTheirFilesWithTheSharesProfile)
{
    // A share page with no profile of the user's own.
    activate(std::nullopt);
    Router router;
    ActiveRouter::instance().set(&router);
    LogCapture log;
    const QString unicode = QStringLiteral("Gr\u00FC\u00DFe/\u00DCn\u00EFc\u00F8d\u00E9.txt");
    const QByteArray files = R"({"files":[{"id":"docs/","type":"folder"},{"id":"docs/a.txt","type":"file","file_size":3,"fullUrl":"https://files.example/a"}]})";
    const QByteArray unicodeJson = QStringLiteral(R"({"files":[{"id":"%1","type":"file"}]})").arg(unicode).toUtf8();
    // The first two cases bound the retries from both sides. A manifest that comes with the fourth
    // reply is still listed, while a fourth 503 is final: one request and three retries. A folder
    // id such as "docs/" is listed under the name "docs", without the slash.
    const ManifestCase cases[] = {
        {"three 503s, then the manifest", {unavailable, unavailable, unavailable, manifestReply(files)},
         {"docs", "a.txt"}, {}},
        {"a fourth 503", {unavailable}, {}, "The share manifest could not be fetched: HTTP status 503"},
        {"UTF-8 without a charset", {manifestReply(unicodeJson)}, {QStringLiteral("\u00DCn\u00EFc\u00F8d\u00E9.txt")}, {}},
        {"a declared charset", {manifestReply(QString::fromUtf8(unicodeJson).toLatin1(),
                                              "application/json; charset=ISO-8859-1")},
         {QStringLiteral("\u00DCn\u00EFc\u00F8d\u00E9.txt")}, {}},
        {"a file: address of a file", {manifestReply(R"({"files":[{"id":"a.txt","type":"file","fullUrl":"file:///etc/passwd"}]})")},
         {}, "A shared file's address is not an http or https address: a.txt"},
        {"not JSON", {manifestReply("<html>")}, {}, "[json.exception.parse_error"},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server, whose handler holds a reference to it, so the counter
        // outlives the server.
        int served = 0;
        LoopbackServer server([&](const LoopbackServer::Request&) {
            // The index stops at the last reply. With four replies, requests one to four get 0, 1,
            // 2 and 3, and a fifth would get 3 again; with a single reply each request gets 0.
            return c.replies[std::min<qsizetype>(served++, c.replies.size() - 1)];
        });
        const QString address = server.baseUrl() + QStringLiteral("/share/manifest.json");
        // The share page's route carries the manifest address as base64url after /s/, and the
        // location opened next names the same address.
        run(router.navigate(Router::Operation::Go, "/s/" + bytesToBase64Url(address.toUtf8())));
        openAndWait(sharedFilesLocation(address));

        QStringList names;
        for (const RemoteEntry& entry : driveState_->entries())
            names.append(*entry.name);
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(driveState_->loading());
        EXPECT_EQ(driveState_->lastError() ? driveState_->lastError()->message.left(c.error.size()) : QString(), c.error);
        // The logged text is exactly the error the listing shows, so the two cannot drift apart.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(log.lines().last(), "SEVERE DriveState: " + driveState_->lastError()->message);
        }
    }
    EXPECT_EQ(driveState_->entries().isEmpty(), true);
    // The router is a local of this test, so the global pointer must be cleared before it is
    // destroyed.
    ActiveRouter::instance().set(nullptr);
}

TEST_F(DriveStateLoad, AManifestAddressThatIsNotWebIsNeverRead)
{
    Router router;
    ActiveRouter::instance().set(&router);
    // A local file, a resource built into the app and inline data: each is readable without the
    // web, and the data: address even holds a valid manifest, so only the check of the scheme can
    // turn them down.
    for (const QString& address : {QStringLiteral("file:///etc/hosts"), QStringLiteral("qrc:/qml/core/Main.qml"),
                                   QStringLiteral("data:application/json,{\"files\":[]}")}) {
        SCOPED_TRACE(address.toStdString());
        openAndWait(sharedFilesLocation(address));
        ASSERT_TRUE(driveState_->lastError());
        EXPECT_TRUE(driveState_->lastError()->message.startsWith(
            QLatin1String("The share manifest address is not an http or https address")));
        // A refused manifest leaves the listing without an applied page, so it cannot be taken for
        // a share with no files.
        EXPECT_FALSE(driveState_->pageApplied());
    }
    // A caller that waits for the load receives the failure too.
    EXPECT_THROW(run(driveState_->loadFolder()), ShareManifestError);
    ActiveRouter::instance().set(nullptr);
}
