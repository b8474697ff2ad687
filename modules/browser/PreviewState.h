#pragma once

#include <QObject>

namespace tessary {

class AppSettings;
class DriveService;
class OfflineFilesStore;
struct AppDirectories;

// State of the file previews: the entry being previewed and where its content comes from.
class PreviewState : public QObject {
    Q_OBJECT
public:
    PreviewState(OfflineFilesStore& offlineFilesStore, const AppDirectories& directories,
                 DriveService& driveService, AppSettings& settings)
        : offlineFilesStore_(offlineFilesStore), directories_(directories),
          driveService_(driveService), settings_(settings) {}

private:
    OfflineFilesStore& offlineFilesStore_;
    const AppDirectories& directories_;
    DriveService& driveService_;
    AppSettings& settings_;
};

} // namespace tessary
