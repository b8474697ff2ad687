#include "browser/preview/PreviewState.h"

#include "platform/Logger.h"
#include "platform/SecretMask.h"
#include "transfers/DownloadErrors.h"
#include "transfers/TransfersNavigation.h"

namespace tessary {

void logPreviewFailure(const QString& text)
{
    // The text of a request's failure may hold the presigned address it went to: every address's
    // query goes, not only the values named as secrets.
    instanceLogger().warning(QStringLiteral("Preview failed. Error: ") + maskUrlQueries(maskSecrets(text)));
}

void onPreviewError(const std::exception_ptr& error, const std::optional<StorageProfile>& profile)
{
    if (mapDownloadError(error).status == 403)
        showDownloadForbiddenSnackbar(profile && profile->managedUserId);
    logPreviewFailure(downloadErrorText(error));
}

} // namespace tessary
