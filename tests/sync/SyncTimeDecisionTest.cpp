// The time comparison of a file present on both sides and in a row: the listing time exactly, the
// header time of a download within half a second, the ETag when the row has neither time.
#include "sync/SyncTimeDecision.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Text that does not parse gives an invalid time without any error, so a typo in a literal would
// silently change what a case tests. The trailing Z makes the times UTC, free of the machine's
// zone.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Turns a verdict into words so that a failed comparison prints them instead of a bare number. A
// new verdict needs its own entry here.
const char* verdictName(SyncTimeVerdict verdict)
{
    switch (verdict) {
    case SyncTimeVerdict::remoteNewer:
        return "remote newer";
    case SyncTimeVerdict::localNewer:
        return "local newer";
    case SyncTimeVerdict::same:
        return "same";
    case SyncTimeVerdict::skip:
        return "skip";
    case SyncTimeVerdict::unknown:
        return "unknown";
    }
    // Two different values that both end here would compare as equal.
    return "?";
}

} // namespace

TEST(SyncTimeDecision, eachRowStateGivesItsVerdict)
{
    // local and later are times of the file on disk, five seconds apart, so a case with later
    // against a row holding local means an edited file. ten is the remote time the row remembers.
    const QDateTime local = at("2024-05-01T08:00:00.000Z");
    const QDateTime later = at("2024-05-01T08:00:05.000Z");
    const QDateTime ten = at("2024-05-01T10:00:00.000Z");
    struct Case {
        const char* name;
        // Fields that a case does not name keep their default, which is how a missing time or ETag
        // is expressed.
        SyncTimeInputs in;
        SyncTimeVerdict verdict;
        // The flags follow the verdict by position: a lone true sets localChanged, while false,
        // true sets adoptsRemoteTime.
        bool localChanged = false;
        bool adoptsRemoteTime = false;
    };
    // The header cases pin the edge of the tolerance: 400 ms off is still the same object, 500 ms
    // either way is not. A listing time has no tolerance, so 1 ms decides. If both sides changed,
    // the remote verdict wins and localChanged records the edit; with localNewer as the verdict
    // the flag stays false. Only a matching ETag in a row without times sets adoptsRemoteTime.
    const QList<Case> cases{
        {"header time, .400 later, file unchanged",
         {.remoteTime = at("2024-05-01T10:00:00.400Z"), .rowHeaderTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::same},
        {"header time, .500 later",
         {.remoteTime = at("2024-05-01T10:00:00.500Z"), .rowHeaderTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::remoteNewer},
        {"header time, half a second earlier",
         {.remoteTime = at("2024-05-01T09:59:59.500Z"), .rowHeaderTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::localNewer},
        {"header time, same object, file edited",
         {.remoteTime = at("2024-05-01T10:00:00.400Z"), .rowHeaderTime = ten, .localTime = later, .rowLocalTime = local},
         SyncTimeVerdict::localNewer},
        {"listing time equal",
         {.remoteTime = ten, .rowTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::same},
        {"listing time later",
         {.remoteTime = ten.addMSecs(1), .rowTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::remoteNewer},
        {"listing time later, file edited",
         {.remoteTime = ten.addMSecs(1), .rowTime = ten, .localTime = later, .rowLocalTime = local},
         SyncTimeVerdict::remoteNewer, true},
        {"listing time earlier",
         {.remoteTime = ten.addMSecs(-1), .rowTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::localNewer},
        {"listing time equal, file edited",
         {.remoteTime = ten, .rowTime = ten, .localTime = later, .rowLocalTime = local},
         SyncTimeVerdict::localNewer},
        {"no time in the listing",
         {.rowTime = ten, .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::skip},
        {"row without the file's time",
         {.remoteTime = ten, .rowTime = ten, .localTime = local},
         SyncTimeVerdict::unknown},
        {"row without the file's time, remote newer",
         {.remoteTime = ten.addSecs(1), .rowTime = ten, .localTime = local},
         SyncTimeVerdict::unknown},
        {"neither time, the row's ETag",
         {.remoteTime = ten, .remoteETag = "abc", .rowETag = "abc", .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::same, false, true},
        {"neither time, the row's ETag, file edited",
         {.remoteTime = ten, .remoteETag = "abc", .rowETag = "abc", .localTime = later, .rowLocalTime = local},
         SyncTimeVerdict::localNewer, false, true},
        {"neither time, another ETag",
         {.remoteTime = ten, .remoteETag = "def", .rowETag = "abc", .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::remoteNewer},
        {"neither time nor ETag in the row",
         {.remoteTime = ten, .remoteETag = "def", .localTime = local, .rowLocalTime = local},
         SyncTimeVerdict::remoteNewer},
    };
    for (const Case& each : cases) {
        // Names the case in the failure output, since all cases share the same three checks.
        SCOPED_TRACE(each.name);
        const SyncTimeDecision decision = decideSyncTime(each.in);
        EXPECT_STREQ(verdictName(decision.verdict), verdictName(each.verdict));
        EXPECT_EQ(decision.localChanged, each.localChanged);
        EXPECT_EQ(decision.adoptsRemoteTime, each.adoptsRemoteTime);
    }
}
