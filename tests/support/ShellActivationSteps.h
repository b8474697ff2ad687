#pragma once

#include "profiles/ProfileActivationSteps.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tessary::test {

// Activation steps for shell tests: the profile session the test gives, no app services to stop
// or restart, and navigation handed to the test.
class ShellActivationSteps : public ProfileActivationSteps {
public:
    ShellActivationSteps(ProfileSession& session, std::function<void(const QString&)> onNavigate)
        : session_(session), onNavigate_(std::move(onNavigate))
    {
    }

    ProfileSession& session() override { return session_; }
    void stopBackup() override {}
    QCoro::Task<> cancelSyncWatchers() override { co_return; }
    void clearEntryCache() override {}
    QCoro::Task<> flushTransferSaves() override { co_return; }
    void clearBrowserState() override {}
    QCoro::Task<> initAccountService() override { co_return; }
    void startQueueLoads() override {}
    void scheduleBackupOnResume() override {}
    QCoro::Task<> startSyncWatchers() override { co_return; }
    void restartSyncForProfile() override {}
    void navigate(const QString& location) override { onNavigate_(location); }

private:
    ProfileSession& session_;
    std::function<void(const QString&)> onNavigate_;
};

} // namespace tessary::test
