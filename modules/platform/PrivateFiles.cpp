#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw AppDirectoryError(message.toStdString());
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens the folder itself (never what a link points to, unless links are followed) and checks
// and narrows it through the open descriptor, so it cannot be swapped between the check and the
// change.
void securePrivateDirectory(const QString& path, FolderLink link)
{
    const QByteArray native = QFile::encodeName(path);
    const int noFollow = link == FolderLink::replace ? O_NOFOLLOW : 0;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
    if (fd < 0)
        fail(QStringLiteral("Cannot open the folder %1: %2").arg(path, systemError()));
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    const QString statError = systemError();
    bool ok = statted && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 0777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    const QString changeError = systemError();
    ::close(fd);
    if (!statted)
        fail(QStringLiteral("Cannot inspect the folder %1: %2").arg(path, statError));
    if (info.st_uid != ::geteuid())
        fail(QStringLiteral("The folder %1 belongs to another user.").arg(path));
    if (!ok)
        fail(QStringLiteral("Cannot make the folder %1 private: %2").arg(path, changeError));
}

// Sets the file's mode to 0600 through its own descriptor. Without O_CREAT in flags a missing
// file is left missing.
void securePrivateFile(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags, 0600);
    if (fd < 0) {
        if (errno == ENOENT && !(flags & O_CREAT))
            return;
        fail(QStringLiteral("Cannot open %1: %2").arg(path, systemError()));
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && (info.st_mode & 0777) != 0600)
        ok = ::fchmod(fd, 0600) == 0;
    const QString error = systemError();
    ::close(fd);
    if (!ok)
        fail(QStringLiteral("Cannot make %1 private: %2").arg(path, error));
}

} // namespace

void ensurePrivateDirectory(const QString& path, FolderLink link)
{
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("Cannot create the folder %1").arg(parent));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno != EEXIST)
            fail(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError()));
        struct stat info {};
        if (link == FolderLink::replace && ::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            // Remove the link only and create the real folder; if something is put there again
            // in between, the checks below refuse it.
            if (::unlink(native.constData()) != 0)
                fail(QStringLiteral("Cannot remove the link %1: %2").arg(path, systemError()));
            if (::mkdir(native.constData(), 0700) != 0)
                fail(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError()));
        }
    }
    securePrivateDirectory(path, link);
}

void ensurePrivateFile(const QString& path)
{
    securePrivateFile(path, O_CREAT);
}

void narrowExistingFile(const QString& path)
{
    securePrivateFile(path, 0);
}

} // namespace tessary
