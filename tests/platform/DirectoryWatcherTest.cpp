/*
 * Runs DirectoryWatcher against real temporary folders and the kernel's inotify queue, with time
 * kept by a manual clock. A test lays out files, calls start(), changes the tree and then calls
 * settle(), which reads the queued events, advances the clock by one quiet period and hands back
 * the reports. Whatever exists before start() belongs to the first walk and is not reported as
 * added, so the place of start() in a test decides what it can expect. Reports and losses collect
 * in two lists, and settle() empties only the list of reports.
 */
#include "platform/DirectoryWatcher.h"
#include "support/Async.h"
#include "support/ManualQuietTimer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tessary {

// GoogleTest finds this through argument-dependent lookup when a comparison fails, so it has to
// stay outside the anonymous namespace below.
void PrintTo(const DirectoryEvent& event, std::ostream* out)
{
    // Indexed by the number of the enum value, so the order here must follow that of
    // DirectoryChange.
    static const char* const names[] = {"added", "modified", "removed"};
    *out << names[int(event.change)] << ' ' << event.path.toStdString() << (event.directory ? " (folder)" : "");
}

namespace {

using test::ManualQuietTimer;

// A real folder under a watcher whose quiet period only passes when the test says so.
class WatchedFolder {
public:
    // The root is a sub-folder of the temporary folder, which leaves room beside it for files that
    // are on the same file system but not watched. The watch is not started here, so a test can
    // fill the tree first.
    explicit WatchedFolder(DirectoryWatcher::AddWatch addWatch = {})
        : root(dir.filePath(QStringLiteral("root"))),
          watcher(root, std::make_unique<ManualQuietTimer>(clock), std::move(addWatch))
    {
        QDir().mkpath(root);
        // Both connections capture this and last as long as the watcher, so the fixture must stay
        // where it was built.
        QObject::connect(&watcher, &DirectoryWatcher::changed, [this](const DirectoryEvent& event) { events.append(event); });
        QObject::connect(&watcher, &DirectoryWatcher::changesLost, [this](const QString& reason) { lost.append(reason); });
    }

    // Starts the watch and waits for its first walk (on a worker thread) to be in.
    void start()
    {
        watcher.start();
        test::waitUntil([this] { return !watcher.isWalking(); });
    }
    QString path(const QString& rel) const { return root + u'/' + rel; }
    void write(const QString& rel, const QByteArray& content = "x")
    {
        // The file is closed when it goes out of scope, so each call ends with the close event
        // that follows a write.
        QFile file(path(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Takes in what the kernel queued, then lets `ms` pass.
    void pass(qint64 ms)
    {
        // Reading comes first: a change still in the kernel queue while the clock moves would
        // start its wait only afterwards and be reported late.
        watcher.readEvents();
        clock->advance(ms);
    }
    QList<DirectoryEvent> settle()
    {
        // Taking the list out leaves it empty, so the next settle() returns only what was reported
        // since this one.
        pass(DirectoryWatcher::quietPeriodMs);
        return std::exchange(events, {});
    }

    // The order of these members matters: root is built from dir, and watcher from root and clock.
    QTemporaryDir dir;
    QString root;
    // Shared with the timer that the watcher owns, which is how a test moves time after handing
    // the timer over.
    std::shared_ptr<ManualQuietTimer::State> clock = std::make_shared<ManualQuietTimer::State>();
    DirectoryWatcher watcher;
    QList<DirectoryEvent> events;
    QStringList lost;
};

DirectoryEvent added(const QString& path, bool directory = false) { return {DirectoryChange::added, path, directory}; }
DirectoryEvent modified(const QString& path) { return {DirectoryChange::modified, path, false}; }
DirectoryEvent removed(const QString& path, bool directory = false) { return {DirectoryChange::removed, path, directory}; }

TEST(DirectoryWatcher, ReportsEachKindOfChangeOnceQuiet)
{
    // Expected events come from a function because their paths depend on the temporary folder made
    // for each case.
    struct Case {
        const char* name;
        std::function<void(WatchedFolder&)> before;
        std::function<void(WatchedFolder&)> change;
        std::function<QList<DirectoryEvent>(WatchedFolder&)> expected;
    };
    const QList<Case> cases{
        {"create", {}, [](WatchedFolder& w) { w.write("a.txt"); },
         [](WatchedFolder& w) { return QList{added(w.path("a.txt"))}; }},
        {"write and close", [](WatchedFolder& w) { w.write("a.txt"); }, [](WatchedFolder& w) { w.write("a.txt", "new"); },
         [](WatchedFolder& w) { return QList{modified(w.path("a.txt"))}; }},
        {"move in",
         [](WatchedFolder& w) {
             QFile outside(w.dir.filePath("in.txt"));
             ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
         },
         [](WatchedFolder& w) { ASSERT_TRUE(QFile::rename(w.dir.filePath("in.txt"), w.path("in.txt"))); },
         [](WatchedFolder& w) { return QList{added(w.path("in.txt"))}; }},
        {"move out", [](WatchedFolder& w) { w.write("a.txt"); },
         [](WatchedFolder& w) { ASSERT_TRUE(QFile::rename(w.path("a.txt"), w.dir.filePath("out.txt"))); },
         [](WatchedFolder& w) { return QList{removed(w.path("a.txt"))}; }},
        {"delete in a sub-folder",
         [](WatchedFolder& w) {
             QDir().mkpath(w.path("sub"));
             w.write("sub/a.txt");
         },
         [](WatchedFolder& w) { ASSERT_TRUE(QFile::remove(w.path("sub/a.txt"))); },
         [](WatchedFolder& w) { return QList{removed(w.path("sub/a.txt"))}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedFolder w;
        // The "create" case has no preparation, and calling an empty std::function would throw.
        if (c.before)
            c.before(w);
        w.start();
        c.change(w);
        // One millisecond short of the quiet period must report nothing; settle() then carries the
        // clock past it.
        w.pass(DirectoryWatcher::quietPeriodMs - 1);
        EXPECT_TRUE(w.events.isEmpty()) << "reported before the path was quiet";
        EXPECT_EQ(w.settle(), c.expected(w));
        EXPECT_TRUE(w.lost.isEmpty()) << w.lost.join(u'\n').toStdString();
    }
}

TEST(DirectoryWatcher, NewFolderIsWatchedAndListedAtOnce)
{
    WatchedFolder w;
    w.start();
    // All of it lands before the watcher reads its first event, so the files inside are written
    // before the new folders have a watch of their own.
    QDir().mkpath(w.path("new/deeper"));
    w.write("new/a.txt");
    w.write("new/deeper/b.txt");
    // Each folder comes before its contents, and every path appears once even though it could be
    // found both by listing and by an event.
    EXPECT_EQ(w.settle(), (QList{added(w.path("new"), true), added(w.path("new/a.txt")), added(w.path("new/deeper"), true),
                                 added(w.path("new/deeper/b.txt"))}));
    // An inotify watch does not cover sub-folders, so this report shows that the nested folder got
    // its own watch.
    w.write("new/deeper/c.txt");
    EXPECT_EQ(w.settle(), QList{added(w.path("new/deeper/c.txt"))});
}

TEST(DirectoryWatcher, FileWrittenInPiecesIsReportedOnceAfterItsLastWrite)
{
    WatchedFolder w;
    w.start();
    const QByteArray path = QFile::encodeName(w.path("big.bin"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    for (int piece = 0; piece < 6; ++piece) {
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        w.pass(500); // 3 s in all, never a quiet second
        EXPECT_TRUE(w.events.isEmpty()) << "reported while still being written, after piece " << piece;
    }
    ::close(fd);
    // The clock already moved 500 ms after the last piece, so a wait counted from that write would
    // be over by now. An empty list means it is counted from the close.
    w.pass(DirectoryWatcher::quietPeriodMs - 1);
    EXPECT_TRUE(w.events.isEmpty());
    // The file did not exist at the start, so its later writes fold into a single "added" and no
    // "modified" follows.
    EXPECT_EQ(w.settle(), QList{added(w.path("big.bin"))});
}

TEST(DirectoryWatcher, BurstOfWritesIsOneReport)
{
    WatchedFolder w;
    w.write("a.txt");
    w.start();
    for (int i = 0; i < 5; ++i) {
        w.write("a.txt", QByteArray::number(i));
        w.pass(200);
    }
    // A report made too early, between two writes, would still be in the list and show up here as
    // a second entry.
    EXPECT_EQ(w.settle(), QList{modified(w.path("a.txt"))});
}

TEST(DirectoryWatcher, TwoLinksToOneFolderShareOneWatchAndReportUnderBoth)
{
    WatchedFolder w;
    const QString target = w.dir.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(target, w.path("one")));
    ASSERT_TRUE(QFile::link(target, w.path("two")));
    // A link back to the root must not be walked for ever.
    ASSERT_TRUE(QFile::link(w.root, w.path("one/loop")));
    w.start();
    // inotify gives the same watch descriptor for the same folder whatever path leads to it, so
    // three watched paths need only two watches.
    EXPECT_EQ(w.watcher.watchCount(), 2); // the root and the target
    EXPECT_EQ(w.watcher.watchedPaths(), (QStringList{w.root, w.path("one"), w.path("two")}));

    // Written through the target's own path, so neither link is named in the change and the
    // watcher has to map it to both.
    QFile file(target + "/x.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(w.settle(), (QList{added(w.path("one/x.txt")), added(w.path("two/x.txt"))}));

    // One link gone: the other one still reports.
    ASSERT_TRUE(QFile::remove(w.path("one")));
    // Clears the events of the link's own removal, so that the next check sees only the write.
    w.settle();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(w.settle(), QList{modified(w.path("two/x.txt"))});
}

TEST(DirectoryWatcher, FolderMovedOutIsNoLongerReported)
{
    WatchedFolder w;
    QDir().mkpath(w.path("sub"));
    w.start();
    // The kernel's watch follows the folder itself and not its path, so it would keep delivering
    // events from the new place unless the watcher drops it.
    ASSERT_TRUE(QDir().rename(w.path("sub"), w.dir.filePath("away")));
    EXPECT_EQ(w.settle(), QList{removed(w.path("sub"), true)});
    QFile file(w.dir.filePath("away/x.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(w.settle(), QList<DirectoryEvent>{});
    EXPECT_EQ(w.watcher.watchedPaths(), QStringList{w.root});
}

// Removed or moved away, the root ends the watch: a moved one would report under its old path.
TEST(DirectoryWatcher, RootGoneEndsTheWatchAndIsReportedLost)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "removed");
        WatchedFolder w;
        QList<bool> lostRoot;
        QObject::connect(&w.watcher, &DirectoryWatcher::rootLost, [&](bool unmounted) { lostRoot.append(unmounted); });
        QDir().mkpath(w.path("sub"));
        w.start();
        // Leaves a change pending when the root goes; the empty result below shows that it is
        // dropped with the watch.
        w.write("sub/a.txt");
        if (moved)
            ASSERT_TRUE(QDir().rename(w.root, w.dir.filePath("away")));
        else
            ASSERT_TRUE(QDir(w.root).removeRecursively());
        EXPECT_EQ(w.settle(), QList<DirectoryEvent>{});
        // Exactly one signal, with false because the root was removed or moved and not unmounted.
        EXPECT_EQ(lostRoot, QList<bool>{false});
        EXPECT_FALSE(w.watcher.isActive());
        if (moved) {
            QFile file(w.dir.filePath("away/b.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(w.settle(), QList<DirectoryEvent>{});
    }
}

TEST(DirectoryWatcher, OverflowOfTheKernelQueueIsReportedAsLost)
{
    WatchedFolder w;
    w.start();
    // Each file queues a create and a close: more than the kernel keeps for an unread watcher.
    int limit = 16384;
    // The limit is a setting of the machine; the value above serves only if this file cannot be
    // opened.
    if (QFile max(QStringLiteral("/proc/sys/fs/inotify/max_queued_events")); max.open(QIODevice::ReadOnly))
        limit = max.readAll().trimmed().toInt();
    ASSERT_LT(limit, 200000) << "too many events to queue in a test";
    // With a limit of 16384 this makes 8202 files and at least 16404 events, 20 over the limit.
    for (int i = 0; i < limit / 2 + 10; ++i) {
        const int fd = ::open(QFile::encodeName(w.path(QString::number(i))).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Made once the queue is full, so its own event is dropped and only a new walk can find the
    // folder.
    QDir().mkpath(w.path("made-meanwhile"));
    w.watcher.readEvents();
    EXPECT_EQ(w.lost, QStringList{"the system's queue of file changes overflowed"});
    // The whole-tree walk that answers it covers what was pending.
    EXPECT_EQ(w.settle(), QList<DirectoryEvent>{});
    EXPECT_TRUE(w.watcher.watchedPaths().contains(w.path("made-meanwhile")));
}

TEST(DirectoryWatcher, FolderThatCannotBeWatchedIsReportedAsLost)
{
    // Stands in for the system call and keeps its contract, -1 with errno set, because the
    // reported reason is expected to hold the error's text.
    const auto failing = [](int fd, const QByteArray& path, std::uint32_t mask) {
        if (path.contains("/full-")) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(fd, path.constData(), mask);
    };
    WatchedFolder w(failing);
    QDir().mkpath(w.path("full-at-start"));
    w.start();
    ASSERT_EQ(w.lost.size(), 1);
    EXPECT_TRUE(w.lost[0].contains(w.path("full-at-start"))) << w.lost[0].toStdString();
    EXPECT_TRUE(w.lost[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));

    QDir().mkpath(w.path("full-later/a"));
    QDir().mkpath(w.path("fine"));
    w.watcher.readEvents();
    // Two folders under "full-later" cannot be watched, yet only one more loss is reported, and it
    // names the upper one.
    ASSERT_EQ(w.lost.size(), 2);
    EXPECT_TRUE(w.lost[1].contains(w.path("full-later"))) << w.lost[1].toStdString();
    EXPECT_TRUE(w.watcher.watchedPaths().contains(w.path("fine")));
}

TEST(DirectoryWatcher, RootThatCannotBeWatchedFailsTheStart)
{
    QTemporaryDir dir;
    DirectoryWatcher missing(dir.filePath("missing"));
    // The error comes straight out of start(), not later through a signal.
    EXPECT_THROW(missing.start(), DirectoryWatchError);
    EXPECT_FALSE(missing.isActive());
}

TEST(DirectoryWatcher, HeldPathIsQuietUntilAQuietPeriodAfterItsRelease)
{
    WatchedFolder w;
    w.start();
    w.watcher.hold(w.path("synced.txt"));
    w.write("synced.txt");
    w.write("other.txt");
    // The clock runs well past the quiet period while the path is held, so other.txt is reported
    // here and synced.txt is not.
    w.pass(5000);
    w.watcher.release(w.path("synced.txt"));
    EXPECT_EQ(w.settle(), QList{added(w.path("other.txt"))});

    w.watcher.hold(w.path("synced.txt"));
    w.write("synced.txt", "again");
    w.watcher.release(w.path("synced.txt"));
    // Moves the clock without reading, so the held write is still in the queue after the release
    // and is read together with the late one.
    w.clock->advance(DirectoryWatcher::quietPeriodMs - 1);
    w.write("synced.txt", "late echo"); // still inside the quiet period after the release
    EXPECT_EQ(w.settle(), QList<DirectoryEvent>{});

    w.write("synced.txt", "the user's edit");
    // "Modified" and not "added": the watcher knows the file exists although its creation was
    // never reported.
    EXPECT_EQ(w.settle(), QList{modified(w.path("synced.txt"))});
}

TEST(DirectoryWatcher, CancelledWatcherReportsNothing)
{
    WatchedFolder w;
    w.start();
    w.write("a.txt");
    // Makes a.txt a pending change before the cancel, while b.txt comes after it; neither may be
    // reported.
    w.watcher.readEvents();
    w.watcher.cancel();
    w.write("b.txt");
    EXPECT_EQ(w.settle(), QList<DirectoryEvent>{});
    EXPECT_FALSE(w.watcher.isActive());
}

} // namespace
} // namespace tessary
