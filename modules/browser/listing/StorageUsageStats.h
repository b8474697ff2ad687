#pragma once

#include "storage/StorageProfile.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class ProfileSession;
class DriveService;

// The result of one walk over a bucket. versionedBytes is absent when the walk saw current
// objects only (a profile without versioning).
struct StorageUsage {
    qint64 currentBytes = 0;
    std::optional<qint64> versionedBytes;
};

// Totals of the bytes stored in the active profile's bucket, for the drawer's storage tile. S3 has
// no call for that, so a fetch walks the whole bucket and keeps the totals on the profile, where
// the tile finds them on later runs too.
class StorageUsageStats : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    StorageUsageStats(DriveService& driveService, ProfileSession& session)
        : driveService_(driveService), session_(session) {}

    // True from the start of a fetch to its end, successful or not (while any of several runs).
    bool loading() const { return running_ > 0; }

    // Walks the active profile's bucket (every version when the profile's supportVersioning is
    // true or absent) and, when that same profile is still active at the end, stores the totals
    // and the time on it and saves it. Failures (no active profile, listing or save errors)
    // propagate after loading has been lowered; the stored figures then stay as they were.
    QCoro::Task<StorageUsage> fetch();

    // Sizes of every object of the profile's bucket (the plain listing).
    static QCoro::Task<StorageUsage> walkCurrent(StorageProfile profile);
    // Latest versions count as current bytes, older versions as versioned bytes; delete markers
    // hold no bytes.
    static QCoro::Task<StorageUsage> walkVersions(StorageProfile profile);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> storeOnActiveProfile(const QString& walkedProfileId, const StorageUsage& usage);
    void countRunning(int change);

    [[maybe_unused]] DriveService& driveService_;
    ProfileSession& session_;
    int running_ = 0;
};

} // namespace tessary
