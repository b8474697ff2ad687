// A run that would delete most of what one side of a pair holds deletes nothing there: an
// emptied folder, an unmounted drive under the pair, a remote prefix emptied by another client.
#include "SyncRunnerFixture.h"

#include "support/Async.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// Twelve synced files, two at the root and ten in "sub", and a dot-file that is never synced.
QStringList syncedFiles()
{
    QStringList names{"a.txt", "b.txt"};
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("sub/%1.txt").arg(i));
    return names;
}

void syncTwelveFiles(SyncPairFixture& f)
{
    for (const QString& name : syncedFiles())
        f.writeLocal(name, name.toUtf8());
    f.writeLocal(".hidden", "never synced");
    // The second run adds the row of the folder "sub", which both sides now hold.
    for (int run = 0; run < 2; ++run)
        ASSERT_FALSE(f.sync());
    ASSERT_EQ(f.remoteFiles().keys(), syncedFiles());
    ASSERT_EQ(f.rowCount(), 13);
    // Delete markers made from now on are newer than every row's server time.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(20);
}

QStringList localFiles(const SyncPairFixture& f)
{
    QStringList files;
    for (const QString& name : syncedFiles())
        if (QFile::exists(f.localPath(name)))
            files.append(name);
    return files;
}

int deleteRequests(const SyncPairFixture& f)
{
    int count = 0;
    for (const UploadProxy::Request& request : f.proxy->requests())
        count += request.method == "DELETE" ? 1 : 0;
    return count;
}

void removeLocal(SyncPairFixture& f, const QStringList& names)
{
    for (const QString& name : names)
        ASSERT_TRUE(QFile::remove(f.localPath(name)));
}

void removeRemote(SyncPairFixture& f, const QStringList& names)
{
    for (const QString& name : names)
        f.deleteRemote(name);
}

QString refusal(const SyncPairFixture& f, int count, const char* side)
{
    return QStringLiteral("Sync [%1] would delete %2 of 12 files in the %3; nothing was deleted")
        .arg(f.pair.localPath)
        .arg(count)
        .arg(QLatin1String(side));
}

} // namespace

TEST(SyncDeletionGuard, RunThatWouldDeleteMostOfOneSideDeletesNothingThere)
{
    const QStringList all = syncedFiles();
    const QStringList sub = all.mid(2);
    const QStringList five = all.mid(0, 5);
    struct Case {
        const char* name;
        SyncMode mode;
        std::function<void(SyncPairFixture&)> empty;
        int refused; // 0: the deletions go through
        const char* side;
        QStringList remoteLeft;
        QStringList localLeft;
    };
    const QList<Case> cases{
        {"local folder emptied but its dot-file", SyncMode::twoway, [&](SyncPairFixture& f) { removeLocal(f, all); },
         12, "remote folder", all, {}},
        {"local sub-folder emptied (a drive unmounted there)", SyncMode::tocloud,
         [&](SyncPairFixture& f) { removeLocal(f, sub); }, 10, "remote folder", all, all.mid(0, 2)},
        {"remote prefix emptied", SyncMode::twoway, [&](SyncPairFixture& f) { removeRemote(f, all); }, 12,
         "local folder", {}, all},
        {"remote sub-folder emptied", SyncMode::tolocal, [&](SyncPairFixture& f) { removeRemote(f, sub); }, 10,
         "local folder", all.mid(0, 2), all},
        {"five local files removed", SyncMode::twoway, [&](SyncPairFixture& f) { removeLocal(f, five); }, 0, "",
         all.mid(5), all.mid(5)},
        {"five remote files removed", SyncMode::twoway, [&](SyncPairFixture& f) { removeRemote(f, five); }, 0, "",
         all.mid(5), all.mid(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncPairFixture f(SyncMode::twoway);
        syncTwelveFiles(f);
        f.pair.mode = c.mode;
        c.empty(f);
        f.proxy->clearRequests();
        const LogCapture log(syncLoggerName(f.pair));
        if (!c.refused) {
            EXPECT_FALSE(f.sync());
            EXPECT_EQ(f.remoteFiles().keys(), c.remoteLeft);
            EXPECT_EQ(localFiles(f), c.localLeft);
            EXPECT_EQ(f.rowCount(), 8);
            continue;
        }
        const QString message = refusal(f, c.refused, c.side);
        try {
            f.sync();
            ADD_FAILURE() << "the run did not fail";
        } catch (const SyncError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), message);
        }
        EXPECT_EQ(f.remoteFiles().keys(), c.remoteLeft);
        EXPECT_EQ(localFiles(f), c.localLeft);
        EXPECT_EQ(deleteRequests(f), 0);
        EXPECT_EQ(f.rowCount(), 13);
        EXPECT_TRUE(log.lines().contains("SEVERE " + message)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(f.storedPair().error, message);
    }
}

// Removing the files one by one is what the watcher reports: every path run meets the same guard.
TEST(SyncDeletionGuard, WatchedFolderEmptiedDeletesNothingRemotely)
{
    SyncRunnerFixture f(SyncMode::twoway);
    syncTwelveFiles(f);
    run(f.runner->startWatchers(f.profile));
    f.settleWatcher();
    removeLocal(f, syncedFiles());
    f.settleWatcher();
    f.waitIdle();
    EXPECT_TRUE(f.engineRuns.contains("sub/0.txt")) << f.engineRuns.join(u',').toStdString();
    EXPECT_EQ(f.remoteFiles().keys(), syncedFiles());
    EXPECT_EQ(f.rowCount(), 13);
    EXPECT_EQ(f.storedPair().error, refusal(f, 12, "remote folder"));
}
