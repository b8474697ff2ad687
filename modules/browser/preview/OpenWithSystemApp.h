#pragma once

#include "browser/listing/EntryActionContext.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

struct AppDirectories;

// Opens the entry's file in the system's application for its kind (the "Open" action and the
// preview screen's button): a gallery asset's source file and a complete offline copy where they
// lie (nothing when there is none), any other file after its download into the preview cache.
QCoro::Task<> openWithSystemApp(EntryActionContext context, RemoteEntry entry);

// Where an entry's download for a preview or for opening goes: "file-preview" in the profile's
// folder of the app's temporary folder, then a folder per entry id (hex SHA-256 of the id, so
// same-named files of other folders never share a file) holding the file under its own name, which
// the opening application shows. A profile without a host (a received share's) has the folder of
// an empty host and bucket.
QString previewCacheFile(const AppDirectories& directories, const StorageProfile& profile, const RemoteEntry& entry);

// Downloads the entry into its preview cache file with the location's profile while the
// dismissible progress dialog shows; dismissing it cancels the download. The file, or none when
// the download failed ("Could not download file, try again") or was cancelled (no message).
// Failures that are not the download's own propagate.
QCoro::Task<std::optional<QString>> downloadToPreviewCache(BrowserParts& parts, RemoteEntry entry);

// Asks the system to open the local file with its default application; none does nothing, a
// refusal shows "No installed application can open this file.". Never through a shell.
// The parts' openUrl asks.
void openLocalFile(const BrowserParts& parts, const std::optional<QString>& file);

} // namespace tessary
