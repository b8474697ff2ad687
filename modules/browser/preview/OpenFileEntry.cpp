/*
 * Takes a tapped file through a chain of checks in which the first match ends the call, so their
 * order decides the outcome. What passes them all is pushed as a preview page through the router.
 */
#include "browser/preview/OpenFileEntry.h"

#include "browser/listing/DriveState.h"
#include "browser/preview/EncryptedVideoProbe.h"
#include "browser/preview/PreviewDispatch.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "platform/Platform.h"

namespace tessary {

namespace {

bool isTrash(LocationKind kind)
{
    return kind == LocationKind::TrashRootLocation || kind == LocationKind::TrashFolderLocation;
}

} // namespace

QCoro::Task<> openFileEntry(EntryActionContext context, RemoteEntry entry)
{
    const std::optional<StorageProfile> profile = context.parts.driveState.locationProfile();
    if (!profile)
        throw NoActiveProfileError();
    // A versioned trash lists delete markers, whose content is an older version.
    if (isTrash(context.location.kind) && profile->supportVersioning.value_or(true)) {
        // An unset supportVersioning counts as versioned, so trash entries get past this point
        // only when the profile says false outright.
        Feedback::instance().showToast(trashPreviewMessage);
        co_return;
    }
    if (!isPreviewable(entry)) {
        Feedback::instance().showSnackMessage(Platform::opensFilesWithSystemApps() ? notPreviewableMessage
                                                                                   : notPreviewableOnWebMessage);
        co_return;
    }
    // Comes after the isPreviewable() check, so an encrypted video that fails that one ends at the
    // snackbar. Without an encryption key a video takes the ordinary preview page below.
    if (profile->encryptionKey && entry.type == QLatin1String("video")) {
        co_await openEncryptedVideo(context, entry, *profile, Router::Operation::Push);
        co_return;
    }
    const QString location = filePreviewLocation(entry.id);
    co_await context.router.navigate(Router::Operation::Push, location);
}

} // namespace tessary
