#include "sync/SyncModeRights.h"

#include <array>

namespace tessary {

namespace {

// Rows in the order of SyncMode.
constexpr std::array<SyncModeRights, 6> rights{{
    //  downloadsNew  downloadsNewer  deletesRemotely  uploadsNewer  uploadsLocalOnly  readsDeleteMarkers  deletesLocally  handlesRemoteDeletions
    {true, true, true, true, true, true, true, true},         // twoway
    {true, true, false, false, false, true, true, false},     // tolocal
    {true, true, false, false, false, true, false, false},    // tolocal_keepdeleted
    {false, false, true, true, true, true, false, true},      // tocloud
    {false, false, false, true, true, true, false, true},     // tocloud_keepdeleted
    {false, false, true, true, true, false, false, false},    // tocloud_compat
}};

} // namespace

const SyncModeRights& syncModeRights(SyncMode mode)
{
    return rights.at(static_cast<std::size_t>(mode));
}

} // namespace tessary
