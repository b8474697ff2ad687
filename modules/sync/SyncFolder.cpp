#include "sync/SyncFolder.h"

#include "storage/SigV4.h"

namespace tessary {

QString syncPairKey(const SyncFolder& folder)
{
    return sha256Hex(sha256(folder.localPath.toUtf8()) + sha256(folder.remotePath.toUtf8()));
}

QString syncLoggerName(const SyncFolder& folder)
{
    return QStringLiteral("sync-") + syncPairKey(folder).left(10);
}

} // namespace tessary
