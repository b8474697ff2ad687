#include "transfers/TransferManager.h"

#include "platform/Platform.h"

namespace tessary {

void TransferManager::updateNotification(FileTransferType)
{
    if (!Platform::isAndroid())
        return;
}

} // namespace tessary
