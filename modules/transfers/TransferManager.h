#pragma once

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class AppSettings;
class DownloadService;
class NotificationService;
class SyncRunner;
class UploadService;

// Owns every transfer and the waiting upload queue, and persists them per profile.
class TransferManager : public QObject {
    Q_OBJECT
public:
    TransferManager(NotificationService& notifications, DownloadService& downloadService,
                    UploadService& uploadService, AppSettings& settings);

    // Set by whoever builds the service graph right after the sync runner exists.
    SyncRunner* syncRunner = nullptr;

    // Replace the in-memory transfers / waiting queue with the active profile's stored ones.
    QCoro::Task<> loadTransfers();
    QCoro::Task<> loadWaitingQueue();
    // Flushes pending saves; awaited before the process exits.
    QCoro::Task<> dispose();

Q_SIGNALS:
    void changed();

private:
    NotificationService& notifications_;
    DownloadService& downloadService_;
    UploadService& uploadService_;
    AppSettings& settings_;
};

} // namespace tessary
