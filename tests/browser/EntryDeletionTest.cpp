// "Delete all versions" of the versioned trash, run on a real browser state against the S3 test
// server.
#include "browser/actions/EntryDeletion.h"
#include "core/Feedback.h"
#include "storage/S3Listings.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/ListingsPeers.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TestPeers.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// Each test gets a bucket of its own and collects the snackbar texts. The bucket and the profile
// both have to be versioned, since the action under test works on stored versions.
class DeleteAllVersions : public ::testing::Test {
protected:
    void SetUp() override
    {
        bucket = peer.freshBucket(true);
        StorageProfile profile = peer.profile(bucket);
        profile.supportVersioning = true;
        browser.env.session.setActiveProfile(profile);
        // Feedback outlives the test. With the member as receiver, Qt drops the connection when
        // the fixture is destroyed.
        QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &snacks,
                         [this](const QString& text) { snacks.messages.append(text); });
    }

    // A trailing slash in the id makes the entry a folder.
    static RemoteEntry entry(const QString& id)
    {
        RemoteEntry result = BrowserStateFixture::file(id, id.endsWith(u'/') ? "folder" : "file");
        return result;
    }

    // "key data" or "key marker" per stored version, with "*" on the latest.
    QStringList stored()
    {
        QStringList result;
        for (const ListObjectVersionsResult& page :
             run(collect(listObjectVersions(listingsClient(peer), bucket, {}, true)))) {
            // The server reports data versions and delete markers in separate lists, so both are
            // gathered from each page.
            for (const ObjectVersion& version : page.versions)
                result.append(version.key + QStringLiteral(" data") + (version.isLatest ? "*" : ""));
            for (const DeleteMarkerEntry& marker : page.deleteMarkers)
                result.append(marker.key + QStringLiteral(" marker") + (marker.isLatest ? "*" : ""));
        }
        // Sorting gives one fixed order. A space sorts before a dot, which puts "a.txt marker*"
        // ahead of "a.txt.bak data".
        result.sort();
        return result;
    }

    // Being a QObject, it can serve as the receiver of the connection and hold the texts as well.
    struct Snacks : QObject {
        QStringList messages;
    } snacks;
    S3Peer peer = S3Peer::get();
    BrowserStateFixture browser;
    QString bucket;
};

} // namespace

// Only the data versions of the selected deleted key go: its markers stay, so it stays deleted,
// and a deleted "a.txt.bak" that shares its prefix keeps everything.
TEST_F(DeleteAllVersions, LeavesTheMarkersAndOnlyTheSelectedKeysData)
{
    // Two rounds of puts leave two data versions per key, and each delete adds a marker that
    // becomes the latest. Of these six records, the action removes the two data versions of
    // "a.txt".
    putObjectsUnsigned(peer, bucket, {"a.txt", "a.txt.bak"}, "one");
    putObjectsUnsigned(peer, bucket, {"a.txt", "a.txt.bak"}, "two");
    deleteObjectUnsigned(peer, bucket, "a.txt");
    deleteObjectUnsigned(peer, bucket, "a.txt.bak");

    EXPECT_TRUE(run(deleteAllVersionsOfSelection(browser.driveState, {entry("a.txt")})));

    EXPECT_EQ(stored(), QStringList({"a.txt marker*", "a.txt.bak data", "a.txt.bak data", "a.txt.bak marker*"}));
    EXPECT_EQ(snacks.messages, QStringList({"Removed all versions"}));
    EXPECT_FALSE(Feedback::instance().progressShowing());
}

TEST_F(DeleteAllVersions, AFolderWithoutDeletedKeysIsNamedAsOmitted)
{
    // The object is stored but not deleted, so the folder holds nothing for this action to remove.
    // The result is false, and the live version stays the latest.
    putObjectsUnsigned(peer, bucket, {"docs/a.txt"});
    // The capture has to exist before the action runs, or the line about the omitted folder would
    // be missed.
    LogCapture log;
    EXPECT_FALSE(run(deleteAllVersionsOfSelection(browser.driveState, {entry("docs/")})));
    EXPECT_EQ(snacks.messages, QStringList({"Not all versions were deleted. Check logs for more details."}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Delete version entries omitted: [docs/]"))) << log.lines().join('\n').toStdString();
    EXPECT_EQ(stored(), QStringList({"docs/a.txt data*"}));
    EXPECT_FALSE(Feedback::instance().progressShowing());
}
