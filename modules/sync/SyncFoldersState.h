#pragma once

#include <QObject>

namespace tessary {

class SyncSettingsRepository;

// The folder pairs shown by the sync screen. Starts loading, with no pairs.
class SyncFoldersState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit SyncFoldersState(SyncSettingsRepository& repository) : repository_(repository) {}

    bool loading() const { return loading_; }

Q_SIGNALS:
    void changed();

private:
    SyncSettingsRepository& repository_;
    bool loading_ = true;
};

} // namespace tessary
