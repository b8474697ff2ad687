#pragma once

#include <QString>

namespace tessary {

// The entry actions a location offers in its context menu. Menus and screens use the values by
// their position, so the declaration order is part of the contract.
enum class DriveContextAction {
    open,
    preview,
    previewAsText,
    shareableLink,
    rename,
    move,
    delete_, // "delete"
    restore,
    restoreVersion,
    deleteForever,
    deleteVersionsForever,
    copyToOwnDrive,
    download,
    downloadZip,
    showVersions,
    toggleOffline,
};

// The value's name ("delete" for delete_) and its text form "DriveContextAction." + the name.
QString driveContextActionName(DriveContextAction action);
QString driveContextActionText(DriveContextAction action);

} // namespace tessary
