/*
 * Names the context menu actions by using the enum value as an index into a table.
 */
#include "browser/listing/DriveContextAction.h"

#include <array>

namespace tessary {

namespace {

// In declaration order.
constexpr std::array actionNames{
    "open",
    "preview",
    "previewAsText",
    "shareableLink",
    "rename",
    "move",
    "delete",
    "restore",
    "restoreVersion",
    "deleteForever",
    "deleteVersionsForever",
    "copyToOwnDrive",
    "download",
    "downloadZip",
    "showVersions",
    "toggleOffline",
};
// Ties 16 names to toggleOffline at position 15. Only the count is checked, so two swapped names
// would still compile.
static_assert(actionNames.size() == std::size_t(DriveContextAction::toggleOffline) + 1);

} // namespace

QString driveContextActionName(DriveContextAction action)
{
    return QString::fromLatin1(actionNames.at(std::size_t(action)));
}

QString driveContextActionText(DriveContextAction action)
{
    return QStringLiteral("DriveContextAction.") + driveContextActionName(action);
}

} // namespace tessary
