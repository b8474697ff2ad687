#include "core/AppDirectories.h"

#include "platform/Platform.h"

#include <QDir>
#include <QStandardPaths>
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

// Opens the folder itself (never what a link points to) and checks and narrows it through the
// open descriptor, so it cannot be swapped between the check and the change.
void securePrivateDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

} // namespace

void ensurePrivateDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno != EEXIST)
            fail(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError()));
        struct stat info {};
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            // A link where the folder belongs: remove the link only (never what it points to)
            // and create the real folder; if something is put there again in between, the
            // checks below refuse it.
            if (::unlink(native.constData()) != 0)
                fail(QStringLiteral("Cannot remove the link %1: %2").arg(path, systemError()));
            if (::mkdir(native.constData(), 0700) != 0)
                fail(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError()));
        }
    }
    securePrivateDirectory(path);
}

AppDirectory AppDirectory::subdirectory(const QString& name) const
{
    const QString cleaned = QDir::cleanPath(name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || cleaned == QLatin1String("..")
        || cleaned.startsWith(QLatin1String("../")))
        fail(QStringLiteral("Not a subfolder name: %1").arg(name));
    const QString child = path + QLatin1Char('/') + name;
    if (!QDir().mkpath(child))
        fail(QStringLiteral("Cannot create the folder %1").arg(child));
    return {child};
}

QCoro::Task<> initAppDirectories(AppDirectories& directories)
{
    if (Platform::isWeb())
        co_return;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (data.isEmpty() || cache.isEmpty())
        fail(QStringLiteral("This system reports no data or cache folder."));
    if (!QDir().mkpath(data))
        fail(QStringLiteral("Cannot create the folder %1").arg(data));
    if (!QDir().mkpath(cache))
        fail(QStringLiteral("Cannot create the folder %1").arg(cache));
    const QString temp = cache + QStringLiteral("/tessary");
    ensurePrivateDirectory(temp);
    directories.data = AppDirectory{data};
    directories.temp = AppDirectory{temp};
}

} // namespace tessary
