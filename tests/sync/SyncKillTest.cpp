// A two-way run SIGKILLed at several moments (as the n-th request reaches the server), then
// finished by a fresh process: the pair ends as an uninterrupted run leaves it, with no extra
// deletion, no half-written file, and no leftover temporary file uploaded.
#include "SyncPairFixture.h"

#include "support/Async.h"
#include "support/UploadPeers.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

const QDateTime localTime = QDateTime::fromString(QStringLiteral("2024-01-01T10:00:00.000Z"), Qt::ISODateWithMs);
const QByteArray bigBytes = upload::patternBytes(3 * 1024 * 1024, 5); // a download long enough to be cut

// Downloads r1, r2 and big.bin, uploads l1 and l2, deletes dl.txt remotely (deleted locally) and
// dr.txt locally (deleted remotely), and leaves same.txt as it is. A temporary file that a
// download killed in the middle of its body leaves behind is there from the start.
void mixedTree(SyncPairFixture& f)
{
    f.writeLocal(".big.AbCdEfGh.bin", bigBytes.left(100'000));
    f.putRemote("r1.txt", "remote one");
    f.putRemote("sub/r2.txt", "remote two");
    f.putRemote("big.bin", bigBytes);
    f.writeLocal("l1.txt", "local one");
    f.writeLocal("sub/l2.txt", "local two");
    for (const char* name : {"dl.txt", "same.txt"}) {
        f.putRemote(name, name);
        SyncStateEntry row = f.rowFor(name);
        row.remoteServerModified = f.remoteTime(name);
        row.remoteETag = f.remoteETag(name);
        row.localFsModified = localTime;
        f.putRow(row);
    }
    f.writeLocal("same.txt", "same.txt", localTime);
    f.putRemote("dr.txt", "dr");
    const QDateTime before = f.remoteTime("dr.txt");
    f.deleteRemote("dr.txt");
    f.writeLocal("dr.txt", "dr", localTime);
    SyncStateEntry row = f.rowFor("dr.txt");
    row.remoteServerModified = before.addSecs(-60);
    row.localFsModified = localTime;
    f.putRow(row);
}

const QMap<QString, QByteArray> inStep{{"big.bin", bigBytes},          {"l1.txt", "local one"},
                                       {"r1.txt", "remote one"},       {"same.txt", "same.txt"},
                                       {"sub/l2.txt", "local two"},    {"sub/r2.txt", "remote two"}};

// Every visible file under the folder by relative path; temporary dot files are left out.
QMap<QString, QByteArray> localFiles(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDir dir(root);
    for (const QString& rel : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(rel));
        file.open(QIODevice::ReadOnly);
        files.insert(rel, file.readAll());
    }
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QMap<QString, QByteArray> inner = localFiles(dir.filePath(sub));
        for (auto it = inner.begin(); it != inner.end(); ++it)
            files.insert(sub + u'/' + it.key(), it.value());
    }
    return files;
}

class SyncKillTest : public ::testing::Test {
protected:
    // The helper process running the fixture's pair; killed at the `killAt`-th proxied request
    // (0: never). Returns the number of requests it made.
    int runChild(SyncPairFixture& f, int killAt)
    {
        QFile profileFile(f.folder.filePath("profile.json"));
        profileFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        profileFile.write(profileToJsonText(f.profile).toUtf8());
        profileFile.close();
        f.proxy->clearRequests();
        QProcess child;
        int seen = 0;
        f.proxy->setOnRequest([&](const UploadProxy::Request&) {
            if (++seen == killAt)
                child.kill();
        });
        child.start(QStringLiteral(SYNC_TEST_HELPER),
                    {"run", profileFile.fileName(), f.folder.filePath("data"), f.folder.filePath("child-boxes"),
                     f.pair.localPath, f.pair.remotePath});
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
        f.proxy->setOnRequest({});
        const QByteArray out = child.readAllStandardOutput();
        if (killAt == 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(out.trimmed(), "stopped: 0") << child.readAllStandardError().toStdString();
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
        }
        return seen;
    }

    void expectInStep(SyncPairFixture& f)
    {
        EXPECT_EQ(localFiles(f.pair.localPath), inStep);
        EXPECT_TRUE(f.readLocal(".big.AbCdEfGh.bin")) << "left alone";
        EXPECT_EQ(f.remoteFiles(), inStep) << "no temporary file uploaded, nothing else deleted";
    }
};

} // namespace

TEST_F(SyncKillTest, aKilledRunIsFinishedByTheNextProcess)
{
    int requests = 0;
    {
        SyncPairFixture uninterrupted(SyncMode::twoway);
        mixedTree(uninterrupted);
        requests = runChild(uninterrupted, 0);
        expectInStep(uninterrupted);
    }
    // Every request is a kill point, the last one (the listing of the transferred files' times)
    // included.
    ASSERT_GE(requests, 8);
    for (int killAt = 1; killAt <= requests; killAt += std::max(1, requests / 8)) {
        SCOPED_TRACE("killed at request " + std::to_string(killAt) + " of " + std::to_string(requests));
        SyncPairFixture f(SyncMode::twoway);
        mixedTree(f);
        runChild(f, killAt);
        runChild(f, 0);
        expectInStep(f);
        // In step: a further run transfers and deletes nothing.
        runChild(f, 0);
        for (const UploadProxy::Request& request : f.proxy->requests()) {
            EXPECT_TRUE(request.method == "GET" && !request.target.contains("X-Amz-Signature"))
                << request.method.toStdString() << " " << request.target.toStdString();
        }
    }
}
