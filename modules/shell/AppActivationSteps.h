#pragma once

#include "profiles/ProfileActivationSteps.h"

#include <functional>
#include <memory>

namespace tessary {

class AccountClient;
class AppRoot;
class AppStateScope;
class Services;

// The activation steps over the app's real services: from the provider tree, the app-state scope,
// the root and the account client. Start-up hands a factory of these to the profile screens.
class AppActivationSteps : public ProfileActivationSteps {
public:
    // navigate replaces the current location of the root navigation.
    AppActivationSteps(Services& services, AppStateScope& scope, AppRoot& root, AccountClient& accountClient,
                       std::function<void(const QString&)> navigate);
    ~AppActivationSteps() override;

    ProfileSession& session() override;
    void stopBackup() override;
    QCoro::Task<> cancelSyncWatchers() override;
    void clearEntryCache() override;
    QCoro::Task<> flushTransferSaves() override;
    void clearBrowserState() override;
    QCoro::Task<> initAccountService() override;
    void startQueueLoads() override;
    void scheduleBackupOnResume() override;
    QCoro::Task<> startSyncWatchers() override;
    void restartSyncForProfile() override;
    void navigate(const QString& location) override;

    // The queue loads started by one activation, which its sync waits for.
    struct QueueLoads;

private:
    Services& services_;
    AppStateScope& scope_;
    AppRoot& root_;
    AccountClient& accountClient_;
    std::function<void(const QString&)> navigate_;
    std::shared_ptr<QueueLoads> loads_;
};

} // namespace tessary
