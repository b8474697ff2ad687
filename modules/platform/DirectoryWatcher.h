#pragma once

#include "platform/QuietTimer.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <ctime>

class QSocketNotifier;

namespace tessary {

// The root of a watch could not be watched (missing, not a folder, not readable).
class DirectoryWatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DirectoryChange { added, modified, removed };

struct DirectoryEvent {
    DirectoryChange change = DirectoryChange::modified;
    QString path;           // absolute: the root, "/" and the path below it
    bool directory = false; // a folder was made, moved or removed (or the root itself)

    bool operator==(const DirectoryEvent&) const = default;
};

// Reports the files and folders added, modified and removed anywhere below a folder, over
// inotify: one watch per folder (links followed, as the sync's local walk follows them), a
// folder made or moved in is watched and listed at once, so what was written into it before its
// watch existed is still reported. The first walk of the tree runs on a worker thread; what is
// made or written meanwhile is reported once it is in (isWalking).
//
// A path is reported once it has been quiet for quietPeriodMs: a file still being written
// (IN_MODIFY, IN_ATTRIB) keeps putting its report off, so a half-written file is never reported.
// Changes that could not be followed (the kernel's queue overflowed, a folder that could not be
// watched, such as past the system's limit of watches) are reported as lost: only a walk of the
// whole tree finds them. The root itself removed, moved away or unmounted ends the watch, which
// then reports the root lost (and nothing more).
class DirectoryWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 quietPeriodMs = 1000;

    // inotify_add_watch; tests stand in a failing one.
    using AddWatch = std::function<int(int fd, const QByteArray& path, std::uint32_t mask)>;

    // Without a timer the system's clock is used.
    explicit DirectoryWatcher(QString root, std::unique_ptr<QuietTimer> timer = nullptr, AddWatch addWatch = {});
    ~DirectoryWatcher() override;

    // Watches the root, and starts the walk that watches the tree below it. Throws
    // DirectoryWatchError when the root itself cannot be watched.
    void start();
    // The first walk is still going.
    bool isWalking() const { return bool(firstWalk_); }
    // Ends the watch: nothing is reported any more. The object stays (and stays cancelled).
    void cancel();
    bool isActive() const { return fd_ >= 0; }
    const QString& root() const { return root_; }

    // Reads what the kernel has queued; the event loop calls it when there is something to read,
    // and release() before it lets a path go. Tests call it to take in what they just did. Nothing
    // is read while the first walk goes.
    void readEvents();

    // Changes to `path` are the app's own (a sync writing or removing it): they are dropped until
    // release(), and for a quiet period after it.
    void hold(const QString& path);
    void release(const QString& path);

    // Folders watched now, each under every path it was reached by.
    int watchCount() const { return int(watches_.size()); }
    QStringList watchedPaths() const;

Q_SIGNALS:
    void changed(const tessary::DirectoryEvent& event);
    void changesLost(const QString& reason);
    // The watch has ended: `unmounted` when a file system was unmounted from the root, else the
    // root was removed or moved away.
    void rootLost(bool unmounted);

private:
    struct Pending {
        DirectoryChange change;
        bool directory;
        qint64 dueMs;
    };

    // The watches a walk added, what it found to report, the folders it could not watch, and
    // those whose entries changed since its time.
    struct TreeWalk {
        QHash<int, QStringList> watches;
        QList<DirectoryEvent> found;
        QStringList failed;
        QStringList changedFolders;
    };

    // Watches `top` and every folder below it on `fd`; what it holds is found when it changed at
    // or after `changedSince`. Touches nothing of a watcher, so it runs on any thread.
    static TreeWalk walkTree(int fd, const AddWatch& addWatch, const QString& root, const QString& top,
                             std::optional<timespec> changedSince);
    void handleEvent(int wd, std::uint32_t mask, const QString& name);
    // Watches `path` and every folder below it; with `report`, also reports what it holds.
    void watchTree(const QString& path, bool report);
    void takeWalk(const TreeWalk& walk);
    void finishFirstWalk();
    void forgetTree(const QString& path);
    void note(DirectoryChange change, const QString& path, bool directory);
    void touch(const QString& path);
    bool isQuietened(const QString& path);
    void schedule();
    void reportDue();
    void reportLost(const QString& reason);

    QString root_;
    std::unique_ptr<QuietTimer> timer_;
    AddWatch addWatch_;
    int fd_ = -1;
    int rootWatch_ = -1;
    std::optional<bool> rootLost_; // unmounted or not, until reported
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QFutureWatcher<TreeWalk>> firstWalk_;
    QHash<int, QStringList> watches_; // descriptor -> every path it was added under
    QSet<QString> watchedAt_;         // every path of watches_
    QHash<QString, Pending> pending_;
    bool timerSet_ = false;
    QSet<QString> held_;
    QHash<QString, qint64> quietUntil_;
    QStringList failedWatches_;
};

} // namespace tessary

Q_DECLARE_METATYPE(tessary::DirectoryEvent)
