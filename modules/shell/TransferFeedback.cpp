/*
 * Wires two signals of the transfer manager to snackbars, with the manager as context object, so
 * both connections end with it.
 */
#include "shell/TransferFeedback.h"

#include "storage/ProfileSession.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"

namespace tessary {

void connectTransferFeedback(TransferManager& manager, const ProfileSession& session)
{
    QObject::connect(&manager, &TransferManager::uploadsFinished, &manager, [] { showUploadsFinishedSnackbar(); });
    // The session is captured by reference and must outlive the manager's signals. Having no
    // active profile counts as not managed.
    QObject::connect(&manager, &TransferManager::downloadForbidden, &manager, [&session] {
        const std::optional<StorageProfile>& profile = session.activeProfile();
        showDownloadForbiddenSnackbar(profile && profile->managedUserId);
    });
}

} // namespace tessary
