#pragma once

// The app's stores and services a sign-out touches, for one test case: preferences in memory, the
// test peers' keyring under a service name of the case's own, boxes and the data folder in
// temporary folders, a real transfer manager and offline store, and a hosted account ready to sign
// in (SignedInAccount).
#include "account/AccountSettings.h"
#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "platform/SecureStorage.h"
#include "support/MemoryAppEnvironment.h"
#include "support/SignedInAccount.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace tessary::test {

class SignOutScenario {
public:
    static inline const QString masterKey = QStringLiteral("bWFzdGVyIGtleSBvZiB0aGUgdGVzdA==");

    SignOutScenario();
    ~SignOutScenario();
    SignOutScenario(const SignOutScenario&) = delete;
    SignOutScenario& operator=(const SignOutScenario&) = delete;

    // Of the active profile: an upload in the map and another in the waiting queue, both saves
    // still pending, and an entry kept offline ("docs/kept.txt").
    void fillQueuesAndOfflineFiles();
    // The stored value of a per-profile box, or none.
    std::optional<QString> stored(const StorageProfile& profile, const QString& box, const QString& key);
    // signOutToS3Login with steps that record the navigation in `navigated`.
    void signOut();
    // Activation steps that record their navigation in `navigated`.
    ProfileActivationStepsFactory activationSteps();
    // What the account section's sign-out uses: those steps, the transfer manager and the offline
    // store.
    AccountSettings::SignOutParts signOutParts();

    QTemporaryDir boxDir;
    QTemporaryDir dataDir;
    QTemporaryDir files;
    MemoryAppEnvironment env;
    KeychainSecureStorage keyring{QStringLiteral("Tessary-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    MemoryPreferences& preferences = env.preferences;
    ProfileSession& session = env.session;
    AppDirectories directories;
    NotificationService notifications;
    DriveService drive;
    DownloadService downloads{session};
    UploadService uploads;
    std::unique_ptr<TransferManager> manager;
    std::unique_ptr<OfflineFilesStore> offline;
    std::unique_ptr<SignedInAccount> account;
    QStringList navigated;

    // An upload of a small file made for it, into "docs/".
    UploadTransfer queuedUpload(const QString& name);
};

} // namespace tessary::test
