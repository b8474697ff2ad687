#pragma once

#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>

namespace tessary {

class AccountClient;
class OfflineFilesStore;
class ProfileActivationSteps;
class TransferManager;

// Signs the account client out when the profile is managed by its current user; a profile of
// another user, or an unmanaged one, has no session here to end. A refusal of the account
// service is logged at SEVERE ("Log-out request has failed. Error: ...") and swallowed: the
// session has already ended on this side. Other failures propagate.
QCoro::Task<> signOutAccountForProfile(AccountClient& client, StorageProfile profile);

// The drawer's "Sign out" once confirmed, and the end of an account deletion:
//  1. stops the profile's running services;
//  2. starts the client's sign-out for the active profile without waiting for it (its failure is
//     logged, never thrown), so no step below needs the network;
//  3. writes the transfer queues' pending saves while the profile is still active;
//  4. removes the active profile (removeActiveProfileForSignOut: a managed one stays listed without
//     its S3 keys) and the master key of the single-profile versions;
//  5. forgets the master key text of the run;
//  6. empties, in memory only, the transfers, the waiting queue and the offline ids;
//  7. opens "/loginS3" through the steps' navigation.
// There is no share-intent state to clear on this platform.
QCoro::Task<> signOutToS3Login(ProfileActivationSteps& steps, AccountClient& client, TransferManager& transferManager,
                               OfflineFilesStore& offlineFiles);

} // namespace tessary
