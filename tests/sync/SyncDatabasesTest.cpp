// The two sync databases on disk: where they live, their schema and a reopen, a writer killed at
// every file step, profiles side by side, and an open that failed once.
#include "core/AppDirectories.h"
#include "helper/CrashRows.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;
namespace crash = tessary::test::crash;

namespace {

QStringList column(SqliteDatabase& database, const QString& sql)
{
    SqliteStatement query = database.prepare(sql);
    QStringList values;
    while (query.step())
        values.append(query.text(0).value_or(QStringLiteral("NULL")));
    return values;
}

// Tables with their columns in order, index names, and the version.
QStringList schemaOf(SqliteDatabase& database)
{
    QStringList schema;
    for (const QString& table : column(database, QStringLiteral("select name from sqlite_master where type = 'table'")))
        schema.append(table + ": " + column(database, "select name from pragma_table_info('" + table + "')").join(u','));
    schema.append("indexes: " + column(database, QStringLiteral("select name from sqlite_master where type = 'index' "
                                                                 "and sql is not null order by name")).join(u','));
    schema.append("user_version: " + column(database, QStringLiteral("pragma user_version")).join(QString()));
    return schema;
}

const QStringList stateSchema{
    "sync: remoteId,localPath,localFsModified,remoteServerModified,lowPrecisionRemoteServerModified,"
    "remoteServerModifiedDeleteMarker,remoteETag,unverifiedRemoteETag,remoteVersionId,ignore,conflict,"
    "conflictType,conflictResolution,created_at,updated_at",
    "indexes: idx_localPath,uq_idx_remoteId_localPath",
    "user_version: 1",
};
const QStringList settingsSchema{
    "sync_settings: localPath,remotePath,mode,lastSynced,enabled,conflict,error,created_at,updated_at",
    "indexes: ",
    "user_version: 1",
};

int rowCount(SqliteDatabase& database, const QString& table)
{
    return column(database, "select count(*) from " + table).value(0).toInt();
}

class SyncDatabasesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        directories.data = AppDirectory{dir.path()};
    }
    void TearDown() override { Platform::resetOverride(); }

    QString profileFolder(const StorageProfile& of) const { return dir.filePath(profileDirectoryKey(of)); }

    QTemporaryDir dir;
    AppDirectories directories;
    StorageProfile profile = crash::profile();
};

} // namespace

TEST_F(SyncDatabasesTest, aNewFileHasTheWholeSchemaAndAReopenKeepsItAndTheRows)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "made" : "reopened");
        SyncStateRepository state(directories);
        SyncSettingsRepository settings(directories);
        EXPECT_EQ(schemaOf(state.openSyncStateDb(profile)), stateSchema);
        EXPECT_EQ(schemaOf(settings.openSyncSettingsDb(profile)), settingsSchema);
        if (round == 0) {
            run(state.insert(profile, crash::stateRow(0)));
            run(settings.insert(profile, crash::folderPair(0)));
        }
        EXPECT_EQ(run(state.findByLocalPath(profile, crash::stateRow(0).remoteId, crash::stateRow(0).localPath)),
                  crash::stateRow(0));
        EXPECT_EQ(run(settings.listSyncFolders(profile)), QList<SyncFolder>{crash::folderPair(0)});
    }
    EXPECT_EQ(QDir(profileFolder(profile)).entryList({QStringLiteral("*.sql")}, QDir::Files),
              (QStringList{QStringLiteral("sync-settings2.sql"), QStringLiteral("sync-state.sql")}));
}

// The child writes state rows and folder pairs into new databases and dies by SIGKILL at SQLite's
// n-th file step, for every n: while each file is made, inside each row's write and between the
// writes. Every file then opens with its whole schema, holds the rows written before the kill,
// each one whole (a conflict mark with its type, a stop with its pair), and takes new rows.
TEST_F(SyncDatabasesTest, aWriterKilledAtAnyStepLeavesTheSchemaAndWholeRows)
{
    const QString helper = QStringLiteral(SYNC_TEST_HELPER);
    QProcess counter;
    counter.start(helper, {QStringLiteral("write"), dir.filePath(QStringLiteral("whole")), QStringLiteral("0")});
    ASSERT_TRUE(counter.waitForFinished(30000));
    const QByteArray report = counter.readAllStandardOutput().trimmed();
    ASSERT_TRUE(report.startsWith("steps: ")) << report.toStdString() << counter.readAllStandardError().toStdString();
    const int steps = report.mid(7).toInt();
    ASSERT_GE(steps, 2 * (crash::stateRows + crash::folderPairs)); // several steps per write

    int killsInsideStateRows = 0;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        const QString folder = dir.filePath(QStringLiteral("killed-%1").arg(step));
        QProcess writer;
        writer.start(helper, {QStringLiteral("write"), folder, QString::number(step)});
        ASSERT_TRUE(writer.waitForFinished(30000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAll().toStdString();

        AppDirectories killed;
        killed.data = AppDirectory{folder};
        SyncStateRepository state(killed);
        SqliteDatabase& stateDb = state.openSyncStateDb(profile);
        ASSERT_EQ(schemaOf(stateDb), stateSchema);
        const int rows = rowCount(stateDb, QStringLiteral("sync"));
        for (int i = 0; i < rows; ++i) {
            const SyncStateEntry expected = crash::stateRow(i);
            const auto found = run(state.findByLocalPath(profile, expected.remoteId, expected.localPath));
            ASSERT_TRUE(found) << "row " << i;
            SyncStateEntry unmarked = *found;
            if (crash::markedAsConflict(i) && found->conflictType) {
                EXPECT_EQ(found->conflict, true);
                EXPECT_EQ(found->conflictType, ConflictType::different_versions);
                EXPECT_TRUE(found->updatedAt);
                unmarked.conflict = false;
                unmarked.conflictType.reset();
                unmarked.updatedAt.reset();
            }
            EXPECT_EQ(unmarked, expected) << "row " << i;
        }
        if (rows > 0 && rows < crash::stateRows)
            ++killsInsideStateRows;
        run(state.insert(profile, crash::stateRow(crash::stateRows)));
        EXPECT_EQ(rowCount(stateDb, QStringLiteral("sync")), rows + 1);

        if (!QFile::exists(folder + u'/' + profileDirectoryKey(profile) + "/sync-settings2.sql"))
            continue;
        SyncSettingsRepository settings(killed);
        ASSERT_EQ(schemaOf(settings.openSyncSettingsDb(profile)), settingsSchema);
        const QList<SyncFolder> pairs = run(settings.listSyncFolders(profile));
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            SyncFolder expected = crash::folderPair(int(i));
            if (crash::stopped(int(i)))
                expected.enabled = pairs[i].enabled; // killed before its stop or after it
            EXPECT_EQ(pairs[i], expected) << "pair " << i;
        }
        run(settings.insert(profile, crash::folderPair(crash::folderPairs)));
        EXPECT_EQ(run(settings.listSyncFolders(profile)).size(), pairs.size() + 1);
    }
    EXPECT_GE(killsInsideStateRows, crash::stateRows - 1);
}

// Runs bound to different profiles use both profiles' files at the same time; each profile's
// folder is named by its host and bucket.
TEST_F(SyncDatabasesTest, eachProfileHasItsOwnFilesOpenSideBySide)
{
    StorageProfile other = profile;
    other.bucketName = QStringLiteral("other");
    SyncStateRepository state(directories);
    SyncSettingsRepository settings(directories);
    run(state.insert(profile, crash::stateRow(1)));
    run(settings.insert(other, crash::folderPair(1)));

    EXPECT_TRUE(run(state.findByLocalPath(profile, crash::stateRow(1).remoteId, crash::stateRow(1).localPath)));
    EXPECT_FALSE(run(state.findByLocalPath(other, crash::stateRow(1).remoteId, crash::stateRow(1).localPath)));
    EXPECT_TRUE(run(settings.listSyncFolders(profile)).isEmpty());
    EXPECT_EQ(run(settings.listSyncFolders(other)).size(), 1);
    for (const StorageProfile& each : {profile, other}) {
        EXPECT_TRUE(QFile::exists(profileFolder(each) + "/sync-state.sql"));
        EXPECT_TRUE(QFile::exists(profileFolder(each) + "/sync-settings2.sql"));
    }
}

// An open that failed (here: the data folder could not be made) is tried again on the next call,
// so the folder fixed later works without a restart. Where the app keeps no local folders the
// databases are refused with a clear error.
TEST_F(SyncDatabasesTest, aFailedOpenIsTriedAgainAndTheWebIsRefused)
{
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);
    AppDirectories broken;
    broken.data = AppDirectory{blocked};
    SyncStateRepository state(broken);
    SyncSettingsRepository settings(broken);
    EXPECT_THROW(run(state.insert(profile, crash::stateRow(0))), std::exception);
    EXPECT_THROW(run(settings.listSyncFolders(profile)), std::exception);

    ASSERT_TRUE(QFile::remove(blocked));
    EXPECT_GT(run(state.insert(profile, crash::stateRow(0))), 0);
    EXPECT_TRUE(run(settings.listSyncFolders(profile)).isEmpty());

    Platform::overrideForTesting(PlatformKind::Web);
    SyncStateRepository web(directories);
    try {
        run(web.listConflicts(profile));
        ADD_FAILURE() << "the web opened a sync database";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "Web not supported");
    }
}
