#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <stdexcept>

namespace tessary {

// An entry of the document cache that could not be deleted. The text names the entry and the
// reason; the entries after it were left in place.
class DocumentCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes the regular files under directory take, walked recursively. Symbolic links add
// nothing and are not followed (a link to a large file or folder elsewhere is not the cache's),
// nor do directories or special files; a missing directory measures 0. Subfolders that cannot be
// read are skipped.
qint64 cacheDirectorySize(const QString& directory);

// cacheDirectorySize on a worker thread, so a large cache never stalls the screen.
QCoro::Task<qint64> measureCacheDirectory(QString directory);

// Deletes every entry of directory (folders with their contents, links as links, never their
// targets) and keeps the directory itself. The first entry that cannot be deleted stops the
// clearing with DocumentCacheError. A missing directory has nothing to clear.
void clearCacheDirectory(const QString& directory);

} // namespace tessary
