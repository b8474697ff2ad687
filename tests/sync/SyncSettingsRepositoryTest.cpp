// The folder pairs: the filters of the two reads, every update on its own row, the stored time
// forms, and a mode name the reader does not know.
#include "core/AppDirectories.h"
#include "platform/Clock.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "sync/SyncSettingsRepository.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

class SyncSettingsRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        directories.data = AppDirectory{dir.path()};
        profile.host = QStringLiteral("s3.example.com");
        profile.bucketName = QStringLiteral("pairs");
        Clock::setForTesting([] { return QDateTime(QDate(2024, 7, 1), QTime(9, 15, 0, 250), Qt::UTC); });
    }
    // The test clock is global and would otherwise stay set for later tests.
    void TearDown() override { Clock::reset(); }

    static SyncFolder pair(const QString& localPath, const QString& remotePath, bool enabled = true)
    {
        SyncFolder folder;
        folder.localPath = localPath;
        folder.remotePath = remotePath;
        folder.enabled = enabled;
        return folder;
    }
    QStringList localPaths(const QList<SyncFolder>& folders) const
    {
        QStringList paths;
        for (const SyncFolder& folder : folders)
            paths.append(folder.localPath);
        return paths;
    }
    // Reads one column as the text in the database, past the repository's own conversion; SQL NULL
    // comes back as nullopt. The column name goes into the statement as it is, so a caller adds
    // any quotes it needs.
    std::optional<QString> stored(const SyncFolder& folder, const QString& column)
    {
        SqliteStatement query = repository.openSyncSettingsDb(profile).prepare(
            "select " + column + " from sync_settings where localPath = ? and remotePath = ?");
        query.bind(folder.localPath).bind(folder.remotePath);
        EXPECT_TRUE(query.step());
        return query.text(0);
    }

    // Declared first and so destroyed last: the directory is removed only after the repository is
    // gone. The repository has to stay below directories, which its initializer uses.
    QTemporaryDir dir;
    AppDirectories directories;
    StorageProfile profile;
    SyncSettingsRepository repository{directories};
};

} // namespace

// All pairs, or only the enabled or stopped ones, in the order they were written; an insert of
// the same two paths replaces the pair (which then comes last), another remote path is another
// pair.
TEST_F(SyncSettingsRepositoryTest, pairsAreListedWholeOrByTheirEnabledFlag)
{
    // Fills every optional field, so that comparing whole folders later shows a field lost on the
    // way.
    SyncFolder docs = pair("/home/u/docs", "docs/");
    docs.mode = SyncMode::tocloud_compat;
    docs.conflict = true;
    docs.error = QStringLiteral("Missing local folder");
    docs.lastSynced = QDateTime(QDate(2024, 6, 30), QTime(18, 0, 1, 5), Qt::LocalTime);
    run(repository.insert(profile, docs));
    run(repository.insert(profile, pair("/home/u/music", "music/", false)));
    run(repository.insert(profile, pair("/home/u/docs", "other/")));
    docs.mode = SyncMode::tolocal_keepdeleted;
    // Same two paths as the first insert, so the old row is replaced and the pair moves from first
    // to last place.
    run(repository.insert(profile, docs));

    const QList<SyncFolder> all = run(repository.listSyncFolders(profile));
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], pair("/home/u/music", "music/", false));
    EXPECT_EQ(all[1], pair("/home/u/docs", "other/"));
    EXPECT_EQ(all[2], docs);
    EXPECT_EQ(localPaths(run(repository.listSyncFolders(profile, true))),
              (QStringList{"/home/u/docs", "/home/u/docs"}));
    EXPECT_EQ(localPaths(run(repository.listSyncFolders(profile, false))), QStringList{"/home/u/music"});

    EXPECT_EQ(run(repository.findEnabledSyncFolder(profile, pair("/home/u/docs", "docs/"))), docs);
    // The pair passed in says enabled, but the stored flag decides, and music was stored as
    // stopped.
    EXPECT_EQ(run(repository.findEnabledSyncFolder(profile, pair("/home/u/music", "music/"))), std::nullopt);
    // The remote path has to match exactly: "docs" without its slash is not "docs/".
    EXPECT_EQ(run(repository.findEnabledSyncFolder(profile, pair("/home/u/docs", "docs"))), std::nullopt);
}

// Each update changes the row of its two paths only and stamps it with the local time; the last
// sync time comes back as the time it stored.
TEST_F(SyncSettingsRepositoryTest, updatesChangeTheirOwnPairAndStoreLocalTimes)
{
    const SyncFolder docs = pair("/home/u/docs", "docs/");
    // Shares the local path with docs, so an update that looked at the local path alone would
    // change this row too.
    const SyncFolder nearby = pair("/home/u/docs", "docs/sub/");
    run(repository.insert(profile, docs));
    run(repository.insert(profile, nearby));

    const QDateTime synced = run(repository.setLastSynced(profile, docs));
    EXPECT_EQ(synced, Clock::now());
    // The updates return the number of rows they changed.
    EXPECT_EQ(run(repository.setError(profile, docs, QStringLiteral("Sync failed"))), 1);
    EXPECT_EQ(run(repository.setConflict(profile, docs, true)), 1);
    EXPECT_EQ(run(repository.setEnabled(profile, docs, false)), 1);

    // The text carries no zone. Deriving it from the clock keeps the check valid whatever zone the
    // machine is in.
    const QString localText = Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_EQ(stored(docs, QStringLiteral("\"lastSynced\"")), localText);
    EXPECT_EQ(stored(docs, QStringLiteral("updated_at")), localText);
    EXPECT_EQ(stored(docs, QStringLiteral("\"enabled\"")), QStringLiteral("0"));
    // An insert leaves the update time empty, so a value here would mean that an update hit the
    // wrong row.
    EXPECT_EQ(stored(nearby, QStringLiteral("updated_at")), std::nullopt);

    SyncFolder expected = docs;
    expected.lastSynced = synced;
    expected.error = QStringLiteral("Sync failed");
    expected.conflict = true;
    expected.enabled = false;
    EXPECT_EQ(run(repository.listSyncFolders(profile)), (QList<SyncFolder>{expected, nearby}));

    // No error is stored as NULL, not as an empty text.
    EXPECT_EQ(run(repository.setError(profile, docs, std::nullopt)), 1);
    EXPECT_EQ(stored(docs, QStringLiteral("error")), std::nullopt);
    EXPECT_EQ(run(repository.remove(profile, docs)), 1);
    EXPECT_EQ(run(repository.listSyncFolders(profile)), QList<SyncFolder>{nearby});
    // An update of a removed pair changes nothing and does not bring the row back.
    EXPECT_EQ(run(repository.setEnabled(profile, docs, true)), 0);
}

TEST_F(SyncSettingsRepositoryTest, aModeNameTheReaderDoesNotKnowFailsTheRead)
{
    const SyncFolder docs = pair("/home/u/docs", "docs/");
    run(repository.insert(profile, docs));
    // Written past the repository, whose insert takes an enum value and so cannot produce this
    // name. Both the list and the single lookup have to refuse it.
    repository.openSyncSettingsDb(profile).exec("update sync_settings set mode = 'SyncMode.twoway'");
    EXPECT_THROW(run(repository.listSyncFolders(profile)), SyncRecordError);
    EXPECT_THROW(run(repository.findEnabledSyncFolder(profile, docs)), SyncRecordError);
}
