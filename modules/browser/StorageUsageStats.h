#pragma once

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class AppSettings;
class DriveService;

// Totals of the bytes stored in the active profile's bucket, for the drawer's storage tile.
class StorageUsageStats : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    StorageUsageStats(DriveService& driveService, AppSettings& settings)
        : driveService_(driveService), settings_(settings) {}

    bool loading() const { return loading_; }
    // Walks the bucket and stores the totals on the active profile.
    QCoro::Task<> fetch();

Q_SIGNALS:
    void changed();

private:
    DriveService& driveService_;
    AppSettings& settings_;
    bool loading_ = false;
};

} // namespace tessary
