/*
 * Judges a file by the best evidence its row offers, trying each kind in turn and leaving the
 * verdict to shared helpers. When the remote side is unchanged, sameRemote looks at the local
 * file; when it is newer, remoteNewer also notes a local change. Both need rowLocalTime and answer
 * unknown without it.
 */
#include "sync/SyncTimeDecision.h"

namespace tessary {

namespace {

constexpr qint64 headerTimeToleranceMs = 500;

SyncTimeDecision remoteNewer(const SyncTimeInputs& in)
{
    if (!in.rowLocalTime)
        return {SyncTimeVerdict::unknown};
    // Optionals are compared, so a missing localTime also counts as changed.
    return {SyncTimeVerdict::remoteNewer, in.localTime != in.rowLocalTime};
}

// Same remote state: the local file decides.
SyncTimeDecision sameRemote(const SyncTimeInputs& in)
{
    if (!in.rowLocalTime)
        return {SyncTimeVerdict::unknown};
    // Only a later time counts; a file set back to an earlier one is still the same.
    const bool localAfter = in.localTime && *in.localTime > *in.rowLocalTime;
    return {localAfter ? SyncTimeVerdict::localNewer : SyncTimeVerdict::same};
}

SyncTimeDecision byListingTime(const SyncTimeInputs& in, const QDateTime& rowTime)
{
    if (*in.remoteTime > rowTime)
        return remoteNewer(in);
    if (*in.remoteTime < rowTime)
        return {SyncTimeVerdict::localNewer};
    return sameRemote(in);
}

} // namespace

SyncTimeDecision decideSyncTime(const SyncTimeInputs& in)
{
    if (!in.remoteTime)
        return {SyncTimeVerdict::skip};
    if (in.rowTime)
        return byListingTime(in, *in.rowTime);
    if (in.rowHeaderTime) {
        const qint64 diffMs = in.rowHeaderTime->msecsTo(*in.remoteTime);
        // The limits themselves count as a change: 499 ms is the same remote state, 500 ms is
        // remote newer and -500 ms is local newer.
        if (diffMs >= headerTimeToleranceMs)
            return remoteNewer(in);
        if (diffMs <= -headerTimeToleranceMs)
            return {SyncTimeVerdict::localNewer};
        return sameRemote(in);
    }
    // The first test matters because two missing ETags would compare equal.
    if (in.remoteETag && in.remoteETag == in.rowETag) {
        // Comparing the remote time with itself always ends in sameRemote, so the local file
        // decides.
        SyncTimeDecision decision = byListingTime(in, *in.remoteTime);
        decision.adoptsRemoteTime = true;
        return decision;
    }
    return remoteNewer(in);
}

} // namespace tessary
