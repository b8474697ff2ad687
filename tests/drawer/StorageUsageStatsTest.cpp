// The storage usage walk against the S3 test server: the totals of current and older versions,
// the figures stored only on the profile that was walked, and a server that cannot be reached.
#include "browser/listing/StorageUsageStats.h"
#include "storage/ProfileSession.h"

#include "account/EnrolmentReporter.h"
#include "browser/listing/DriveService.h"
#include "core/AppSettings.h"
#include "core/Feedback.h"
#include "core/Services.h"
#include "platform/Clock.h"
#include "shell/StorageUsageTileState.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/MemoryAppEnvironment.h"
#include "support/TestPeers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// A frozen clock lets the stored fetch time be compared exactly.
const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// The three usage fields of a profile. An absent value differs from zero: Figures{} means nothing
// was stored, while 0 is a counted result.
struct Figures {
    std::optional<qint64> timestamp;
    std::optional<qint64> current;
    std::optional<qint64> versioned;
    bool operator==(const Figures&) const = default;
};

// A missing profile gives the same empty Figures as a profile without any, so a test that expects
// Figures{} must check separately that a profile is there.
Figures figuresOf(const std::optional<StorageProfile>& profile)
{
    if (!profile)
        return {};
    return {profile->storageUsageFetchTimestamp, profile->storageUsageCurrentBytes, profile->storageUsageVersionedBytes};
}

// GoogleTest finds this by argument-dependent lookup and prints readable values when a comparison
// fails; it has to stay in the namespace of Figures.
std::ostream& operator<<(std::ostream& out, const Figures& f)
{
    const auto text = [](const std::optional<qint64>& v) { return v ? std::to_string(*v) : std::string("absent"); };
    return out << "{time " << text(f.timestamp) << ", current " << text(f.current) << ", versioned "
               << text(f.versioned) << "}";
}

class StorageUsageStatsTest : public ::testing::Test {
protected:
    // The clock override is global, so TearDown removes it before another test can see it.
    void SetUp() override { Clock::setForTesting([] { return fixedNow; }); }
    void TearDown() override { Clock::reset(); }

    // A versioned bucket: "a.txt" rewritten (10 old bytes, 4 current), "dir/b.bin" (100 bytes)
    // and "gone.txt" (7 bytes) hidden behind a delete marker.
    QString versionedBucket() const
    {
        // The order of calls builds the history. The second upload of a.txt turns the 10-byte one
        // into an older version, and deleting gone.txt without naming a version adds a marker and
        // keeps its 7 bytes. Current data is 4 + 100 = 104 bytes, older data 10 + 7 = 17.
        const QString bucket = peer.freshBucket(true);
        test::putObjectsUnsigned(peer, bucket, {QStringLiteral("a.txt")}, QByteArray(10, 'a'));
        test::putObjectsUnsigned(peer, bucket, {QStringLiteral("a.txt")}, QByteArray(4, 'a'));
        test::putObjectsUnsigned(peer, bucket, {QStringLiteral("dir/b.bin")}, QByteArray(100, 'b'));
        test::putObjectsUnsigned(peer, bucket, {QStringLiteral("gone.txt")}, QByteArray(7, 'g'));
        test::deleteObjectUnsigned(peer, bucket, QStringLiteral("gone.txt"));
        return bucket;
    }

    test::S3Peer peer = test::S3Peer::get();
    test::MemoryAppEnvironment env;
    // References into env, and stats is built from drive and session, so the declaration order
    // matters: members are built from top to bottom and destroyed in reverse.
    AppSettings& settings = env.settings;
    ProfileSession& session = env.session;
    DriveService drive;
    StorageUsageStats stats{drive, session};
};

} // namespace

TEST_F(StorageUsageStatsTest, TotalsFollowTheProfilesVersioningSwitchAndAreSavedWithTheProfile)
{
    const QString bucket = versionedBucket();
    struct Case {
        const char* name;
        // Three states: absent behaves like true and walks the versions, and false alone skips
        // them, which leaves the versioned figure absent rather than 0.
        std::optional<bool> supportVersioning;
        Figures expected;
    };
    const qint64 now = fixedNow.toSecsSinceEpoch();
    const Case cases[] = {
        {"versioning absent: every version walked", std::nullopt, {now, 104, 17}},
        {"versioning on", true, {now, 104, 17}},
        {"versioning off: current objects only", false, {now, 104, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageProfile profile = peer.profile(bucket);
        profile.supportVersioning = c.supportVersioning;
        profile.storageUsageVersionedBytes = 999; // a stale figure the plain walk must clear
        test::run(saveAndActivateProfile(session, profile));

        QList<bool> loadingSeen;
        // The flag is read inside the signal, so the list shows what a listener would see: raised
        // once at the start, lowered once at the end.
        QObject::connect(&stats, &StorageUsageStats::changed, &stats, [&] { loadingSeen.append(stats.loading()); });
        const StorageUsage usage = test::run(stats.fetch());
        // stats outlives this loop pass but loadingSeen does not. Without the disconnect, the next
        // pass would call a lambda that refers to a destroyed list.
        stats.disconnect(&stats);

        EXPECT_EQ(usage.currentBytes, *c.expected.current);
        EXPECT_EQ(usage.versionedBytes, c.expected.versioned);
        EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
        // The session's profile and the stored credentials are checked separately, since a result
        // kept in memory alone would be lost at the next start.
        EXPECT_EQ(figuresOf(session.activeProfile()), c.expected);
        EXPECT_EQ(figuresOf(test::run(readActiveCredentials())), c.expected) << "saved with the profile";
    }
}

TEST_F(StorageUsageStatsTest, AnEmptyBucketStoresZeroes)
{
    test::run(saveAndActivateProfile(session, peer.profile(peer.freshBucket(true))));
    test::run(stats.fetch());
    // The versions were walked and none found, so both totals are 0, not absent.
    EXPECT_EQ(figuresOf(session.activeProfile()), (Figures{fixedNow.toSecsSinceEpoch(), 0, 0}));
}

TEST_F(StorageUsageStatsTest, FiguresAreNotStoredWhenTheActiveProfileChangedDuringTheWalk)
{
    const StorageProfile walked = peer.profile(versionedBucket());
    const StorageProfile other = peer.profile(peer.freshBucket(false));
    // Both profiles are in the list before the walk, so the loop at the end can show that neither
    // received figures.
    test::run(saveProfileToList(session, other));
    test::run(saveAndActivateProfile(session, walked));

    QCoro::Task<StorageUsage> fetching = stats.fetch(); // runs up to its first request
    ASSERT_TRUE(stats.loading());
    // Switches profiles while the walk is suspended. When it resumes, its 104 bytes belong to a
    // bucket that is no longer active and must not land on the other profile.
    session.setActiveProfile(other);
    const StorageUsage usage = test::run(std::move(fetching));

    EXPECT_EQ(usage.currentBytes, 104) << "the walk's result is still returned";
    EXPECT_FALSE(stats.loading());
    EXPECT_EQ(session.activeProfile()->bucketName, other.bucketName);
    EXPECT_EQ(figuresOf(session.activeProfile()), Figures{});
    EXPECT_EQ(figuresOf(test::run(readActiveCredentials())), Figures{}) << "the walked profile was not saved";
    for (const StorageProfile& stored : *session.profiles())
        EXPECT_EQ(figuresOf(stored), Figures{}) << stored.bucketName.toStdString();
}

TEST_F(StorageUsageStatsTest, AnUnreachableServerLowersTheFlagKeepsTheFiguresAndTheTileShowsAMessage)
{
    StorageProfile profile = peer.profile(QStringLiteral("any-bucket"));
    profile.endpoint = QStringLiteral("http://127.0.0.1:9");
    profile.port = 9; // nothing listens on the discard port
    profile.storageUsageFetchTimestamp = 1000;
    profile.storageUsageCurrentBytes = 5;
    profile.storageUsageVersionedBytes = 6;
    test::run(saveAndActivateProfile(session, profile));
    // Taken after activation, so the comparison below shows that a failed walk changes neither the
    // time nor the totals.
    const Figures before = figuresOf(session.activeProfile());

    // Any exception will do, as the exact type depends on the network layer; the flag must come
    // down on this path too.
    EXPECT_ANY_THROW(test::run(stats.fetch()));
    EXPECT_FALSE(stats.loading());
    EXPECT_EQ(figuresOf(session.activeProfile()), before);

    // The tile's refresh catches the failure and tells the user.
    EnrolmentReporter reporter(settings);
    StorageUsageTileState tile(session, stats, reporter);
    // The spy must exist before the refresh starts or it could miss the toast. Its wait counts
    // signals that arrive after the wait begins, so the toast has to come through the event loop
    // once refreshNow is done.
    QSignalSpy toasts(&Feedback::instance(), &Feedback::snackRequested);
    EXPECT_NO_THROW(test::run(tile.refreshNow()));
    ASSERT_TRUE(toasts.wait(2000));
    EXPECT_TRUE(toasts.at(0).at(0).toString().startsWith(QStringLiteral("Could not fetch storage stats: ")))
        << toasts.at(0).at(0).toString().toStdString();
    EXPECT_EQ(toasts.at(0).at(1).value<QColor>(), Feedback::errorToastColor);
    EXPECT_FALSE(tile.loading());
    // The tile goes on showing the old figures after the failure: 5 current and 6 versioned bytes
    // add up to the 11 in the first line.
    EXPECT_EQ(tile.lines(), (QStringList{"11 B used", "5 B of current data", "6 B of versions"}));
}
