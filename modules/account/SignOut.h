#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

class ProfileActivationSteps;
class TransferManager;

// The drawer's "Sign out" once confirmed: stops the profile's running services, empties the
// transfers and the waiting queue (their pending saves written first, nothing saved after),
// removes the active profile and opens "/loginS3" through the steps' navigation.
//
// The hosted account's session is not ended here yet: that step (signing the account client out
// for a managed profile of its user) comes with the account settings. There is no share-intent
// state to clear either.
QCoro::Task<> signOutToS3Login(ProfileActivationSteps& steps, TransferManager& transferManager);

} // namespace tessary
