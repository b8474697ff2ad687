#pragma once

#include "sync/SyncEnums.h"

namespace tessary {

// What a pair's mode lets a sync run do; conflicts of the remote pass are recorded in every mode.
struct SyncModeRights {
    bool downloadsNew;           // a remote entry with no local copy and no row
    bool downloadsNewer;         // a newer remote version over an unchanged local file
    bool deletesRemotely;        // what was deleted locally
    bool uploadsNewer;           // a local file newer than its row
    bool uploadsLocalOnly;       // a local-only file without a delete marker
    bool readsDeleteMarkers;     // for local-only paths (buckets without versioning have none)
    bool deletesLocally;         // after a newer delete marker
    bool handlesRemoteDeletions; // records a conflict for a local-only path with a marker, or uploads it as resolved
};

// The one table of the modes.
const SyncModeRights& syncModeRights(SyncMode mode);

} // namespace tessary
