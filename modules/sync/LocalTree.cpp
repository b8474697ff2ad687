#include "sync/LocalTree.h"

#include "platform/Logger.h"
#include "sync/LocalFileStatus.h"

#include <QFile>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace tessary {

namespace {

[[noreturn]] void failSystem(const QString& what, const QString& path, int error)
{
    throw LocalTreeError((what + path + ": " + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// The names in a folder, sorted, so a walk meets them in the same order every time.
QStringList namesIn(const QString& path)
{
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        failSystem(QStringLiteral("Cannot list "), path, errno);
    QStringList names;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// The status of what path names, links followed; none for a dangling link (or a loop of links,
// which leads nowhere either).
std::optional<struct stat> statusOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return status;
    if (errno == ENOENT || errno == ELOOP)
        return std::nullopt;
    failSystem(QStringLiteral("Cannot read "), path, errno);
}

QString typeName(const std::optional<struct stat>& status)
{
    if (!status)
        return QStringLiteral("notFound");
    if (S_ISFIFO(status->st_mode))
        return QStringLiteral("pipe");
    if (S_ISSOCK(status->st_mode))
        return QStringLiteral("unixDomainSock");
    return QStringLiteral("other");
}

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

class Walk {
public:
    Walk(QString root, Logger logger) : root_(std::move(root)), logger_(std::move(logger)) {}

    SyncTree run()
    {
        const std::optional<struct stat> status = statusOf(root_);
        if (!status)
            failSystem(QStringLiteral("Cannot list "), root_, ENOENT);
        enter(root_, {}, *status);
        return std::move(tree_);
    }

private:
    void enter(const QString& folder, const QString& rel, const struct stat& status)
    {
        chain_.append({status.st_dev, status.st_ino});
        for (const QString& name : namesIn(folder))
            visit(folder.endsWith(u'/') ? folder + name : folder + u'/' + name, rel.isEmpty() ? name : rel + u'/' + name);
        chain_.removeLast();
    }

    void visit(const QString& path, const QString& rel)
    {
        const std::optional<struct stat> status = statusOf(path);
        if (status && S_ISREG(status->st_mode)) {
            SyncStateEntry file;
            file.localPath = path;
            file.localFsModified = localModificationTime(*status);
            tree_.insert(rel, file);
            return;
        }
        if (!status || !S_ISDIR(status->st_mode))
            throw LocalTreeError(("Unknown file type: " + typeName(status)).toStdString());
        SyncStateEntry folder;
        folder.localPath = path;
        folder.isFolder = true;
        tree_.insert(rel, folder);
        // Only the path from the root is checked: a folder that two links reach side by side is
        // walked under both, or its files would look deleted under the one left out.
        if (chain_.contains(FileId{status->st_dev, status->st_ino})) {
            logger_.warning("Link loop, not followed: " + rel);
            return;
        }
        enter(path, rel, *status);
    }

    QString root_;
    Logger logger_;
    QList<FileId> chain_;
    SyncTree tree_;
};

} // namespace

QCoro::Task<SyncTree> localTree(QString localRoot, Logger logger)
{
    // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
    QFuture<SyncTree> walk = QtConcurrent::run([root = std::move(localRoot), log = std::move(logger)] {
        return Walk(root, log).run();
    });
    try {
        co_return co_await walk;
    } catch (const QUnhandledException& failure) {
        // Qt carries only its own exceptions across threads as they are; the walk's come wrapped.
        std::rethrow_exception(failure.exception());
    }
}

} // namespace tessary
