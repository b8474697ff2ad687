/*
 * Checks where picked entries may be placed and what a move, a refusal or a failure leaves behind.
 * Two plain tests call the placement rule and the root placeholder on hand-made entries; the
 * others share a fixture that keeps one screen state per router page. There, pick starts the
 * clipboard, tap walks the picker and press places the entries, each waiting for the listing
 * afterwards. The results are read from the page stack, the listing, the clipboard and the stored
 * keys. The order of these calls matters, because they act on the location then on show.
 */
#include "BrowserScreensFixture.h"

#include "browser/listing/FolderRouteArgs.h"
#include "browser/editing/MoveCopyRun.h"
#include "browser/screens/OpenEntry.h"
#include "core/Feedback.h"
#include "core/Router.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// Name and file path stay unset, so the placement cases turn on the id and the type alone.
RemoteEntry entryWithId(const QString& id, const QString& type)
{
    RemoteEntry entry;
    entry.id = id;
    entry.type = type;
    return entry;
}

TEST(CanPlaceIntoTest, refusesTheEntrysOwnFolderItselfAndWhatLiesBelowIt)
{
    // Ids are full keys and a folder's key ends in a slash. That slash separates siblings: docs/
    // is a prefix of docs/sub/deeper/ but not of docs2/. A file key needs more care, since
    // docs/report is a prefix of docs/reports/ and that move must still be allowed. In the mixed
    // pick, a.txt alone could go to docs/x/, but docs/ cannot.
    const struct {
        const char* name;
        QStringList ids;
        QString destination; // "" is the bucket root
        QString destinationType;
        bool allowed;
    } cases[] = {
        {"into the folder already holding it", {"docs/report"}, "docs/", "folder", false},
        {"a folder into itself", {"docs/"}, "docs/", "folder", false},
        {"a folder into its sub-folder", {"docs/"}, "docs/sub/deeper/", "folder", false},
        {"a root file to the root", {"a.txt"}, "", "folder", false},
        {"a root folder to the root", {"docs/"}, "", "folder", false},
        {"a destination that is not a folder", {"a.txt"}, "docs/b.txt", "text", false},
        {"one refused entry refuses the whole pick", {"a.txt", "docs/"}, "docs/x/", "folder", false},
        {"a file into a sibling folder named like it", {"docs/report"}, "docs/reports/", "folder", true},
        {"a folder into a sibling named like it", {"docs/"}, "docs2/", "folder", true},
        {"a nested file to the root", {"docs/report"}, "", "folder", true},
        {"a nested folder to another folder", {"a/b/"}, "c/", "folder", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<RemoteEntry> entries;
        for (const QString& id : c.ids)
            entries.append(entryWithId(id, id.endsWith(u'/') ? QStringLiteral("folder") : QStringLiteral("text")));
        // The root has no key to build an entry from, so its cases use the same placeholder the
        // picker would supply.
        RemoteEntry destination = c.destination.isEmpty() ? pickerDestination(std::nullopt)
                                                           : entryWithId(c.destination, c.destinationType);
        EXPECT_EQ(canPlaceInto(entries, destination), c.allowed);
    }
}

TEST(PickerDestinationTest, theRootIsAnEmptyFolderPlaceholder)
{
    Location root;
    initRootLocation(root);
    const RemoteEntry destination = pickerDestination(root);
    // A null and an empty QString compare equal, so these checks accept either form.
    EXPECT_EQ(destination.id, QString());
    EXPECT_EQ(destination.name, QString());
    EXPECT_EQ(destination.filePath, QString());
    EXPECT_EQ(destination.type, QStringLiteral("folder"));
}

// The destination picker over the real router and browser state, listing a bucket of the S3 test
// server: each page the router shows gets its screen state as the app's pages do (shown when
// pushed, back on top after a pop), so a tap walks the picker as on screen.
class MoveCopyTest : public BrowserScreensTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the peer and bucket used next belong to it. It also leaves
        // a.txt, docs/ and docs/inner.txt in the bucket, which the tests count on beside the keys
        // added here.
        BrowserScreensTest::SetUp();
        putObjectsUnsigned(peer_, bucket_, {QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("a/b/c.txt")});
        RedirectHooks hooks = RedirectHooks::defaults();
        hooks.activeProfile = [this](bool) -> QCoro::Task<std::optional<StorageProfile>> { co_return session_.activeProfile(); };
        router_.setRedirectHooks(hooks);
        // Connected before the first navigation, so that the home page gets its screen state too.
        // Without it screens_ would start one page short of the router.
        QObject::connect(&router_, &Router::navigated, &router_, [this](const QString& operation) { follow(operation); });
        run(router_.navigate(Router::Operation::Go, QStringLiteral("/")));
        waitForListing();
    }
    void TearDown() override
    {
        // The screen states come from the base fixture's screen(), so they go before the base is
        // torn down.
        screens_.clear();
        BrowserScreensTest::TearDown();
    }

    // What the app's navigator does with the router's stack.
    void follow(const QString& operation)
    {
        // A pop adds no screen: the top one is dropped and the one below shows its location again.
        // This needs at least two screens, because back() on an empty vector is undefined.
        if (operation == QLatin1String("pop")) {
            screens_.pop_back();
            screens_.back()->reopen();
            return;
        }
        // The covered page notes its location before another page's screen is made, so that a
        // later reopen can return to it.
        if (!screens_.empty())
            screens_.back()->keepLocation();
        if (operation == QLatin1String("go"))
            screens_.clear();
        else if (operation == QLatin1String("replace"))
            screens_.pop_back();
        // The router's stack has already changed when this runs. After a go, screens are made for
        // the whole stack; otherwise for the top page alone. With a depth of 3, a go starts at
        // index 0 and a push at index 2.
        const qsizetype first = operation == QLatin1String("go") ? 0 : router_.depth() - 1;
        for (qsizetype i = first; i < router_.depth(); ++i) {
            const RoutePage& page = router_.pages().at(i);
            const QString name = page.name == QLatin1String("/") ? QStringLiteral("home")
                                 : page.name == QLatin1String("destinationPicker") ? QStringLiteral("picker")
                                                                                    : QStringLiteral("folder");
            screens_.push_back(screen(name, page.arguments));
        }
    }

    // Built anew for each action, so it carries the location on show at that moment. A location
    // must be open, since it is dereferenced here.
    EntryActionContext context() { return EntryActionContext{*parts_, router_, *driveState_->location()}; }

    // A tap on a listed entry; a folder's page is awaited with its listing.
    void tap(const QString& id)
    {
        // The depth is read before the tap, so the wait below can tell that the new page has
        // arrived. Waiting for the listing alone could end on the old page's.
        const int depth = router_.depth();
        const RemoteEntry entry = listed(id);
        run(openEntry(context(), entry));
        if (entry.type == QLatin1String("folder"))
            waitUntil([&] { return router_.depth() == depth + 1; });
        waitForListing();
    }
    // Picks the listed entries: the picker opens on the bucket root.
    void pick(const QStringList& ids, bool hideCopy = false)
    {
        // The entries are looked up before the clipboard starts, while the listing that holds them
        // is still on show.
        QList<RemoteEntry> entries;
        for (const QString& id : ids)
            entries.append(listed(id));
        run(clipboard_->start(context(), hideCopy, entries));
        waitForListing();
    }
    void press(EntryMoveType type)
    {
        run(placePickedEntries(context(), type));
        waitForListing();
    }

    // The route of each page, a folder page with its folder's key.
    QStringList stack() const
    {
        QStringList pages;
        for (const RoutePage& page : router_.pages()) {
            // The root picker page has no folder in its arguments and appears as plain
            // destinationPicker, while the page for a/ appears as destinationPicker a/.
            const std::optional<Location> location = FolderRouteArgs::fromArguments(page.arguments);
            pages.append(location ? page.name + u' ' + location->folderEntry->id : page.name);
        }
        return pages;
    }

    Router router_;
    // Runs parallel to the router's pages, bottom to top; follow() keeps the two in step.
    std::vector<std::unique_ptr<BrowserScreenState>> screens_;
};

TEST_F(MoveCopyTest, aFolderTapWhilePickingOpensTheNextPickerPageAndAFileTapNothing)
{
    pick({QStringLiteral("a.txt")});
    EXPECT_EQ(stack(), (QStringList{"/", "destinationPicker"}));
    EXPECT_TRUE(clipboard_->picking());
    EXPECT_EQ(driveState_->location()->kind, LocationKind::RootLocation);
    EXPECT_EQ(driveState_->location()->title, QStringLiteral("Files"));
    EXPECT_EQ(clipboard_->entries().size(), 1);

    tap(QStringLiteral("a/"));
    EXPECT_EQ(stack(), (QStringList{"/", "destinationPicker", "destinationPicker a/"}));
    EXPECT_EQ(driveState_->location()->kind, LocationKind::FolderLocation);
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("a/b/")});

    // Two taps follow but one more listing request is expected, for the folder a/b/.
    const int requests = listingRequests();
    tap(QStringLiteral("a/b/"));
    tap(QStringLiteral("a/b/c.txt"));
    EXPECT_EQ(stack(), (QStringList{"/", "destinationPicker", "destinationPicker a/", "destinationPicker a/b/"}));
    EXPECT_EQ(listingRequests(), requests + 1) << "the file tap opened nothing";
    EXPECT_TRUE(driveState_->selection().ids().isEmpty());
}

TEST_F(MoveCopyTest, backThroughThePickerKeepsThePickUntilABrowserPageIsOnTop)
{
    tap(QStringLiteral("a/"));
    // Picking starts inside a/, yet the picker opens on the bucket root. The true asks for the
    // copy choice to be hidden, and that must last as long as the pick.
    pick({QStringLiteral("a/b/")}, true);
    tap(QStringLiteral("docs/"));
    ASSERT_EQ(stack(), (QStringList{"/", "folder a/", "destinationPicker", "destinationPicker docs/"}));

    // The first pop uncovers another picker page, so the pick has to survive it. The second
    // uncovers the folder page, and that alone must end picking; the test never clears the
    // clipboard itself.
    ASSERT_TRUE(router_.pop());
    waitForListing();
    EXPECT_EQ(driveState_->location()->kind, LocationKind::RootLocation) << "the first picker page shows its root again";
    // A listing puts folders before files, unlike the stored keys, where a.txt sorts before a/.
    EXPECT_EQ(listedIds(), (QStringList{"a/", "docs/", "a.txt"}));
    EXPECT_TRUE(clipboard_->picking());
    EXPECT_TRUE(clipboard_->hideCopy());
    EXPECT_EQ(clipboard_->entries().size(), 1);

    ASSERT_TRUE(router_.pop());
    waitForListing();
    EXPECT_EQ(stack(), (QStringList{"/", "folder a/"}));
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("a/b/")});
    EXPECT_FALSE(clipboard_->picking());
    EXPECT_FALSE(clipboard_->hideCopy());
    EXPECT_TRUE(clipboard_->entries().isEmpty());
}

TEST_F(MoveCopyTest, aMoveShowsTheHomePageThenOnePagePerLevelOfTheDestination)
{
    pick({QStringLiteral("a.txt")});
    tap(QStringLiteral("a/"));
    tap(QStringLiteral("a/b/"));
    press(EntryMoveType::move);

    // The picker pages are gone and the destination a/b/ is unfolded into its levels, so going
    // back leads through a/ to the home page.
    EXPECT_EQ(stack(), (QStringList{"/", "folder a/", "folder a/b/"}));
    EXPECT_EQ(driveState_->location()->title, QStringLiteral("b"));
    EXPECT_EQ(listedIds(), (QStringList{"a/b/a.txt", "a/b/c.txt"}));
    EXPECT_FALSE(clipboard_->picking());
    EXPECT_TRUE(clipboard_->entries().isEmpty());
    EXPECT_FALSE(Feedback::instance().progressShowing());
    // The bucket itself is checked: a.txt has left the root and exists once, under a/b/.
    EXPECT_EQ(storedKeys(), (QStringList{"a/", "a/b/", "a/b/a.txt", "a/b/c.txt", "docs/", "docs/inner.txt"}));
}

TEST_F(MoveCopyTest, aMoveToTheRootLeavesTheHomePageAlone)
{
    tap(QStringLiteral("docs/"));
    pick({QStringLiteral("docs/inner.txt")});
    press(EntryMoveType::move);

    // The root has no levels to unfold, so both the docs/ page and the picker above it disappear.
    EXPECT_EQ(stack(), QStringList{"/"});
    EXPECT_EQ(listedIds(), (QStringList{"a/", "docs/", "a.txt", "inner.txt"}));
    // The docs/ key remains although its one file has left, because the folder is stored as an
    // object of its own.
    EXPECT_EQ(storedKeys(), (QStringList{"a.txt", "a/", "a/b/", "a/b/c.txt", "docs/", "inner.txt"}));
}

TEST_F(MoveCopyTest, aRefusedDestinationShowsWhyAndLeavesEverythingAsItWas)
{
    tap(QStringLiteral("a/"));
    pick({QStringLiteral("a/b/")});
    // The walk ends inside a/b/, the picked folder itself, so the destination and the entry have
    // the same key.
    tap(QStringLiteral("a/"));
    tap(QStringLiteral("a/b/"));
    const QStringList before = stack();
    // Counts all requests through the proxy, not just listings, so a refusal decided by asking the
    // storage would show up.
    const int requests = int(proxy_->requests().size());

    for (const EntryMoveType type : {EntryMoveType::move, EntryMoveType::copy})
        press(type);

    // One message per press: move and copy are refused alike, and the first refusal does not block
    // the second attempt.
    EXPECT_EQ(snackTexts(), QStringList(2, QStringLiteral("You cannot move or copy a file to itself or any of its subfolders.")));
    EXPECT_EQ(stack(), before);
    EXPECT_TRUE(clipboard_->picking());
    EXPECT_EQ(int(proxy_->requests().size()), requests) << "nothing reached the storage";
}

TEST_F(MoveCopyTest, aStorageFailureKeepsThePickAndThePickerAndShowsTheMessage)
{
    // Placed before the pick, so that docs/ already holds an a.txt when the move tries to create
    // docs/a.txt. The placement rule allows this destination; the name clash is what stops it.
    putObjectsUnsigned(peer_, bucket_, {QStringLiteral("docs/a.txt")});
    pick({QStringLiteral("a.txt")});
    tap(QStringLiteral("docs/"));
    const QStringList before = stack();

    press(EntryMoveType::move);

    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("An item with this name already exists in the destination folder.")});
    EXPECT_EQ(stack(), before);
    EXPECT_TRUE(clipboard_->picking());
    // The pick survives the failure, so another folder can be tried without starting over.
    EXPECT_EQ(clipboard_->entries().size(), 1);
    EXPECT_FALSE(Feedback::instance().progressShowing());
    // Both the source a.txt and the existing docs/a.txt must still be there: a failed move removes
    // nothing.
    EXPECT_EQ(storedKeys(), (QStringList{"a.txt", "a/", "a/b/", "a/b/c.txt", "docs/", "docs/a.txt", "docs/inner.txt"}));
}

} // namespace
