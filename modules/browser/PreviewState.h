#pragma once

#include <QObject>

namespace tessary {

class ProfileSession;
class DriveService;
class OfflineFilesStore;
struct AppDirectories;

// State of the file previews: the entry being previewed and where its content comes from.
class PreviewState : public QObject {
    Q_OBJECT
public:
    PreviewState(OfflineFilesStore& offlineFilesStore, const AppDirectories& directories,
                 DriveService& driveService, ProfileSession& session)
        : offlineFilesStore_(offlineFilesStore), directories_(directories),
          driveService_(driveService), session_(session) {}

private:
    OfflineFilesStore& offlineFilesStore_;
    const AppDirectories& directories_;
    DriveService& driveService_;
    ProfileSession& session_;
};

} // namespace tessary
