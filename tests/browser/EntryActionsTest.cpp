/*
 * Checks which actions an entry menu offers for a location and a selection, and what running some
 * of them does to the router and to what the user is shown. Free helpers build entries from an id
 * and a type, and locations from their kind; the fixture joins such a location with its router and
 * the browser state's parts into the context an action is created with. The menu test filters a
 * location's allowed actions by the rules, then creates an action for each one left and reads its
 * label. Tests that navigate go back to "/" before each action and read the outcome from the
 * router's last page. The platform override is shared by the whole process, so the fixture resets
 * it after each test.
 */
#include "browser/actions/EntryActionMenu.h"
#include "browser/actions/EntryActionRules.h"
#include "browser/actions/EntryActions.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/search/SearchIndex.h"
#include "core/AppDirectories.h"
#include "core/Feedback.h"
#include "core/NotificationService.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "core/Services.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/MemoryAppEnvironment.h"
#include "support/QtPrinters.h"
#include "support/ScriptedPhotoGallery.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/OfflineFilesStoreDatabase.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

using Action = DriveContextAction;
using Kind = LocationKind;

// The type comes from the caller and is not derived from the extension or from a trailing slash,
// so a test can pair any key with any type. The id doubles as the file path.
RemoteEntry entry(const QString& id, const QString& type)
{
    RemoteEntry result;
    result.id = id;
    // SectionSkipEmpty ignores the empty piece after a trailing slash: "docs/" is named "docs" and
    // "photos/cat.jpg" is named "cat.jpg". Without it a folder would get an empty name.
    result.name = id.section(u'/', -1, -1, QString::SectionSkipEmpty);
    result.filePath = id;
    result.type = type;
    return result;
}

RemoteEntry fileEntry(const QString& id, const QString& type = QStringLiteral("file")) { return entry(id, type); }
RemoteEntry folder(const QString& id) { return entry(id, QStringLiteral("folder")); }

RemoteEntry image() { return fileEntry(QStringLiteral("photos/cat.jpg"), QStringLiteral("image")); }
RemoteEntry pdf() { return fileEntry(QStringLiteral("docs/report.pdf"), QStringLiteral("pdf")); }

// Goes through the app's own initializer for each kind, so the allowed actions under test are the
// real ones and not a copy kept here. The folder kinds share one parent, "docs/".
Location locationOf(Kind kind)
{
    Location location;
    const RemoteEntry parent = folder(QStringLiteral("docs/"));
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // at a kind added later. Such a kind would otherwise come back as a plain default Location.
    switch (kind) {
    case Kind::RootLocation: initRootLocation(location); break;
    case Kind::FolderLocation: initFolderLocation(location, parent); break;
    case Kind::TrashRootLocation: initTrashRootLocation(location); break;
    case Kind::TrashFolderLocation: initTrashFolderLocation(location, parent); break;
    case Kind::OfflineRootLocation: initOfflineRootLocation(location); break;
    case Kind::OfflineFolderLocation: initOfflineFolderLocation(location, parent); break;
    case Kind::RecentLocation: initRecentLocation(location); break;
    case Kind::SearchResultsLocation: initSearchResultsLocation(location); break;
    case Kind::DeviceAlbumsLocation: initDeviceAlbumsLocation(location, std::nullopt); break;
    case Kind::SharedFilesLocation: initSharedFilesLocation(location, QStringLiteral("https://share.example/m.json")); break;
    }
    return location;
}

// The app's services an entry menu reaches, over a real offline store in a temporary folder and
// the real router.
class EntryActionsTest : public ::testing::Test, protected test::BrowserStateFixture {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its temporary
    // folder. The router starts on a known page, which the navigation tests later leave.
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        test::run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
    }
    // Without the reset, a test that posed as Android or iOS would change the menus of the tests
    // that run after it in the same process.
    void TearDown() override { Platform::resetOverride(); }

    // Builds the location anew on each call, so a test cannot carry changes from one context into
    // the next.
    EntryActionContext contextIn(Kind kind) { return EntryActionContext{parts, router, locationOf(kind)}; }

    // The labels of the menu for the entries, as its rows show them.
    QStringList menu(Kind kind, const QList<RemoteEntry>& entries, EntryMenuSituation situation = {})
    {
        const EntryActionContext context = contextIn(kind);
        // The kind replaces whatever location the situation came with. Rows that pass an empty
        // situation therefore still get the right one, and the kind written into a prepared
        // situation has no influence.
        situation.location = kind;
        QStringList labels;
        // The rules decide whether an action appears, but its label is known only to the created
        // action and can depend on the selection: one file gives "Download", two files give
        // "Download (zip)".
        for (const Action value : applicableEntryActions(context.location.allowedActions, entries, situation))
            labels.append(createEntryAction(value, context, entries)->label());
        return labels;
    }

    Router router;
};

// The menus of the selection bar and of an entry's menu button: the location's actions, in its
// order, kept where every rule holds.
TEST_F(EntryActionsTest, menuOffersTheLocationsActionsThatApplyToTheSelection)
{
    // Menus that several rows share. The order matters as much as the content, because the
    // comparison below joins the labels in the order in which they were offered.
    const QStringList imageMenu{"Open", "Preview", "Share link", "Rename", "Move / Copy", "Download", "Show versions", "Delete"};
    const QStringList pdfMenu{"Open", "Preview as text", "Share link", "Rename", "Move / Copy", "Download", "Show versions", "Delete"};
    const QStringList folderMenu{"Rename", "Move / Copy", "Delete"};
    const QStringList twoFilesMenu{"Share link", "Move / Copy", "Download (zip)", "Delete"};
    // The two flags are positional. The first stands for a menu opened from the preview, which
    // leaves out the action that would open the preview again; the second stands for a trash whose
    // profile keeps no versions.
    const EntryMenuSituation fromPreview{Kind::RootLocation, true, false};
    const EntryMenuSituation unversionedTrash{Kind::TrashRootLocation, false, true};
    struct Case {
        const char* name;
        PlatformKind platform;
        Kind location;
        QList<RemoteEntry> entries;
        EntryMenuSituation situation;
        QStringList expected;
    };
    // Rows are best read in pairs that differ in one respect. The same image in the same folder
    // kind has "Download" on Linux, while on iOS that label is gone and "Make available offline"
    // appears. The same PDF offers "Preview as text" on Linux and "Preview" on Windows. No row
    // keeps anything offline beforehand, so the toggle reads "Make available offline" wherever it
    // appears.
    const Case cases[] = {
        {"image in a folder", PlatformKind::Linux, Kind::FolderLocation, {image()}, {}, imageMenu},
        {"PDF on Linux", PlatformKind::Linux, Kind::FolderLocation, {pdf()}, {}, pdfMenu},
        {"folder", PlatformKind::Linux, Kind::FolderLocation, {folder(QStringLiteral("docs/old/"))}, {}, folderMenu},
        // A folder is known by its type, not by a key ending in "/".
        {"folder typed without a slash", PlatformKind::Linux, Kind::RootLocation, {folder(QStringLiteral("albums"))}, {},
         folderMenu},
        {"two files", PlatformKind::Linux, Kind::RootLocation, {image(), pdf()}, {}, twoFilesMenu},
        {"a file and a folder", PlatformKind::Linux, Kind::RootLocation, {image(), folder(QStringLiteral("docs/"))}, {},
         {"Move / Copy", "Delete"}},
        {"trash of a versioned profile", PlatformKind::Linux, Kind::TrashRootLocation, {image()}, {},
         {"Restore", "Delete all versions", "Show versions"}},
        {"trash folder of an unversioned profile", PlatformKind::Linux, Kind::TrashFolderLocation, {image()},
         unversionedTrash, {"Restore", "Delete forever"}},
        {"trash, a folder selected", PlatformKind::Linux, Kind::TrashRootLocation, {folder(QStringLiteral("a/"))}, {},
         {"Delete all versions"}},
        {"PDF on Windows", PlatformKind::Windows, Kind::FolderLocation, {pdf()}, {},
         {"Open", "Preview", "Share link", "Rename", "Move / Copy", "Download", "Show versions", "Delete"}},
        {"image on iOS", PlatformKind::IOS, Kind::FolderLocation, {image()}, {},
         {"Open", "Preview", "Share link", "Make available offline", "Rename", "Move / Copy", "Show versions", "Delete"}},
        {"image on the web", PlatformKind::Web, Kind::RootLocation, {image()}, {},
         {"Preview", "Share link", "Rename", "Move / Copy", "Download", "Show versions", "Delete"}},
        {"image from the preview", PlatformKind::Linux, Kind::RootLocation, {image()}, fromPreview,
         {"Open", "Share link", "Rename", "Move / Copy", "Download", "Show versions", "Delete"}},
        {"PDF from the preview", PlatformKind::Linux, Kind::RootLocation, {pdf()}, fromPreview,
         {"Open", "Share link", "Rename", "Move / Copy", "Download", "Show versions", "Delete"}},
        {"offline files on Android", PlatformKind::Android, Kind::OfflineRootLocation, {image()}, {},
         {"Open", "Preview", "Make available offline", "Download"}},
        {"offline folder, two files", PlatformKind::Android, Kind::OfflineFolderLocation, {image(), pdf()}, {},
         {"Make available offline"}},
        {"device album on iOS", PlatformKind::IOS, Kind::DeviceAlbumsLocation, {image()}, {}, {"Open", "Preview"}},
        {"received share", PlatformKind::Linux, Kind::SharedFilesLocation, {image()}, {}, {"Open", "Preview", "Download"}},
        {"received share, two files", PlatformKind::Linux, Kind::SharedFilesLocation, {image(), pdf()}, {},
         {"Download (zip)"}},
        {"recent, text file", PlatformKind::Linux, Kind::RecentLocation, {fileEntry(QStringLiteral("a.txt"), QStringLiteral("text"))},
         {}, imageMenu},
        {"search, a word document", PlatformKind::Linux, Kind::SearchResultsLocation,
         {fileEntry(QStringLiteral("a.docx"), QStringLiteral("word"))}, {}, pdfMenu},
    };
    for (const Case& c : cases) {
        // The platform has to be set before the menu is built. Each row overwrites the setting of
        // the row before, and TearDown removes the last one.
        Platform::overrideForTesting(c.platform);
        // Joining turns each menu into one string, so a failure prints both menus on a readable
        // line and a wrong order fails too. The bar is used because labels such as "Move / Copy"
        // contain a slash.
        EXPECT_EQ(menu(c.location, c.entries, c.situation).join(u'|').toStdString(), c.expected.join(u'|').toStdString())
            << c.name;
    }
}

// The toggle has one label for the whole selection. A single entry that is not in the offline
// store is enough to turn it back into the offer to make the files available.
TEST_F(EntryActionsTest, offlineToggleSaysWhetherEveryEntryIsKeptOffline)
{
    Platform::overrideForTesting(PlatformKind::Android);
    const RemoteEntry kept = image();
    const RemoteEntry other = pdf();
    keepOffline({kept});
    // Creates a new action per selection, so a label or colour worked out for one selection cannot
    // carry over to the next.
    const auto toggle = [&](const QList<RemoteEntry>& entries) {
        return createEntryAction(Action::toggleOffline, contextIn(Kind::RootLocation), entries);
    };

    const auto available = toggle({kept});
    EXPECT_EQ(available->label(), "Available offline");
    // fromRgba reads the number as alpha, red, green, blue, so the leading FF makes the colour
    // opaque. For the other label the colour is expected to be absent altogether.
    EXPECT_EQ(available->iconColor(), QColor::fromRgba(0xFF4CAF50));
    // One entry of the selection not kept: the whole selection can be made offline.
    for (const auto& entries : {QList<RemoteEntry>{other}, QList<RemoteEntry>{kept, other}}) {
        const auto make = toggle(entries);
        EXPECT_EQ(make->label(), "Make available offline");
        EXPECT_FALSE(make->iconColor());
    }
}

// Both menu entries share one class and differ in a flag, so the type alone does not tell them
// apart. The action must still report the value it was created for, because its label depends on
// it.
TEST_F(EntryActionsTest, copyToOwnDriveIsTheMovePickerWithCopyingHidden)
{
    const QList<RemoteEntry> entries{image(), pdf()};
    const auto move = createEntryAction(Action::move, contextIn(Kind::RootLocation), entries);
    const auto copy = createEntryAction(Action::copyToOwnDrive, contextIn(Kind::RootLocation), entries);
    // These are assertions that end the test, because the lines below dereference the same casts
    // without checking them.
    ASSERT_TRUE(dynamic_cast<MoveCopyAction*>(move.get()));
    ASSERT_TRUE(dynamic_cast<MoveCopyAction*>(copy.get()));
    EXPECT_FALSE(dynamic_cast<MoveCopyAction*>(move.get())->hideCopy());
    EXPECT_TRUE(dynamic_cast<MoveCopyAction*>(copy.get())->hideCopy());
    EXPECT_EQ(copy->action(), Action::copyToOwnDrive);
    EXPECT_EQ(copy->label(), "Make a Copy");
    EXPECT_EQ(copy->entries(), entries);
}

// The preview route takes any key, non-ASCII included, and gives the screen the key back.
TEST_F(EntryActionsTest, previewActionsOpenThePreviewRouteWithTheKey)
{
    // Its standard Base64 holds "+", "/" and padding.
    const QString key = QStringLiteral("Straße/ÿþ?.txt");
    for (const Action value : {Action::preview, Action::previewAsText}) {
        // Starting from the root again keeps the page opened by the first action from satisfying
        // the checks made for the second.
        test::run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
        test::run(createEntryAction(value, contextIn(Kind::RootLocation), {fileEntry(key, QStringLiteral("image"))})->run());

        ASSERT_EQ(router.routeName(), "filePreview");
        const RoutePage& page = router.pages().last();
        EXPECT_EQ(page.arguments.value(QStringLiteral("id")).toString(), key);
        // A missing argument also reads as false, so for the ordinary preview the flag may be
        // absent or explicitly false.
        EXPECT_EQ(page.arguments.value(QStringLiteral("forceTextPreview")).toBool(), value == Action::previewAsText);
        // URL-safe Base64 with its padding: one path segment the route decodes strictly.
        const QString segment = QUrl::fromPercentEncoding(page.location.section(u'/', 2).section(u'?', 0, 0).toUtf8());
        // Taking everything after the second slash keeps a stray "/" from the key in the segment,
        // where this check sees it. A narrower cut would hide the very mistake it looks for.
        EXPECT_FALSE(segment.contains(u'+') || segment.contains(u'/')) << segment.toStdString();
        // The key takes 17 bytes in UTF-8, two more than a multiple of three, so its Base64 form
        // has 24 characters and ends in one "=".
        EXPECT_TRUE(segment.endsWith(u'=')) << segment.toStdString();
    }
}

// The keys are made of characters that mean something in an address: space, percent, question
// mark, hash, plus, ampersand. Each must be escaped and unescaped the same number of times;
// decoded once too often, "%2F" would arrive as "/".
TEST_F(EntryActionsTest, showVersionsGivesTheVersionsRouteTheRawKey)
{
    for (const QString& key : {QStringLiteral("a b/100%/x?.txt"), QStringLiteral("ü/#1"), QStringLiteral("%2F+&=.bin")}) {
        test::run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
        test::run(createEntryAction(Action::showVersions, contextIn(Kind::FolderLocation), {fileEntry(key)})->run());

        ASSERT_EQ(router.routeName(), "versions") << key.toStdString();
        EXPECT_EQ(router.pages().last().arguments.value(QStringLiteral("path")).toString(), key);
    }
}

// Nothing applies: the toast, and no sheet (no window is needed for the menu to answer).
TEST_F(EntryActionsTest, menuWithNothingToOfferShowsTheToastAndAnswersNothing)
{
    QStringList toasts;
    QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &router,
                     [&](const QString& text) { toasts.append(text); });
    // Two files in a device album: only "Preview" and "Open" would be allowed, for one file.
    EntryActionContext context = contextIn(Kind::DeviceAlbumsLocation);
    // The answer is an optional action. It stays empty here because the filter leaves no action
    // for two files in this location.
    const auto chosen = test::run(showEntryActions({image(), pdf()}, context));

    EXPECT_FALSE(chosen);
    // The toast may be announced only after the menu has answered, so the list is compared once
    // something has arrived.
    test::waitUntil([&] { return !toasts.isEmpty(); });
    EXPECT_EQ(toasts, QStringList{"No valid actions for selected entries"});
}

} // namespace
