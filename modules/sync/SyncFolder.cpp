/*
 * Derives a pair's names from its two paths and decides which rows belong to it.
 */
#include "sync/SyncFolder.h"

#include "platform/Hashes.h"

namespace tessary {

QString syncPairKey(const SyncFolder& folder)
{
    // Hashing each path first gives two parts of fixed length, so moving characters from one path
    // to the other changes the key.
    return sha256Hex(sha256(folder.localPath.toUtf8()) + sha256(folder.remotePath.toUtf8()));
}

QString syncLoggerName(const SyncFolder& folder)
{
    return QStringLiteral("sync-") + syncPairKey(folder).left(10);
}

bool pairCovers(const SyncFolder& folder, const QString& remoteId, const QString& localPath)
{
    // With the slash added, "/a/bc" does not count as lying under "/a/b".
    const QString folderPrefix = folder.localPath.endsWith(u'/') ? folder.localPath : folder.localPath + u'/';
    const bool local = localPath == folder.localPath || localPath.startsWith(folderPrefix);
    return local && (folder.remotePath == QLatin1String("/") || remoteId.startsWith(folder.remotePath));
}

} // namespace tessary
