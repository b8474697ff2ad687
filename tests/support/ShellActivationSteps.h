#pragma once

#include "storage/ProfileService.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tessary::test {

// Activation steps for shell tests: the settings the test gives, no app services to stop or
// restart, and navigation handed to the test.
class ShellActivationSteps : public ProfileActivationSteps {
public:
    ShellActivationSteps(AppSettings& settings, std::function<void(const QString&)> onNavigate)
        : settings_(settings), onNavigate_(std::move(onNavigate))
    {
    }

    AppSettings& appSettings() override { return settings_; }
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
    AppSettings& settings_;
    std::function<void(const QString&)> onNavigate_;
};

} // namespace tessary::test
