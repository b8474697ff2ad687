// The shared SQLite wrapper: a creation killed at any step, a second connection's write lock, and
// files only their owner can read.
#include "helper/LargeSchema.h"
#include "platform/SqliteDatabase.h"
#include "PlatformTestHelper.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace tessary;
using test::permissionsOf;

namespace {

qint64 single(SqliteDatabase& database, const char* sql)
{
    SqliteStatement query = database.prepare(QString::fromLatin1(sql));
    EXPECT_TRUE(query.step()) << sql;
    return query.number(0).value_or(-1);
}

SqliteDatabase openLarge(const QString& path)
{
    return SqliteDatabase(path, QStringLiteral("the test database"), test::largeSchema);
}

class SqliteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QTemporaryDir dir;
};

} // namespace

// The child creates a database whose schema spans many pages and dies by SIGKILL at SQLite's n-th
// file step, for every n of a whole creation: before the WAL switch, between it and the schema's
// commit, inside the commit and after it. Each file then opens and works, with the whole schema:
// a creation that did not commit is made again.
TEST_F(SqliteDatabaseTest, aCreationKilledAtAnyStepLeavesAFileThatOpensAndWorks)
{
    QProcess counter;
    counter.start(test::platformTestHelper(), {QStringLiteral("database-create"), dir.filePath(QStringLiteral("whole.sql")), QStringLiteral("0")});
    ASSERT_TRUE(counter.waitForFinished(30000));
    const QByteArray report = counter.readAllStandardOutput().trimmed();
    ASSERT_TRUE(report.startsWith("steps: ")) << report.toStdString() << counter.readAllStandardError().toStdString();
    const int steps = report.mid(7).toInt();
    ASSERT_GE(steps, 20); // the schema's pages, so kills land inside the commit too

    for (int step = 1; step <= steps; ++step) {
        const QString path = dir.filePath(QStringLiteral("killed-%1.sql").arg(step));
        QProcess creator;
        creator.start(test::platformTestHelper(), {QStringLiteral("database-create"), path, QString::number(step)});
        ASSERT_TRUE(creator.waitForFinished(30000));
        ASSERT_EQ(creator.exitStatus(), QProcess::CrashExit) << "step " << step << ": " << creator.readAll().toStdString();

        SqliteDatabase database = openLarge(path);
        EXPECT_EQ(single(database, "pragma user_version"), 1) << "step " << step;
        EXPECT_EQ(single(database, "select count(*) from notes"), test::largeSchemaRows) << "step " << step;
        database.exec("insert into notes (body) select 'after the kill'");
        EXPECT_EQ(single(database, "select count(*) from notes"), test::largeSchemaRows + 1) << "step " << step;
    }
}

// A second connection (another thread here, another process alike) writes while the first holds
// the write lock: it waits for the commit instead of failing with "database is locked".
TEST_F(SqliteDatabaseTest, aWriteWaitsForAnotherConnectionsTransaction)
{
    const QString path = dir.filePath(QStringLiteral("shared.sql"));
    SqliteDatabase holder = openLarge(path);
    SqliteDatabase waiter = openLarge(path);
    holder.exec("begin immediate");
    holder.exec("insert into notes (body) select 'holder'");
    std::atomic<bool> writing = false;
    std::thread committer([&] {
        while (!writing)
            QThread::msleep(1);
        // The waiter is inside its write by now (or fails at once without a busy timeout).
        QThread::msleep(200);
        holder.exec("commit");
    });
    writing = true;
    EXPECT_NO_THROW(waiter.exec("insert into notes (body) select 'waiter'"));
    committer.join();
    EXPECT_EQ(single(waiter, "select count(*) from notes"), test::largeSchemaRows + 2);
}

// The file and the -wal and -shm files SQLite adds are the owner's alone from the start, whatever
// the umask; files left wider (by an older version, or by hand) are narrowed when opened.
TEST_F(SqliteDatabaseTest, theFilesAreTheOwnersAloneAndWiderOnesAreNarrowed)
{
    const test::UsualUmask umask;
    const QString path = dir.filePath(QStringLiteral("private.sql"));
    {
        SqliteDatabase database = openLarge(path);
        for (const QString& file : {path, path + "-wal", path + "-shm"})
            EXPECT_EQ(permissionsOf(file), 0600u) << file.toStdString();
    }

    // A connection of someone else keeps -wal and -shm in place while they are made wider.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "insert into notes (body) select 'other'", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const QString& file : {path, path + "-wal", path + "-shm"})
        test::setPermissions(file, 0644);
    {
        SqliteDatabase database = openLarge(path);
        for (const QString& file : {path, path + "-wal", path + "-shm"})
            EXPECT_EQ(permissionsOf(file), 0600u) << file.toStdString();
        EXPECT_EQ(single(database, "select count(*) from notes"), test::largeSchemaRows + 1);
    }
    sqlite3_close(other);
}
