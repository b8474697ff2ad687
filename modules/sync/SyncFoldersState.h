#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncFolder.h"

#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class SyncSettingsRepository;

// The folder pairs the sync screens show, and the modes their add-pair dialog offers. Starts
// loading, with no pairs.
class SyncFoldersState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit SyncFoldersState(SyncSettingsRepository& repository) : repository_(repository) {}

    bool loading() const { return loading_; }
    const QList<SyncFolder>& folders() const { return folders_; }
    const QList<SyncMode>& allowedModes() const { return allowedModes_; }
    const std::optional<SyncMode>& selectedMode() const { return selectedMode_; }

    // Reads every pair of the profile into `folders`, ends `loading` and completes with the pairs.
    QCoro::Task<QList<SyncFolder>> reload(StorageProfile profile);
    void setAllowedModes(QList<SyncMode> modes);
    void setSelectedMode(SyncMode mode);

Q_SIGNALS:
    void changed();

private:
    SyncSettingsRepository& repository_;
    QList<SyncFolder> folders_;
    bool loading_ = true;
    QList<SyncMode> allowedModes_;
    std::optional<SyncMode> selectedMode_;
};

} // namespace tessary
