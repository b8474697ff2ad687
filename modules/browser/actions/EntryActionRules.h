#pragma once

#include "browser/listing/DriveContextAction.h"
#include "browser/listing/Location.h"
#include "transfers/RemoteEntry.h"

#include <QList>

namespace tessary {

// What an entry menu is opened for, besides the entries.
struct EntryMenuSituation {
    LocationKind location = LocationKind::RootLocation;
    // Opened from the file preview screen, which needs no second preview.
    bool fromPreview = false;
    // The trash of a profile without versioning: its entries sit under the trash prefix, so they
    // are restored and deleted as objects rather than as versions.
    bool trashWithoutVersioning = false;
};

// The allowed actions that apply to the entries (in selection order) in that situation, in the
// allowed order. Platform differences come from the Platform capabilities.
QList<DriveContextAction> applicableEntryActions(const QList<DriveContextAction>& allowed,
                                                 const QList<RemoteEntry>& entries, const EntryMenuSituation& situation);

} // namespace tessary
