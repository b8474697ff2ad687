#pragma once

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class TransferManager;
struct AppDirectories;

// The offline copies of remote entries and their table in "offline_files.sql".
class OfflineFilesStore : public QObject {
    Q_OBJECT
public:
    OfflineFilesStore(const AppDirectories& directories, TransferManager& transferManager)
        : directories_(directories), transferManager_(transferManager) {}

    // Reads the ids of the entries kept offline for the active profile.
    QCoro::Task<> loadOfflineIds();

Q_SIGNALS:
    void changed();

private:
    const AppDirectories& directories_;
    TransferManager& transferManager_;
};

} // namespace tessary
