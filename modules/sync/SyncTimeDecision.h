#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessary {

// Which side of a file changed since its row was written, from times alone.
enum class SyncTimeVerdict {
    remoteNewer,
    localNewer,
    same,
    skip,    // the listing gave the object no time: nothing can be said
    unknown, // a time the comparison needs is missing from the row: the run fails ("Unknown state")
};

// What the comparison of one file present on both sides and in a row rests on.
struct SyncTimeInputs {
    std::optional<QDateTime> remoteTime{};        // the listing's
    std::optional<QString> remoteETag{};
    std::optional<QDateTime> rowTime{};           // the row's listing time
    std::optional<QDateTime> rowHeaderTime{};     // the row's whole-second time of a download's header
    std::optional<QString> rowETag{};
    std::optional<QDateTime> localTime{};         // the file's now
    std::optional<QDateTime> rowLocalTime{};      // the file's when the row was written
};

struct SyncTimeDecision {
    SyncTimeVerdict verdict = SyncTimeVerdict::unknown;
    // Remote newer and the local file changed too: a conflict, not a download.
    bool localChanged = false;
    // The row has neither server time but names the listed ETag: it describes this very object,
    // whose listing time the row should keep from now on.
    bool adoptsRemoteTime = false;
};

// Pure. The row's listing time is compared exactly; failing that, the header time within half a
// second either way (it lost its milliseconds); failing both, the ETag tells whether the row
// describes the listed object (then its time is adopted) or an older one (remote newer).
SyncTimeDecision decideSyncTime(const SyncTimeInputs& in);

} // namespace tessary
