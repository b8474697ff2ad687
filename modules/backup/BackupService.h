#pragma once

#include "backup/TransferManagerHolder.h"

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class AppStateScope;
class BackgroundBackupService;

// The gallery backup (Android and iOS only; start-up never builds it elsewhere).
class BackupService : public QObject {
    Q_OBJECT
public:
    BackupService(TransferManagerHolder holder, BackgroundBackupService& background, AppStateScope& scope)
        : holder_(holder), background_(background), scope_(scope) {}

    // Completes with the stored auto-backup flag (false when unset).
    QCoro::Task<bool> readAutoBackupFlag();
    QCoro::Task<> resumeBackup();
    QCoro::Task<> closeBoxes();
    void cancel();
    void resetState();

private:
    TransferManagerHolder holder_;
    BackgroundBackupService& background_;
    AppStateScope& scope_;
};

} // namespace tessary
