#include "platform/DirectoryWatcher.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {

namespace {

constexpr std::uint32_t watchMask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM
                                    | IN_DELETE_SELF | IN_MOVE_SELF | IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

std::optional<struct stat> statusOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QStringList namesIn(const QString& path)
{
    QStringList names;
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return names; // gone since its event, or not readable: its own watch failed already
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

bool isAtOrAfter(const timespec& time, const timespec& since)
{
    return time.tv_sec > since.tv_sec || (time.tv_sec == since.tv_sec && time.tv_nsec >= since.tv_nsec);
}

// Every entry: what a folder made or moved in holds.
constexpr timespec longAgo{std::numeric_limits<time_t>::min(), 0};

// A change time after every change made so far and at or before every change made from the return
// on. Changes are stamped with the coarse clock, or with the fine one for a file whose times were
// read since its last change, and the coarse clock can lag the fine one by more than a tick: so
// the coarse clock is waited for until it passes the fine time of now (a few milliseconds).
timespec nextChangeTime()
{
    timespec fine{};
    ::clock_gettime(CLOCK_REALTIME, &fine);
    timespec coarse{};
    for (::clock_gettime(CLOCK_REALTIME_COARSE, &coarse); isAtOrAfter(fine, coarse);
         ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse))
        ::usleep(200);
    return coarse;
}

} // namespace

DirectoryWatcher::TreeWalk DirectoryWatcher::walkTree(int fd, const AddWatch& addWatch, const QString& root,
                                                      const QString& top, std::optional<timespec> changedSince)
{
    TreeWalk walk;
    // The folders from the root down to `top`'s parent: a link back to one of them is a loop.
    QList<FolderId> chain;
    for (QString folder = top; isUnder(folder, root) && folder != root;) {
        folder = folder.left(folder.lastIndexOf(u'/'));
        if (const auto status = statusOf(folder))
            chain.prepend({status->st_dev, status->st_ino});
    }
    std::function<void(const QString&)> enter = [&](const QString& path) {
        const std::optional<struct stat> status = statusOf(path);
        if (!status || !S_ISDIR(status->st_mode))
            return;
        const FolderId id{status->st_dev, status->st_ino};
        if (chain.contains(id))
            return;
        const int wd = addWatch(fd, QFile::encodeName(path), watchMask);
        if (wd < 0) {
            // Gone again, or replaced by a file, since it was listed: its removal is reported.
            if (errno != ENOENT && errno != ENOTDIR)
                walk.failed.append(path + " (" + systemError(errno) + u')');
            return;
        }
        walk.watches[wd].append(path);
        // The root was watched before the time: its own events tell what changed in it.
        const bool catchUp = changedSince && path != root;
        // Entries made, removed or renamed here since the time may have gone by before the watch:
        // which ones only a walk of the whole tree can tell.
        if (const auto watched = statusOf(path); catchUp && watched && isAtOrAfter(watched->st_mtim, *changedSince))
            walk.changedFolders.append(path);
        chain.append(id);
        for (const QString& name : namesIn(path)) {
            const QString child = path + u'/' + name;
            const std::optional<struct stat> childStatus = statusOf(child);
            const bool childIsFolder = childStatus && S_ISDIR(childStatus->st_mode);
            if (catchUp && childStatus && isAtOrAfter(childStatus->st_ctim, *changedSince))
                walk.found.append({DirectoryChange::added, child, childIsFolder});
            if (childIsFolder)
                enter(child);
        }
        chain.removeLast();
    };
    enter(top);
    return walk;
}

DirectoryWatcher::DirectoryWatcher(QString root, std::unique_ptr<QuietTimer> timer, AddWatch addWatch)
    : root_(std::move(root)), timer_(timer ? std::move(timer) : std::make_unique<SystemQuietTimer>()),
      addWatch_(addWatch ? std::move(addWatch) : AddWatch([](int fd, const QByteArray& path, std::uint32_t mask) {
          return ::inotify_add_watch(fd, path.constData(), mask);
      }))
{
    while (root_.size() > 1 && root_.endsWith(u'/'))
        root_.chop(1);
    qRegisterMetaType<DirectoryEvent>();
}

DirectoryWatcher::~DirectoryWatcher()
{
    cancel();
}

void DirectoryWatcher::start()
{
    const std::optional<struct stat> status = statusOf(root_);
    if (!status || !S_ISDIR(status->st_mode))
        throw DirectoryWatchError(("Cannot watch " + root_ + ": it is not a folder").toStdString());
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        throw DirectoryWatchError(("Cannot watch " + root_ + ": " + systemError(errno)).toStdString());
    const int rootWatch = addWatch_(fd_, QFile::encodeName(root_), watchMask);
    rootWatch_ = rootWatch;
    if (rootWatch < 0) {
        const int error = errno;
        cancel();
        throw DirectoryWatchError(("Cannot watch " + root_ + ": " + systemError(error)).toStdString());
    }
    // The walk runs on a worker thread (it takes long in a big tree). Its changes wait in the
    // kernel's queue until the walk is in; what changed in a folder before the walk reached it is
    // found by its time of change. The walk has a descriptor of its own: a cancel meanwhile never
    // lets it add watches under a number the system has given out again.
    const timespec since = nextChangeTime();
    const int walkFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (walkFd < 0) {
        const int error = errno;
        cancel();
        throw DirectoryWatchError(("Cannot watch " + root_ + ": " + systemError(error)).toStdString());
    }
    firstWalk_ = std::make_unique<QFutureWatcher<TreeWalk>>();
    connect(firstWalk_.get(), &QFutureWatcherBase::finished, this, &DirectoryWatcher::finishFirstWalk);
    firstWalk_->setFuture(QtConcurrent::run([walkFd, addWatch = addWatch_, root = root_, since] {
        TreeWalk walk = walkTree(walkFd, addWatch, root, root, since);
        ::close(walkFd);
        return walk;
    }));
}

void DirectoryWatcher::cancel()
{
    firstWalk_.reset(); // its result is dropped
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    rootWatch_ = -1;
    timer_->cancel();
    timerSet_ = false;
    watches_.clear();
    watchedAt_.clear();
    pending_.clear();
}

QStringList DirectoryWatcher::watchedPaths() const
{
    QStringList paths;
    for (const QStringList& under : watches_)
        paths += under;
    std::sort(paths.begin(), paths.end());
    return paths;
}

void DirectoryWatcher::readEvents()
{
    if (fd_ < 0 || firstWalk_)
        return; // while the first walk goes, what happens waits in the kernel's queue
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    while (fd_ >= 0) {
        const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length <= 0)
            break; // EAGAIN: all read
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            handleEvent(event->wd, event->mask, name);
            offset += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (!failedWatches_.isEmpty())
        reportLost("Cannot watch " + failedWatches_.join(QStringLiteral(", ")));
    failedWatches_.clear();
    if (const std::optional<bool> unmounted = std::exchange(rootLost_, std::nullopt)) {
        cancel();
        Q_EMIT rootLost(*unmounted);
    }
}

void DirectoryWatcher::handleEvent(int wd, std::uint32_t mask, const QString& name)
{
    if (rootLost_)
        return; // the rest of the queue is about the folder that went away
    if (wd == rootWatch_ && (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
        // A moved root would go on reporting under its old path; an unmounted one reports nothing more.
        rootLost_ = bool(mask & IN_UNMOUNT);
        return;
    }
    if (mask & IN_Q_OVERFLOW) {
        // Folders made while events were lost are watched from now on.
        watchTree(root_, false);
        reportLost(QStringLiteral("the system's queue of file changes overflowed"));
        return;
    }
    if (mask & IN_IGNORED) {
        for (const QString& path : watches_.take(wd))
            watchedAt_.remove(path);
        return;
    }
    const bool directory = mask & IN_ISDIR;
    // A copy: the handling below may add and drop watches.
    const QStringList bases = watches_.value(wd);
    for (const QString& base : bases) {
        const QString path = name.isEmpty() ? base : base + u'/' + name;
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            note(DirectoryChange::removed, base, true);
        } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
            note(DirectoryChange::added, path, directory);
            if (directory)
                watchTree(path, true);
        } else if (mask & IN_CLOSE_WRITE) {
            note(DirectoryChange::modified, path, false);
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            note(DirectoryChange::removed, path, directory);
            // A link to a folder goes without IN_ISDIR.
            if (directory || watchedAt_.contains(path))
                forgetTree(path);
        } else if (mask & (IN_MODIFY | IN_ATTRIB)) {
            touch(path);
        }
    }
}

void DirectoryWatcher::watchTree(const QString& top, bool report)
{
    takeWalk(walkTree(fd_, addWatch_, root_, top, report ? std::optional<timespec>(longAgo) : std::nullopt));
    if (!report && !failedWatches_.isEmpty()) {
        reportLost("Cannot watch " + failedWatches_.join(QStringLiteral(", ")));
        failedWatches_.clear();
    }
}

void DirectoryWatcher::takeWalk(const TreeWalk& walk)
{
    for (auto it = walk.watches.cbegin(); it != walk.watches.cend(); ++it) {
        // Two links to one folder give one descriptor, which then reports under both paths.
        QStringList& paths = watches_[it.key()];
        for (const QString& path : it.value()) {
            if (!paths.contains(path))
                paths.append(path);
            watchedAt_.insert(path);
        }
    }
    for (const DirectoryEvent& found : walk.found)
        note(DirectoryChange::added, found.path, found.directory);
    failedWatches_ += walk.failed;
}

void DirectoryWatcher::finishFirstWalk()
{
    const TreeWalk walk = firstWalk_->result();
    firstWalk_.reset();
    takeWalk(walk);
    if (!failedWatches_.isEmpty()) {
        reportLost("Cannot watch " + failedWatches_.join(QStringLiteral(", ")));
        failedWatches_.clear();
    } else if (!walk.changedFolders.isEmpty()) {
        reportLost("Changed while the watch was set up: " + walk.changedFolders.join(QStringLiteral(", ")));
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DirectoryWatcher::readEvents);
    readEvents();
}

void DirectoryWatcher::forgetTree(const QString& path)
{
    for (auto it = watches_.begin(); it != watches_.end();) {
        it->removeIf([&](const QString& watched) {
            if (!isUnder(watched, path))
                return false;
            watchedAt_.remove(watched);
            return true;
        });
        if (!it->isEmpty()) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(fd_, it.key());
        it = watches_.erase(it);
    }
}

void DirectoryWatcher::note(DirectoryChange change, const QString& path, bool directory)
{
    if (isQuietened(path))
        return;
    const qint64 due = timer_->nowMs() + quietPeriodMs;
    auto found = pending_.find(path);
    if (found == pending_.end()) {
        pending_.insert(path, {change, directory, due});
    } else {
        // A file made and then written is still new.
        if (!(found->change == DirectoryChange::added && change == DirectoryChange::modified))
            found->change = change;
        found->directory = directory;
        found->dueMs = due;
    }
    schedule();
}

void DirectoryWatcher::touch(const QString& path)
{
    auto found = pending_.find(path);
    if (found == pending_.end() || isQuietened(path))
        return;
    found->dueMs = timer_->nowMs() + quietPeriodMs;
    schedule();
}

bool DirectoryWatcher::isQuietened(const QString& path)
{
    if (held_.contains(path))
        return true;
    const auto until = quietUntil_.find(path);
    if (until == quietUntil_.end())
        return false;
    if (timer_->nowMs() < *until)
        return true;
    quietUntil_.erase(until);
    return false;
}

void DirectoryWatcher::hold(const QString& path)
{
    held_.insert(path);
    pending_.remove(path);
}

void DirectoryWatcher::release(const QString& path)
{
    // What the app's own change queued is dropped while the path is still held.
    readEvents();
    held_.remove(path);
    quietUntil_.insert(path, timer_->nowMs() + quietPeriodMs);
}

void DirectoryWatcher::schedule()
{
    // Quiet periods only ever end later, so a timer set for an earlier end just finds nothing due
    // yet and is set again: noting a path stays cheap in a burst of thousands.
    if (timerSet_ || pending_.isEmpty())
        return;
    qint64 first = std::numeric_limits<qint64>::max();
    for (const Pending& pending : std::as_const(pending_))
        first = std::min(first, pending.dueMs);
    timerSet_ = true;
    timer_->schedule(first - timer_->nowMs(), [this] {
        timerSet_ = false;
        reportDue();
    });
}

void DirectoryWatcher::reportDue()
{
    const qint64 now = timer_->nowMs();
    QList<DirectoryEvent> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->dueMs > now) {
            ++it;
            continue;
        }
        due.append({it->change, it.key(), it->directory});
        it = pending_.erase(it);
    }
    std::sort(due.begin(), due.end(), [](const DirectoryEvent& a, const DirectoryEvent& b) { return a.path < b.path; });
    schedule();
    QPointer<DirectoryWatcher> self(this);
    for (const DirectoryEvent& event : due) {
        if (!self || !isActive())
            return;
        Q_EMIT changed(event);
    }
}

void DirectoryWatcher::reportLost(const QString& reason)
{
    // Whoever hears this walks the whole tree, which also finds every change still pending.
    pending_.clear();
    Q_EMIT changesLost(reason);
}

} // namespace tessary
