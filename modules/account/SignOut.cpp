#include "account/SignOut.h"

#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "transfers/TransferManager.h"

namespace tessary {

QCoro::Task<> signOutToS3Login(ProfileActivationSteps& steps, TransferManager& transferManager)
{
    co_await ProfileService::stopProfileServices(steps);
    // While the profile is still active: its pending queue saves land in its own boxes, and the
    // emptied collections are never written over them.
    co_await transferManager.clearForSignOut();
    ProfileSession& session = steps.session();
    co_await removeActiveProfile(session);
    // A profile still held only by the single-profile preferences of older versions has no
    // "credentials" entry: it is removed from there, so no credentials survive the sign-out.
    if (std::optional<StorageProfile> left = session.activeProfile()) {
        co_await removeProfile(session, std::move(*left));
        session.setActiveProfile(std::nullopt);
        session.notifyListeners();
    }
    steps.navigate(QStringLiteral("/loginS3"));
}

} // namespace tessary
