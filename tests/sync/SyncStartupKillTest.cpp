// The start-up sync of two pairs SIGKILLed at several moments (as the n-th request reaches the
// server), a file added while the app is down, and a fresh start-up sync: both pairs end as an
// uninterrupted start-up sync leaves them, the new file uploaded, nothing deleted on either side.
#include "SyncPairFixture.h"

#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/UploadPeers.h"
#include "sync/RemoteTrees.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

const QDateTime localTime = QDateTime::fromString(QStringLiteral("2024-01-01T10:00:00.000Z"), Qt::ISODateWithMs);
const QByteArray bigBytes = upload::patternBytes(2 * 1024 * 1024, 9);

// The first pair is the fixture's ("local" <-> "docs/"), the second "photos" <-> "photos/".
struct TwoPairs {
    TwoPairs()
    {
        second = f.pair;
        second.localPath = f.folder.filePath("photos");
        second.remotePath = "photos/";
        QDir().mkpath(second.localPath);
        run(f.settings->insert(f.profile, second));

        // Each pair downloads, uploads and keeps a file that was in step before.
        f.putRemote("r1.txt", "remote one");
        f.putRemote("big.bin", bigBytes);
        f.writeLocal("l1.txt", "local one");
        f.putRemote("same.txt", "same");
        SyncStateEntry row = f.rowFor("same.txt");
        row.remoteServerModified = f.remoteTime("same.txt");
        row.remoteETag = f.remoteETag("same.txt");
        row.localFsModified = localTime;
        f.putRow(row);
        f.writeLocal("same.txt", "same", localTime);

        putObjectsUnsigned(f.peer, f.bucket, {"photos/p1.jpg"}, "photo one");
        writeFile(second.localPath + "/sub/p2.jpg", "photo two");
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The child's start-up sync, killed at the `killAt`-th proxied request (0: never); the number
    // of requests it made.
    int startUp(int killAt)
    {
        QFile profileFile(f.folder.filePath("profile.json"));
        profileFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        profileFile.write(profileToJsonText(f.profile).toUtf8());
        profileFile.close();
        QProcess child;
        int seen = 0;
        f.proxy->setOnRequest([&](const UploadProxy::Request&) {
            if (++seen == killAt)
                child.kill();
        });
        child.start(QStringLiteral(SYNC_TEST_HELPER),
                    {"startup", profileFile.fileName(), f.folder.filePath("data"), f.folder.filePath("child-boxes")});
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
        f.proxy->setOnRequest({});
        const QByteArray out = child.readAllStandardOutput();
        if (killAt == 0)
            EXPECT_EQ(out.trimmed(), "done") << child.readAllStandardError().toStdString();
        else
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
        return seen;
    }

    // Visible files of both sides of both pairs, by "local:" or "remote:" and the path from the
    // bucket root.
    QMap<QString, QByteArray> sides() const
    {
        QMap<QString, QByteArray> files;
        for (const SyncFolder& pair : {f.pair, second}) {
            QDirIterator it(pair.localPath, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString rel = QDir(pair.localPath).relativeFilePath(path);
                if (rel.startsWith(u'.') || rel.contains(QStringLiteral("/.")))
                    continue;
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                files.insert("local:" + pair.remotePath + rel, file.readAll());
            }
        }
        for (const auto& [rel, entry] : run(remoteTree(f.profile, QStringLiteral("/"), QString()))) {
            if (!entry.isFolder)
                files.insert("remote:" + rel, getObjectUnsigned(f.peer, f.bucket, entry.remoteId));
        }
        return files;
    }

    SyncPairFixture f{SyncMode::twoway};
    SyncFolder second;
};

QMap<QString, QByteArray> inStep(bool withNewFile)
{
    QMap<QString, QByteArray> files;
    const QMap<QString, QByteArray> paths{{"docs/r1.txt", "remote one"}, {"docs/big.bin", bigBytes},
                                         {"docs/l1.txt", "local one"},  {"docs/same.txt", "same"},
                                         {"photos/p1.jpg", "photo one"}, {"photos/sub/p2.jpg", "photo two"}};
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        files.insert("local:" + it.key(), it.value());
        files.insert("remote:" + it.key(), it.value());
    }
    if (withNewFile) {
        files.insert("local:photos/new.jpg", "taken while down");
        files.insert("remote:photos/new.jpg", "taken while down");
    }
    return files;
}

TEST(SyncStartupKill, killedStartUpSyncIsFinishedByTheNextStart)
{
    int requests = 0;
    {
        TwoPairs uninterrupted;
        requests = uninterrupted.startUp(0);
        EXPECT_EQ(uninterrupted.sides(), inStep(false));
        for (const SyncFolder& pair : run(uninterrupted.f.settings->listSyncFolders(uninterrupted.f.profile)))
            EXPECT_TRUE(pair.lastSynced) << pair.localPath.toStdString();
    }
    ASSERT_GE(requests, 8);
    for (int killAt = 1; killAt < requests; killAt += std::max(1, requests / 6)) {
        SCOPED_TRACE("killed at request " + std::to_string(killAt) + " of " + std::to_string(requests));
        TwoPairs p;
        p.startUp(killAt);
        TwoPairs::writeFile(p.second.localPath + "/new.jpg", "taken while down");
        p.startUp(0);
        EXPECT_EQ(p.sides(), inStep(true));
        for (const SyncFolder& pair : run(p.f.settings->listSyncFolders(p.f.profile))) {
            EXPECT_TRUE(pair.lastSynced) << pair.localPath.toStdString();
            EXPECT_FALSE(pair.error) << pair.error.value_or("").toStdString();
        }
    }
}

} // namespace
