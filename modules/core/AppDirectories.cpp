/*
 * Creates the app's private folders and hands out paths below them. initAppDirectories fills the
 * data and cache roots once; stores then call subdirectory on a root to get a folder of their own.
 * Both go through ensurePrivateDirectory for each folder they make, and problems found here are
 * thrown as AppDirectoryError.
 */
#include "core/AppDirectories.h"

#include "platform/Platform.h"

#include <QDir>
#include <QStandardPaths>

namespace tessary {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw AppDirectoryError(message.toStdString());
}

} // namespace

AppDirectory AppDirectory::subdirectory(const QString& name) const
{
    // The cleaned form shows whether a name leaves the folder: "a/../../b" becomes "../b" and is
    // refused, while "a//b" becomes "a/b" and passes. A name that merely begins with two dots,
    // such as "..x", is allowed.
    const QString cleaned = QDir::cleanPath(name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || cleaned == QLatin1String("..")
        || cleaned.startsWith(QLatin1String("../")))
        fail(QStringLiteral("Not a subfolder name: %1").arg(name));
    // Links inside a private folder can only be the user's own.
    ensurePrivateDirectory(path, FolderLink::follow);
    QString child = path;
    // Goes from the outermost level inwards, so "a/b" makes "a" private before "b" is made inside
    // it.
    for (const QString& level : cleaned.split(QLatin1Char('/'))) {
        child += QLatin1Char('/') + level;
        ensurePrivateDirectory(child, FolderLink::follow);
    }
    return {child};
}

QCoro::Task<> initAppDirectories(AppDirectories& directories)
{
    if (!Platform::hasLocalAppFolders())
        co_return;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (data.isEmpty() || cache.isEmpty())
        fail(QStringLiteral("This system reports no data or cache folder."));
    const QString temp = cache + QStringLiteral("/tessary");
    ensurePrivateDirectory(data, FolderLink::follow);
    ensurePrivateDirectory(temp, FolderLink::replace);
    // Assigned only after both folders are ready, so a failure above leaves neither of them
    // changed.
    directories.data = AppDirectory{data};
    directories.temp = AppDirectory{temp};
}

} // namespace tessary
