#pragma once

#include <QObject>

namespace tessary {

class SyncStateRepository;

// The sync conflicts shown by the conflicts screen. Starts loading, with no conflicts.
class SyncConflictsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit SyncConflictsState(SyncStateRepository& repository) : repository_(repository) {}

    bool loading() const { return loading_; }

Q_SIGNALS:
    void changed();

private:
    SyncStateRepository& repository_;
    bool loading_ = true;
};

} // namespace tessary
