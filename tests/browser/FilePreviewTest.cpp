/*
 * Takes a listed file from the tap to its preview and checks the result from outside: the router's
 * page and depth, the toasts shown and the requests that reach a loopback server. The fixture
 * tests keep one router, browser state and server for a whole table of cases, so each row
 * navigates to its start, opens its location again and counts requests from a number taken just
 * before it acts. The last two tests need no state and ask the dispatch directly which view and
 * which QML file belong to a type on a platform.
 */
#include "browser/listing/DriveState.h"
#include "browser/screens/FilePreviewScreenState.h"
#include "browser/screens/OpenEntry.h"
#include "browser/preview/PreviewDispatch.h"
#include "browser/preview/PreviewState.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "crypto/KeyMaterial.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/DriveMountFixture.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <array>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

using Kind = LocationKind;

// The type is given apart from the key, so a case can pair any name with any type. A test that
// needs content behind the entry uses served(), which adds the URL.
RemoteEntry file(const QString& key, const QString& type) { return test::BrowserStateFixture::file(key, type, 10); }

RemoteEntry folder(const QString& key)
{
    RemoteEntry entry = file(key, QStringLiteral("folder"));
    // A folder's size has to be absent, which is not the same as zero.
    entry.fileSize.reset();
    return entry;
}

// Builds a fresh location for one kind. A kind without a case of its own becomes the root, so a
// table row that uses a new kind needs a case here first, or it would quietly test the root.
Location locationOf(Kind kind)
{
    Location location;
    switch (kind) {
    case Kind::TrashRootLocation: initTrashRootLocation(location); break;
    case Kind::TrashFolderLocation: initTrashFolderLocation(location, folder(QStringLiteral("old/"))); break;
    case Kind::SharedFilesLocation: initSharedFilesLocation(location, QStringLiteral("https://share.example/m.json")); break;
    case Kind::DeviceAlbumsLocation: initDeviceAlbumsLocation(location, std::nullopt); break;
    default: initRootLocation(location); break;
    }
    return location;
}

// Spins the event loop long enough for a toast, which comes 100 ms after it was asked for.
void settle()
{
    // The wait depends on time alone and so runs its full length whatever happens. That is what
    // lets a test claim that no toast, page or request came: a toast due after 100 ms has 150 ms
    // to spare.
    QElapsedTimer waited;
    waited.start();
    test::waitUntil([&] { return waited.elapsed() > 250; });
}

// The real router and browser state over in-memory stores, a loopback stand-in whose replies
// are no rclone file (so a probe that reads a header goes on to the plain preview), and what the
// user was shown.
class FilePreviewTest : public ::testing::Test, protected test::BrowserStateFixture {
protected:
    // Each test starts from a single page at "/", so a depth of 1 later means that nothing was
    // pushed.
    void SetUp() override { test::run(router.navigate(Router::Operation::Go, QStringLiteral("/"))); }
    // The platform override is static and would reach into the next test. Undoing it here also
    // covers a test that a failed ASSERT ends early.
    void TearDown() override { Platform::resetOverride(); }

    // This only ever adds encryption. For a plain profile it relies on setVersioning() leaving one
    // without keys, which the paging table needs where a plain row follows an encrypted one.
    void useProfile(std::optional<bool> versioning, bool encrypted)
    {
        setVersioning(versioning);
        if (!encrypted)
            return;
        // The change is made on a copy and handed back through setActiveProfile(). The result of
        // activeProfile() is dereferenced unchecked, so a profile must be active by now.
        StorageProfile profile = *env.session.activeProfile();
        profile.encryptionKey = SecretBytes(QByteArray("cGFzc3dvcmQ="));
        profile.rcloneDerivedKey = deriveRcloneKey(SecretBytes(QByteArray("password")));
        env.session.setActiveProfile(profile);
    }

    // An entry whose content the stand-in serves.
    RemoteEntry served(const QString& key, const QString& type)
    {
        RemoteEntry entry = file(key, type);
        // The URL leads to the loopback server, so a read of the object's header shows up in
        // standIn.requests(). The query has the shape of a presigned S3 link.
        entry.fullUrl = standIn.baseUrl() + QStringLiteral("/") + key + QStringLiteral("?X-Amz-Signature=abc");
        return entry;
    }

    // Gives an empty string on any route but the preview's, so a comparison with QString() proves
    // that no preview is open. The id comes from the topmost page's arguments, the one the user
    // sees.
    QString previewedId() const
    {
        return router.routeName() == QLatin1String("filePreview")
                   ? router.pages().last().arguments.value(QStringLiteral("id")).toString()
                   : QString();
    }

    Router router;
    // The reply is the same 200 with the full body for every path and range, so a test learns what
    // was asked for from the recorded requests, not from the answer.
    test::LoopbackServer standIn{[](const test::LoopbackServer::Request&) {
        return test::LoopbackServer::plain(200, "OK", "plain video bytes, not in rclone's format");
    }};
};

// A tap on a file: where it leads (the preview page of its id, or nowhere), what the user is
// told, and whether an encrypted-video check read the object's header first.
TEST_F(FilePreviewTest, openEntryOfAFileByLocationProfileAndPlatform)
{
    const QString toTrash = QStringLiteral("File preview in Trash not yet available.");
    // The two messages differ only in "Open", which is not offered in the web case.
    const QString useOpen = QStringLiteral("File preview not available. Use \"Open\", \"Download\" or \"Preview as text\" instead.");
    const QString useDownload = QStringLiteral("File preview not available. Use \"Download\" or \"Preview as text\" instead.");
    // Versioning has three states, since unset and false give different results in the trash. An
    // empty message means that no toast at all may appear.
    struct Case {
        const char* name;
        PlatformKind platform;
        Kind location;
        std::optional<bool> versioning;
        bool encrypted;
        QString type;
        bool opens;
        QString message;
        bool probed;
    };
    // Neighbouring rows differ in as little as possible, to pin one rule each. In the trash the
    // type does not matter: an image is refused while versioning is on or unset, and only an
    // explicit false lets it open. A pdf is refused on Linux but opens on Windows. With an
    // encrypted profile only the video has its header read, while audio and images open at once.
    const Case cases[] = {
        {"trash, versioned", PlatformKind::Linux, Kind::TrashRootLocation, true, false, "image", false, toTrash, false},
        {"trash folder, versioning unset", PlatformKind::Linux, Kind::TrashFolderLocation, std::nullopt, false, "image", false, toTrash, false},
        {"trash without versioning opens", PlatformKind::Linux, Kind::TrashRootLocation, false, false, "image", true, {}, false},
        {"pdf on Linux", PlatformKind::Linux, Kind::RootLocation, true, false, "pdf", false, useOpen, false},
        {"pdf posing as Windows", PlatformKind::Windows, Kind::RootLocation, true, false, "pdf", true, {}, false},
        {"word", PlatformKind::Linux, Kind::RootLocation, true, false, "word", false, useOpen, false},
        {"word on the web", PlatformKind::Web, Kind::RootLocation, true, false, "word", false, useDownload, false},
        {"text", PlatformKind::Linux, Kind::RootLocation, true, false, "text", true, {}, false},
        {"image", PlatformKind::Linux, Kind::RootLocation, true, false, "image", true, {}, false},
        {"video", PlatformKind::Linux, Kind::RootLocation, true, false, "video", true, {}, false},
        {"audio", PlatformKind::Linux, Kind::RootLocation, true, false, "audio", true, {}, false},
        {"encrypted profile, video", PlatformKind::Linux, Kind::RootLocation, true, true, "video", true, {}, true},
        {"encrypted profile, audio", PlatformKind::Linux, Kind::RootLocation, true, true, "audio", true, {}, false},
        {"encrypted profile, image", PlatformKind::Linux, Kind::RootLocation, true, true, "image", true, {}, false},
        // The user's own profile is encrypted; the share's (no key in the link) is not.
        {"received share's video", PlatformKind::Linux, Kind::SharedFilesLocation, true, true, "video", true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::overrideForTesting(c.platform);
        useProfile(c.versioning, c.encrypted);
        // The share's route carries its manifest URL as base64url. It has to be the same URL as in
        // locationOf(), so that the route and the opened location speak of the same share.
        const QString start = c.location == Kind::SharedFilesLocation
                                  ? QStringLiteral("/s/") + bytesToBase64Url("https://share.example/m.json")
                                  : QStringLiteral("/");
        // Go drops the preview page that the row before may have opened and leaves one page, so a
        // depth of 2 below stands for exactly one push.
        test::run(router.navigate(Router::Operation::Go, start));
        openLocation(locationOf(c.location));
        // Taken after the location is opened, so that only requests caused by the tap are counted.
        const qsizetype requestsBefore = standIn.requests().size();
        // A new recorder for each row keeps the toasts of earlier rows out of the comparison.
        test::FeedbackRecorder feedback;

        const RemoteEntry entry = served(QStringLiteral("media/clip.") + c.type, c.type);
        test::run(openEntry(EntryActionContext{parts, router, locationOf(c.location)}, entry));
        // Needed for the rows that expect something too: it gives a second, unwanted toast or
        // request the time to turn up.
        settle();

        EXPECT_EQ(previewedId(), c.opens ? entry.id : QString());
        EXPECT_EQ(router.depth(), c.opens ? 2 : 1);
        QStringList shown;
        for (const auto& toast : feedback.toasts())
            shown.append(toast.text);
        EXPECT_EQ(shown, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        const QList<test::LoopbackServer::Request> requests = standIn.requests().mid(requestsBefore);
        // This has to be an ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(requests.size(), c.probed ? 1 : 0);
        if (c.probed) {
            // Byte ranges include both ends, so 0-31 is 32 bytes: the rclone file header, 8 bytes
            // of magic and a 24-byte nonce.
            EXPECT_EQ(requests.first().headers.value("range"), "bytes=0-31");
        }
    }

    // While entries are selected a tap only toggles the file: no page, no check of its header.
    Platform::resetOverride();
    // An encrypted profile and a video are the combination that is checked in the table above, so
    // the missing request here can only come from the selection.
    useProfile(true, true);
    test::run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
    openLocation(locationOf(Kind::RootLocation));
    const RemoteEntry clip = served(QStringLiteral("media/selected.mp4"), QStringLiteral("video"));
    // One selected id is enough to turn taps into toggles, even though no such entry was put into
    // the listing.
    driveState.setEntrySelected(QStringLiteral("other.png"), true);
    const qsizetype requestsBefore = standIn.requests().size();
    test::run(openEntry(EntryActionContext{parts, router, locationOf(Kind::RootLocation)}, clip));
    // The tapped entry joins behind the one already selected, so the order is part of the check.
    EXPECT_EQ(driveState.selection().ids(), (QStringList{QStringLiteral("other.png"), clip.id}));
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(standIn.requests().size(), requestsBefore);
}

// Paging from the preview of one entry of the listing: it replaces the page with the entry before
// or after, folders included, nothing past either end or from the text view; an entry no longer
// listed stands before the first; an encrypted profile's video is checked before its page opens.
TEST_F(FilePreviewTest, pagingThroughTheListing)
{
    const RemoteEntry note = file(QStringLiteral("a.txt"), QStringLiteral("text"));
    const RemoteEntry photo = file(QStringLiteral("b.png"), QStringLiteral("image"));
    const RemoteEntry sub = folder(QStringLiteral("sub/"));
    const RemoteEntry report = file(QStringLiteral("c.pdf"), QStringLiteral("pdf"));
    const RemoteEntry clip = served(QStringLiteral("d.mp4"), QStringLiteral("video"));
    // Kept out of applyEntries() below: it has a page of its own but no place in the listing.
    const RemoteEntry gone = file(QStringLiteral("gone.png"), QStringLiteral("image"));
    enum Step { previous, next, drag };
    struct Case {
        const char* name;
        bool encrypted;
        RemoteEntry from;
        Step step;
        double velocity;
        QString expected; // the id shown afterwards
        bool probed;
    };
    // Positions follow applyEntries() below, not the names: photo 0, note 1, sub 2, report 3, clip
    // 4. So "previous" from report goes from 3 to 2, the folder, and "next" from clip would need a
    // 5 and stays. The absent entry counts as -1: "next" gives 0, the photo, and "previous" gives
    // nothing. A drag of -800 takes report from 3 to 2, one of 800 takes sub from 2 to 3.
    const Case cases[] = {
        {"next onto the text view", false, photo, next, 0, note.id, false},
        {"first + previous", false, photo, previous, 0, photo.id, false},
        {"the text view does not page", false, note, next, 0, note.id, false},
        {"previous", false, report, previous, 0, sub.id, false},
        {"onto a folder and past it", false, sub, next, 0, report.id, false},
        {"last + next", false, clip, next, 0, clip.id, false},
        {"absent id + next goes to the first", false, gone, next, 0, photo.id, false},
        {"absent id + previous stays", false, gone, previous, 0, gone.id, false},
        {"leftward drag goes back", false, report, drag, -800, sub.id, false},
        {"rightward drag goes on", false, sub, drag, 800, report.id, false},
        {"a drag without velocity stays", false, sub, drag, 0, sub.id, false},
        {"onto an encrypted video: checked first", true, report, next, 0, clip.id, true},
        {"onto a plain profile's video: not checked", false, report, next, 0, clip.id, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(true, c.encrypted);
        Location root;
        initRootLocation(root);
        // Every row opens the same root, so a reload is asked for in place of what the last row
        // left.
        root.forceReload = true;
        openLocation(root);
        driveState.applyEntries({photo, note, sub, report, clip});
        // The preview state must hold the entry before the screen opens. The absent entry is in no
        // listing, and without this the screen would go to "/" instead of paging.
        preview.setEntry(c.from);
        // Go puts the home page under the preview, so the depth is 2 before any paging. A push
        // would make it 3.
        test::run(router.navigate(Router::Operation::Go, filePreviewLocation(c.from.id)));
        const qsizetype requestsBefore = standIn.requests().size();

        FilePreviewScreenState state{parts};
        state.open(c.from.id, false);
        ASSERT_TRUE(state.found());
        int leaving = 0;
        // Counts the signal instead of noting it, so that leaving twice for one step would fail as
        // well.
        QObject::connect(&state, &FilePreviewScreenState::leaving, [&] { ++leaving; });
        switch (c.step) {
        case previous: state.previous(); break;
        case next: state.next(); break;
        case drag: state.dragEnded(c.velocity); break;
        }
        // The page changes only after asynchronous work, such as the header check. A row that
        // stays has no event to wait for and relies on settle() alone.
        if (c.expected != c.from.id)
            test::waitUntil([&] { return previewedId() == c.expected; });
        settle();

        EXPECT_EQ(previewedId(), c.expected);
        EXPECT_EQ(router.depth(), 2) << "replaced, not pushed";
        EXPECT_EQ(leaving, c.expected != c.from.id ? 1 : 0);
        EXPECT_EQ(standIn.requests().size() - requestsBefore, c.probed ? 1 : 0);
    }
}

// The screen takes the preview state's entry when it has the route's id, else the listing's,
// which the preview state then holds; an id found nowhere goes to "/".
TEST_F(FilePreviewTest, screenFindsItsEntryOrGoesHome)
{
    useProfile(true, false);
    Location root;
    initRootLocation(root);
    openLocation(root);
    const RemoteEntry photo = file(QStringLiteral("b.png"), QStringLiteral("image"));
    // The preview state is given nothing here, so the entry can only come from the listing.
    driveState.applyEntries({photo});
    // A push on top of "/" makes two pages, so the depth of 1 at the end shows that the preview
    // page is gone.
    test::run(router.navigate(Router::Operation::Push, filePreviewLocation(photo.id)));

    FilePreviewScreenState state{parts};
    state.open(photo.id, false);
    EXPECT_TRUE(state.found());
    EXPECT_EQ(preview.entry(), photo);
    EXPECT_EQ(state.viewName(), QStringLiteral("ImagePreview"));
    // The same screen object is opened again with the text view forced, which wins over the image
    // type.
    state.open(photo.id, true);
    EXPECT_EQ(state.viewName(), QStringLiteral("TextPreview"));
    EXPECT_TRUE(state.textView());

    // A failed open must also clear what the earlier successful one left in the same object.
    state.open(QStringLiteral("nowhere.png"), false);
    EXPECT_FALSE(state.found());
    test::waitUntil([&] { return router.location() == QLatin1String("/"); });
    EXPECT_EQ(router.depth(), 1);
}

// Every view the dispatch names is a QML file of the module, or the unavailable view stands in
// for it; the unavailable view itself is always there.
TEST(PreviewDispatch, everyViewHasQmlToShow)
{
    // Pinned on its own first, because the loop below accepts this view in place of any other.
    EXPECT_EQ(previewViewSource(PreviewView::previewUnavailableView),
              QUrl(QStringLiteral("qrc:/qml/browser/preview/PreviewUnavailableView.qml")));
    for (const PreviewView view : {PreviewView::textPreview, PreviewView::mobilePlayerPreview,
                                   PreviewView::desktopPlayerPreview, PreviewView::webPlayerPreview,
                                   PreviewView::imagePreview, PreviewView::pdfPreview}) {
        const QUrl source = previewViewSource(view);
        // QFile wants a resource path with a leading colon, where the URL has the scheme "qrc".
        // The path "/qml/browser/preview/PreviewUnavailableView.qml" thus becomes
        // ":/qml/browser/preview/PreviewUnavailableView.qml".
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + source.path())) << source.toString().toStdString();
        const QString own = QStringLiteral("/qml/browser/preview/%1.qml").arg(previewViewName(view));
        EXPECT_TRUE(source.path() == own || source == previewViewSource(PreviewView::previewUnavailableView));
    }
}

// The view per type and platform, first match: forced text over everything, the platform's
// player for audio and video, PDFs on every platform (Linux included).
TEST(PreviewDispatch, viewPerTypeAndPlatform)
{
    using V = PreviewView;
    struct Case {
        QString type;
        bool forceText;
        // Linux, Windows, macOS, Android, iOS, web
        std::array<V, 6> expected;
    };
    const V desktop = V::desktopPlayerPreview;
    const V mobile = V::mobilePlayerPreview;
    const V web = V::webPlayerPreview;
    // Only audio and video without forced text depend on the platform; the other rows repeat one
    // view six times to prove that they do not.
    const Case cases[] = {
        {"video", false, {desktop, desktop, desktop, mobile, mobile, web}},
        {"audio", false, {desktop, desktop, desktop, mobile, mobile, web}},
        {"video", true, {V::textPreview, V::textPreview, V::textPreview, V::textPreview, V::textPreview, V::textPreview}},
        {"image", false, {V::imagePreview, V::imagePreview, V::imagePreview, V::imagePreview, V::imagePreview, V::imagePreview}},
        {"pdf", false, {V::pdfPreview, V::pdfPreview, V::pdfPreview, V::pdfPreview, V::pdfPreview, V::pdfPreview}},
        {"text", false, {V::textPreview, V::textPreview, V::textPreview, V::textPreview, V::textPreview, V::textPreview}},
    };
    // The order must match the columns of expected, because both are read with the same index.
    const PlatformKind platforms[] = {PlatformKind::Linux, PlatformKind::Windows, PlatformKind::MacOS,
                                      PlatformKind::Android, PlatformKind::IOS, PlatformKind::Web};
    for (const Case& c : cases)
        for (size_t i = 0; i < std::size(platforms); ++i) {
            Platform::overrideForTesting(platforms[i]);
            EXPECT_EQ(previewViewFor(file(QStringLiteral("a"), c.type), c.forceText), c.expected[i])
                << c.type.toStdString() << " force " << c.forceText << " on " << Platform::name().toStdString();
        }
    // These tests have no fixture to undo the override. The loop uses EXPECT, which goes on after
    // a failure, so this line is reached.
    Platform::resetOverride();
    // Folders belong here as well: paging can land on one, so its page needs something to show.
    for (const QString type : {"word", "spreadsheet", "powerPoint", "folder", "file", "archive"})
        EXPECT_EQ(previewViewFor(file(QStringLiteral("a"), type), false), V::previewUnavailableView) << type.toStdString();
}

} // namespace
