// The local tree on a temporary folder: hidden names, links followed, loops cut, one folder
// reached twice, what stops the walk, and file times as they are stored.
#include "platform/Logger.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"
#include "sync/LocalTree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tessary;
using test::run;

namespace {

// Given to the walk's Logger and to the LogCapture alike, so that the captured lines are the
// walk's own.
const QString loggerName = QStringLiteral("sync-0123456789");

// "rel folder" or "rel file"; every entry's localPath must be the root, "/" and its key.
QStringList linesOf(const SyncTree& tree, const QString& root)
{
    // The lines keep the tree's own iteration order and are not sorted here, so comparing them
    // also checks the order of the walk.
    QStringList lines;
    for (const auto& [rel, entry] : tree) {
        lines.append(rel + (entry.isFolder ? " folder" : " file"));
        EXPECT_EQ(entry.localPath, root + u'/' + rel);
        // Both directions count: a file without a time fails, and so does a folder that has one.
        EXPECT_EQ(entry.localFsModified.has_value(), !entry.isFolder) << rel.toStdString();
    }
    return lines;
}

class LocalTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QTemporaryDir dir;
};

void file(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    test::writeFile(path, "x");
}

// The target is stored as written, so a relative one is resolved from the folder that holds the
// link, not from the test's root. The parent folders are made first, since symlink() makes none.
void link(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Keeps a Unix domain socket's file in place while the case runs.
void socketFile(const QString& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly shorter, so at least one zero byte of the cleared address is left to end the path.
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::copy(name.begin(), name.end(), address.sun_path);
    // bind() is what creates the file. Closing the descriptor does not remove it, so the walk
    // still meets a socket there.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(socket);
}

} // namespace

TEST_F(LocalTreeTest, theWalkFollowsLinksAndCutsLoops)
{
    struct Case {
        const char* name;
        std::function<void(const QString& root)> build;
        QStringList expected;
        QStringList logged;
    };
    const QList<Case> cases{
        {"hidden names are kept, entries come by name with each folder's content after it",
         [](const QString& root) {
             // Made in another order than expected: "/b.txt" comes first here but last in the
             // result, and ".dir" comes before ".hidden" with its content in between.
             for (const char* path : {"/b.txt", "/.hidden", "/.dir/x", "/a/c.txt", "/a/.d/e"})
                 file(root + path);
         },
         {".dir folder", ".dir/x file", ".hidden file", "a folder", "a/.d folder", "a/.d/e file", "a/c.txt file",
          "b.txt file"},
         {}},
        {"links to a file and to a folder are followed under their own names",
         [](const QString& root) {
             // One link is absolute and one relative. linesOf() expects the localPath of
             // "ld/f.txt" to run through the link, not through "target".
             file(root + "/target/f.txt");
             link(root + "/target/f.txt", root + "/lf");
             link("target", root + "/ld");
         },
         {"ld folder", "ld/f.txt file", "lf file", "target folder", "target/f.txt file"},
         {}},
        {"a link to the folder itself or to an ancestor is listed, not entered",
         [](const QString& root) {
             file(root + "/sub/f");
             // Each link leads back to a folder the walk is already inside: ".." from "sub" is the
             // root, "." is "deeper" itself, and the last names the root by its full path.
             // Entering one would never end.
             link("..", root + "/sub/up");
             link(".", root + "/sub/deeper/self");
             link(root, root + "/top");
         },
         {"sub folder", "sub/deeper folder", "sub/deeper/self folder", "sub/f file", "sub/up folder", "top folder"},
         {"WARNING Link loop, not followed: sub/deeper/self", "WARNING Link loop, not followed: sub/up",
          "WARNING Link loop, not followed: top"}},
        {"a folder two links reach side by side is walked under both",
         [](const QString& root) {
             // "t" is reached four times but never from inside itself, so this is no loop. A walk
             // that skipped every folder seen before, instead of just the ancestors, would lose
             // "l2/f" and fail here.
             file(root + "/t/f");
             link("t", root + "/l1");
             link(root + "/t", root + "/l2");
             link("../t", root + "/l3/inner");
         },
         {"l1 folder", "l1/f file", "l2 folder", "l2/f file", "l3 folder", "l3/inner folder", "l3/inner/f file",
          "t folder", "t/f file"},
         {}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString root = dir.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        cases[i].build(root);
        // Made anew for each case and before the walk starts, so it holds the warnings of this
        // walk alone.
        test::LogCapture logs(loggerName);
        EXPECT_EQ(linesOf(run(localTree(root, Logger(loggerName))), root), cases[i].expected);
        EXPECT_EQ(logs.lines(), cases[i].logged);
    }
}

// An entry that is neither file nor folder stops the walk with its type's name.
TEST_F(LocalTreeTest, anEntryOfAnotherKindStopsTheWalk)
{
    // The first link has no target and the next two point at each other; neither resolves to an
    // entry, hence the same type for both. The fifo and the socket do exist, but are neither file
    // nor folder.
    const QList<std::pair<std::function<void(const QString&)>, QString>> cases{
        {[](const QString& root) { link("nowhere", root + "/gone"); }, "Unknown file type: notFound"},
        {[](const QString& root) { link("b", root + "/a"), link("a", root + "/b"); }, "Unknown file type: notFound"},
        {[](const QString& root) { ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0); },
         "Unknown file type: pipe"},
        {[](const QString& root) { socketFile(root + "/socket"); }, "Unknown file type: unixDomainSock"},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].second.toStdString());
        const QString root = dir.filePath(QString::number(i));
        // Also creates "sub", which mkfifo() and bind() would not do. With the odd entry one level
        // down, the error has to come out of a nested folder.
        file(root + "/sub/ok.txt");
        cases[i].first(root + "/sub");
        try {
            run(localTree(root, Logger(loggerName)));
            ADD_FAILURE() << "the walk went on";
        } catch (const LocalTreeError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), cases[i].second);
        }
    }
}

// Linux keeps nanoseconds; the tree holds the time cut to milliseconds in UTC, the same time the
// upload and download recorders store for the file, so an unchanged file compares equal.
TEST_F(LocalTreeTest, fileTimesAreCutToMillisecondsAsStored)
{
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    file(path);
    // The first value is the access time, the second the modification time. Rounding .123999999
    // would give 124 ms and cutting gives 123; reading the access time by mistake would end in
    // 999.
    const timespec times[2] = {{1700000000, 999999999}, {1700000000, 123999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    const SyncTree tree = run(localTree(dir.path(), Logger(loggerName)));
    ASSERT_TRUE(tree.find("a.txt"));
    const QDateTime modified = *tree.find("a.txt")->localFsModified;
    EXPECT_EQ(modified, QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
    // Checked on its own because QDateTime's equality compares the moment and ignores the time
    // spec. For the same reason the next line can compare with lastModified(), which is in local
    // time.
    EXPECT_EQ(modified.timeSpec(), Qt::UTC);
    EXPECT_EQ(modified, QFileInfo(path).lastModified());
}
