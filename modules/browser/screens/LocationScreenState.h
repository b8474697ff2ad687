#pragma once

#include "browser/listing/DriveState.h"
#include "browser/uploads/FolderUploads.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace tessary {

class FeatureUsageReporter;

// What a drop on a folder screen carries: local paths on desktop, the files' contents on the web.
struct DropDetails {
    QStringList paths;
    QList<DroppedWebFile> webFiles;
};

// The state behind the browser's folder screens; here the drop of files on them (FileDropArea).
class LocationScreenState : public QObject {
    Q_OBJECT
public:
    // The drop goes up into the folder driveState shows, through folderUploads.
    LocationScreenState(DriveState& driveState, FolderUploads folderUploads,
                        std::function<FeatureUsageReporter&()> usageReporter, QObject* parent = nullptr);

    // Reports the use of drag and drop. On desktop, queues the dropped files into the current
    // folder and runs the upload runner; a dropped folder queues nothing of the drop and shows
    // "Folder upload via drag&drop is not yet supported.". On the web the files stream up
    // directly; elsewhere nothing happens.
    void onFilesDropped(DropDetails details);
    // The desktop drop of FileDropArea: local file URLs.
    Q_INVOKABLE void onUrlsDropped(const QList<QUrl>& urls);

private:
    void queueDroppedPaths(const QStringList& paths);

    DriveState& driveState_;
    FolderUploads folderUploads_;
    std::function<FeatureUsageReporter&()> usageReporter_;
};

} // namespace tessary
