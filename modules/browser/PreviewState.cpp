#include "browser/PreviewState.h"

#include "platform/Logger.h"
#include "platform/SecretMask.h"
#include "transfers/DownloadErrors.h"

namespace tessary {

void onPreviewError(const std::exception_ptr& error)
{
    // The text of a request's failure may hold the presigned address it went to.
    instanceLogger().warning(QStringLiteral("Preview failed. Error: ") + maskUrlQueries(downloadErrorText(error)));
}

} // namespace tessary
