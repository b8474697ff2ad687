/*
 * Checks the path from a location text to the pages on screen. matchLocation finds a route with
 * its parameters and query, routeArguments turns these and an optional extra value into the
 * screen's arguments, and the router stacks the resulting pages after applying the redirect rules.
 * Matching and decoding are separate steps, so a location can match and still fail with
 * RouteError, which the router turns into an error page. The router tests share a profile session
 * published through a global pointer; the table tests need none.
 */
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/Router.h"
#include "core/RouteTable.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/KeyText.h"

#include <gtest/gtest.h>

using namespace tessary;

// Each module adds its own routes and the shell calls them lowest module first (the test
// program's start-up does as the app's): core, transfers, profiles, browser, sync, backup, account,
// the shell's settings last.
TEST(RouteTable, TopLevelAndChildRoutesInTableOrder)
{
    // Each route is written as path=name, with "-" for a route without a name, so "/=/" is the
    // path "/" named "/". Order is compared within each of the two groups; how top-level and child
    // routes interleave is not.
    QStringList top, children;
    for (const RouteDef& route : routeTable().routes())
        (route.isChild ? children : top).append(route.path + QLatin1Char('=') + route.name.value_or(QStringLiteral("-")));
    EXPECT_EQ(top, (QStringList{"/loginS3=-", "/profiles=-", "/=/", "/folder=folder", "/trashFolder=trashFolder",
                                "/offlineFolder=offlineFolder", "/cachedFolder=cachedFolder",
                                "/destinationPicker=destinationPicker", "/share=shareableLink",
                                "/versions/:path=versions", "/s/:shareData=-", "/login=-", "/password-change=-",
                                "/forgot=forgotPassword", "/register=register"}));
    EXPECT_EQ(children, (QStringList{"/about=-", "/changelog=-", "/logs=-", "/logs/:loggerName=-", "/transfers=transfers",
                                     "/offline=offlineEntries", "/recent=recent", "/trash=trash", "/search=search",
                                     "/preview/:id=filePreview", "/sync=-", "/syncConflicts=-",
                                     "/albumEntries=albumEntries", "/backupController=-", "/backupAlbumSelection=-",
                                     "/backupAlbumPreview=-", "/settings=settings"}));
}

TEST(RouteTable, MatchingPathsParametersAndQueries)
{
    // Returns an optional, which the lines below dereference unchecked where a match is expected.
    const auto match = [](const char* location) { return matchLocation(QString::fromUtf8(location)); };
    EXPECT_EQ(match("/")->route->path, "/");
    EXPECT_EQ(match("/logs")->route->path, "/logs");
    EXPECT_EQ(match("/logs/instance")->params.value("loggerName"), "instance");
    EXPECT_EQ(match("/logs?level=WARNING")->query.value("level"), "WARNING");
    // The location is split into segments before decoding, so %2F stays inside the one parameter
    // and becomes a slash afterwards. A plain slash would start another segment, which is why
    // /logs/a/b finds no route.
    EXPECT_EQ(match("/versions/photos%2Fa%20b.jpg")->params.value("path"), "photos/a b.jpg");
    EXPECT_FALSE(match("/nowhere"));
    EXPECT_FALSE(match("/logs/a/b"));
    EXPECT_FALSE(match("/Logs"));
}

TEST(RouteTable, FilePreviewIdSurvivesEncodingWithPlusAndSlash)
{
    // The key is 14 bytes, two more than a multiple of three, so its Base64 text ends in one "=".
    // That padding has to survive the trip through the location, because the decoder refuses text
    // without it.
    const QString key = QStringLiteral("photos/a+b.jpg");
    const QString location = locationOfNamedRoute(QStringLiteral("filePreview"), {{"id", bytesToBase64Url(key.toUtf8())}},
                                                  {{"forceTextPreview", "1"}});
    const auto match = matchLocation(location);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->route->name, "filePreview");
    const QVariantMap arguments = routeArguments(*match, {});
    EXPECT_EQ(arguments.value("id").toString(), key);
    EXPECT_TRUE(arguments.value("forceTextPreview").toBool());

    // Takes the part before the question mark, leaving the same preview without its query.
    const auto withoutQuery = matchLocation(location.section('?', 0, 0));
    EXPECT_FALSE(routeArguments(*withoutQuery, {}).value("forceTextPreview").toBool());
    // Any value of the query parameter asks for the text view.
    EXPECT_TRUE(routeArguments(*matchLocation(location.section('?', 0, 0) + "?forceTextPreview="), {})
                    .value("forceTextPreview").toBool());
}

TEST(RouteTable, Base64UrlToBytesNeedsPaddingAndItsAlphabet)
{
    EXPECT_EQ(base64UrlToBytes("aGk-Pz8_"), QByteArray("hi>???"));
    EXPECT_EQ(base64UrlToBytes("aGk="), QByteArray("hi"));
    // In turn: missing padding, padding in the middle, a character outside the alphabet, a
    // trailing line break and a non-ASCII letter. "é123" has four characters, so its length alone
    // would not reject it.
    for (const char* bad : {"aGk", "aG=k", "a$k=", "aGk=\n", "é123"})
        EXPECT_THROW(base64UrlToBytes(QString::fromUtf8(bad)), RouteError) << bad;
}

TEST(RouteTable, ShareLinkDecodesToUtf8AndRejectsMalformedBytes)
{
    const QString manifest = QStringLiteral("https://example.com/s/manifest-ä.json");
    const auto match = matchLocation("/s/" + bytesToBase64Url(manifest.toUtf8()));
    ASSERT_TRUE(match);
    EXPECT_EQ(routeArguments(*match, {}).value("manifestUrl").toString(), manifest);
    // The bytes FF and FE cannot occur in UTF-8. The Base64 around them is valid, so the match
    // succeeds and the failure comes from decoding the text.
    const auto malformed = matchLocation("/s/" + bytesToBase64Url(QByteArray("\xff\xfe", 2)));
    EXPECT_THROW(routeArguments(*malformed, {}), RouteError);
    // All ten characters belong to the alphabet; it is the length, not a multiple of four, that
    // makes this text undecodable.
    EXPECT_THROW(routeArguments(*matchLocation("/s/not-base64"), {}), RouteError);
}

TEST(RouteTable, ArgumentsFromExtraAndFixedValues)
{
    // These three routes cannot build their arguments without an extra value, so an address alone
    // does not open them.
    EXPECT_THROW(routeArguments(*matchLocation("/folder"), {}), RouteError);
    EXPECT_THROW(routeArguments(*matchLocation("/share"), {}), RouteError);
    EXPECT_THROW(routeArguments(*matchLocation("/backupAlbumPreview"), {}), RouteError);
    const QVariantMap location{{"path", "docs/"}};
    // The form of the extra depends on the route: this one reads a "location" entry from a map,
    // while the album preview takes the plain string as the album.
    EXPECT_EQ(routeArguments(*matchLocation("/trashFolder"), QVariantMap{{"location", location}}).value("location"), location);
    EXPECT_EQ(routeArguments(*matchLocation("/backupAlbumPreview"), QStringLiteral("Camera")).value("album"), "Camera");
    EXPECT_EQ(routeArguments(*matchLocation("/transfers"), {}).value("filterIndex"), 1);
    // The first name is unknown; the second exists, but its path needs a :path value that is not
    // given.
    EXPECT_THROW(locationOfNamedRoute("nope"), RouteError);
    EXPECT_THROW(locationOfNamedRoute("versions"), RouteError);
}

namespace {

// A router over a profile session whose active profile the test sets.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override { setProfileSession(&session); }
    // The global pointer refers to a member of this fixture, so it is cleared before the fixture
    // is destroyed.
    void TearDown() override { setProfileSession(nullptr); }

    // The profile has no managedUserId, so the redirect rules let it open every location without a
    // session.
    void activate()
    {
        StorageProfile profile;
        profile.bucketName = QStringLiteral("mine");
        profile.endpoint = QStringLiteral("127.0.0.1");
        session.setActiveProfile(profile);
    }
    void navigate(Router::Operation operation, const QString& location, const QVariant& extra = {})
    {
        // Waits until the redirect check and the page change are done, so the tests can read the
        // pages at once.
        test::run(router.navigate(operation, location, extra));
    }
    // Runs from the bottom of the stack to the visible page.
    QStringList locations() const
    {
        QStringList list;
        for (const RoutePage& page : router.pages())
            list.append(page.location);
        return list;
    }

    ProfileSession session;
    Router router;
};

} // namespace

TEST_F(RouterTest, GoBuildsTheParentStackAndRedirectsWithoutProfile)
{
    // /loginS3 is a top-level route and stands alone, whereas the child /about is placed on top of
    // its parent "/" once a profile exists.
    navigate(Router::Operation::Go, "/about");
    EXPECT_EQ(locations(), QStringList{"/loginS3"});
    EXPECT_EQ(router.pages().last().screen, QUrl("qrc:/qml/profiles/connect/ConnectS3Screen.qml"));

    activate();
    navigate(Router::Operation::Go, "/about");
    EXPECT_EQ(locations(), (QStringList{"/", "/about"}));
    EXPECT_EQ(router.pages().last().screen, QUrl("qrc:/qml/core/about/AboutScreen.qml"));
    // Push adds one page and Replace swaps just the last, so the stack still holds three pages.
    // Two pops bring it down to one, and the third is refused.
    navigate(Router::Operation::Push, "/changelog");
    EXPECT_EQ(locations(), (QStringList{"/", "/about", "/changelog"}));
    navigate(Router::Operation::Replace, "/recent");
    EXPECT_EQ(locations(), (QStringList{"/", "/about", "/recent"}));
    EXPECT_EQ(router.routeName(), "recent");
    EXPECT_EQ(router.pages().last().screen, QUrl("qrc:/qml/browser/RecentScreen.qml"));
    EXPECT_FALSE(router.pages().last().animated);
    EXPECT_TRUE(router.pop());
    EXPECT_TRUE(router.pop());
    EXPECT_FALSE(router.pop()); // the last page stays
    EXPECT_EQ(locations(), QStringList{"/"});
}

TEST_F(RouterTest, UnknownLocationsAndBadArgumentsShowTheErrorPage)
{
    // Without a profile, /nowhere would be redirected to the connect screen before the missing
    // route could show.
    activate();
    navigate(Router::Operation::Go, "/nowhere");
    EXPECT_EQ(router.pages().last().screen, routePages::error);
    EXPECT_EQ(router.pages().last().errorText, "No page at /nowhere");
    // Here the route exists but its extra is missing; in the next case the share data cannot be
    // decoded. Both end on the same error page as an unknown location.
    navigate(Router::Operation::Go, "/folder");
    EXPECT_EQ(router.pages().last().screen, routePages::error);
    navigate(Router::Operation::Go, "/s/%%%");
    EXPECT_EQ(router.pages().last().screen, routePages::error);
}

TEST_F(RouterTest, PagesOpenedWithoutProfileShowTheEmptyState)
{
    // The redirect keeps these locations because they begin with "/s", so it is the router that
    // has to put the empty state in place of a screen that needs a profile.
    for (const char* location : {"/settings", "/search", "/sync", "/syncConflicts"}) {
        navigate(Router::Operation::Go, location);
        EXPECT_EQ(router.pages().last().screen, routePages::noProfile) << location;
    }
    activate();
    navigate(Router::Operation::Go, "/settings");
    EXPECT_NE(router.pages().last().screen, routePages::noProfile);
}

TEST_F(RouterTest, ShareLinkProfileNeverReplacesTheUsersProfile)
{
    activate();
    // A copy taken before the link opens, so the later comparisons would notice a change to the
    // session's profile.
    const StorageProfile own = *session.activeProfile();
    navigate(Router::Operation::Go, "/");
    navigate(Router::Operation::Push, "/s/" + bytesToBase64Url("https://example.com/m.json"));
    ASSERT_TRUE(router.shareLinkProfile());
    EXPECT_EQ(router.shareLinkProfile()->bucketName, "");
    EXPECT_FALSE(router.shareLinkProfile()->encryptionKey); // no fragment reaches the route here
    EXPECT_EQ(router.shareLinkProfile()->filepathEncryptionEnabled, false);
    EXPECT_FALSE(router.shareLinkProfile()->host);
    EXPECT_EQ(session.activeProfile(), own); // saves keep going to the user's own profile
    EXPECT_EQ(router.pages().last().arguments.value("manifestUrl"), "https://example.com/m.json");

    // The link's profile lasts as long as its page: popping the page drops it.
    EXPECT_TRUE(router.pop());
    EXPECT_FALSE(router.shareLinkProfile());
    EXPECT_EQ(session.activeProfile(), own);
}

TEST(ShareLinkProfile, KeyFromTheFragmentSetsEncryption)
{
    const QByteArray key(80, '\x07');
    // The bytes are passed on unchanged as the derived key and no text key is set. Having a key
    // also turns path encryption on, while the link without a fragment above leaves it off.
    const StorageProfile profile = receivedShareLinkProfile(SecretBytes(key));
    EXPECT_EQ(test::keyText(profile.encryptionKey), QString());
    EXPECT_EQ(test::keyBytes(profile.rcloneDerivedKey), key);
    EXPECT_EQ(profile.filepathEncryptionEnabled, true);
    EXPECT_EQ(profile.bucketName, "");
    EXPECT_EQ(profile.endpoint, "");
}
