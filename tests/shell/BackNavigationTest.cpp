#include "AppRunnerFixture.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryActionContext.h"
#include "browser/screens/OpenEntry.h"
#include "core/AppCore.h"
#include "core/ReleaseCheck.h"
#include "core/Router.h"
#include "core/Services.h"
#include "shell/AppRunner.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

class BackNavigation : public test::AppRunnerFixture {};

// The whole app over a bucket of the S3 test server: a folder opened from the root listing, then
// the shell's back action pops its page, and the page under it lists its own location again.
TEST_F(BackNavigation, PoppingAFolderPageListsTheParentAgain)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    test::putObjectsUnsigned(peer, bucket, {QStringLiteral("a.txt"), QStringLiteral("docs/"), QStringLiteral("docs/inner.txt")});
    storeActiveProfile(peer.profile(bucket));
    // The listing's start-of-browsing release check goes to a closed loopback port.
    ReleaseCheck::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    startApp();
    DriveState& drive = runner->services().get<DriveState>();
    Router& router = *AppCore::instance().router();
    const auto listed = [&] {
        QStringList ids;
        for (const RemoteEntry& entry : drive.entries())
            ids.append(entry.id);
        return ids;
    };
    const QStringList root{QStringLiteral("docs/"), QStringLiteral("a.txt")};
    test::waitUntil([&] { return !drive.loading() && listed() == root; });

    test::run(openEntry(EntryActionContext{runner->browserParts(), router, *drive.location()}, drive.entries().first()));
    test::waitUntil([&] { return !drive.loading() && listed() == QStringList{QStringLiteral("docs/inner.txt")}; });
    ASSERT_EQ(router.depth(), 2);

    AppCore::instance().back();
    test::waitUntil([&] { return !drive.loading() && listed() == root; });
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(drive.location()->title, QStringLiteral("Files"));
}

} // namespace
