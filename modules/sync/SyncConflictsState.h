#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncStateEntry.h"

#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class SyncStateRepository;

// The sync conflicts shown by the conflicts screen. Starts loading, with no conflicts.
class SyncConflictsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit SyncConflictsState(SyncStateRepository& repository) : repository_(repository) {}

    bool loading() const { return loading_; }
    const QList<SyncStateEntry>& conflicts() const { return conflicts_; }
    SyncStateRepository& repository() const { return repository_; }

    // Reads the profile's conflict rows into `conflicts`, ends `loading` and completes with them.
    QCoro::Task<QList<SyncStateEntry>> load(StorageProfile profile);

Q_SIGNALS:
    void changed();

private:
    SyncStateRepository& repository_;
    QList<SyncStateEntry> conflicts_;
    bool loading_ = true;
};

} // namespace tessary
