/*
 * Checks when the rating prompt appears, what each answer stores and which review route is used.
 * The fixture swaps in memory preferences, a frozen clock and a recording store review, so a run
 * leaves exact values that can be compared. The two table tests put a Stored state into the
 * preferences, drive the prompt, then read the state back and compare it with the row.
 * Preferences, Clock and Platform are process-wide overrides, so TearDown has to undo them after
 * every test.
 */
#include "core/RatingPrompt.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"

#include "support/Async.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

using namespace tessary;

namespace {

constexpr qint64 day = 24LL * 60 * 60 * 1000;
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL);
const qint64 nowMs = now.toMSecsSinceEpoch();

const QString minimumDateKey = "rateMe2_minimumDate";
const QString launchesKey = "rateMe2_launches";
const QString doNotOpenAgainKey = "rateMe2_doNotOpenAgain";

class RecordingStoreReview : public StoreReview {
public:
    bool available = false;
    int nativeRequests = 0;
    QStringList openedListings;

    bool nativeReviewAvailable() override { return available; }
    void requestNativeReview() override { ++nativeRequests; }
    void openStoreListing(const QString& identifier) override { openedListings << identifier; }
};

// One snapshot of the three keys. An empty optional means the key is absent, which the defaulted
// comparison keeps apart from a stored 0 or false.
struct Stored {
    std::optional<qint64> minimumDate;
    std::optional<qint64> launches;
    std::optional<bool> doNotOpenAgain;
    bool operator==(const Stored&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s)
{
    const auto text = [](const auto& v) { return v ? std::to_string(*v) : std::string("absent"); };
    // The date prints as an offset in days, because raw milliseconds are hard to compare in a
    // failure message: nowMs + 7 * day appears as 7.000000d from now.
    return out << "{minimumDate " << (s.minimumDate ? std::to_string((*s.minimumDate - nowMs) / 1.0 / day) + "d from now"
                                                    : std::string("absent"))
               << ", launches " << text(s.launches) << ", doNotOpenAgain " << text(s.doNotOpenAgain) << "}";
}

class RatingPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::setInstanceForTesting(&preferences);
        // With time frozen, a date the prompt computes, such as nowMs + 21 * day, can be compared
        // for exact equality.
        Clock::setForTesting([] { return now; });
    }
    void TearDown() override
    {
        Platform::resetOverride();
        Clock::reset();
        // The preferences object dies with the fixture, so the global pointer to it is dropped
        // first.
        Preferences::setInstanceForTesting(nullptr);
    }

    // Writes only the values that are present and removes nothing. A caller that needs a key to be
    // absent must clear the preferences beforehand.
    void store(const Stored& values)
    {
        if (values.minimumDate)
            preferences.setValue(minimumDateKey, *values.minimumDate);
        if (values.launches)
            preferences.setValue(launchesKey, *values.launches);
        if (values.doNotOpenAgain)
            preferences.setValue(doNotOpenAgainKey, *values.doNotOpenAgain);
    }
    Stored stored() const
    {
        return {preferences.intValue(minimumDateKey), preferences.intValue(launchesKey),
                preferences.boolValue(doNotOpenAgainKey)};
    }

    MemoryPreferences preferences;
    RecordingStoreReview storeReview;
    // Declared after storeReview because members are built in order and the prompt is handed that
    // object. It is also built before SetUp installs the test preferences and clock, so the tests
    // rely on it looking both up when used.
    RatingPrompt prompt{setupRatingPrompt(), storeReview};
};

TEST_F(RatingPromptTest, EachLaunchCountsAndThePromptShowsOnlyWhenEveryConditionHolds)
{
    struct Case {
        const char* name;
        PlatformKind platform;
        bool nativeAvailable;
        Stored before;
        Stored after;
        bool appDialog;
        bool nativeSheet;
    };
    const qint64 past = nowMs - 1;
    // Each run adds one to launches before judging it: 2 becomes 3 and the prompt shows, 1 becomes
    // 2 and it does not. The date must be strictly before now, so past is one millisecond earlier.
    // In the last row the count goes from 2 to 3, the native sheet is requested, and the
    // postponement takes off 10, leaving -7 and a date 21 days ahead.
    const Case cases[] = {
        {"fresh install waits seven days", PlatformKind::Android, false, {}, {nowMs + 7 * day, 1, false}, false, false},
        {"third launch after the date", PlatformKind::Android, false, {past, 2, false}, {past, 3, false}, true, false},
        {"the date itself is not after it", PlatformKind::Android, false, {nowMs, 2, false}, {nowMs, 3, false}, false, false},
        {"date not reached", PlatformKind::Android, false, {nowMs + 1, 9, false}, {nowMs + 1, 10, false}, false, false},
        {"second launch", PlatformKind::Android, false, {past, 1, false}, {past, 2, false}, false, false},
        {"rated once", PlatformKind::Android, false, {past, 9, true}, {past, 10, true}, false, false},
        {"count still negative after a postponement", PlatformKind::Android, false, {past, -8, false}, {past, -7, false}, false, false},
        {"Android keeps its own dialog", PlatformKind::Android, true, {past, 2, false}, {past, 3, false}, true, false},
        {"iOS without the native sheet", PlatformKind::IOS, false, {past, 2, false}, {past, 3, false}, true, false},
        {"iOS native sheet postpones", PlatformKind::IOS, true, {past, 2, false}, {nowMs + 21 * day, -7, false}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture and store() never removes a key, so leftovers would spoil the
        // fresh install row and any row after it.
        for (const QString& key : preferences.keys())
            preferences.remove(key);
        prompt.noThanks(); // closes an earlier row's dialog without storing anything
        // Assigning resets the counters inside the same object, so the prompt still reports to the
        // one the test reads.
        storeReview = RecordingStoreReview();
        storeReview.available = c.nativeAvailable;
        Platform::overrideForTesting(c.platform);
        store(c.before);

        test::run(prompt.run());

        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(prompt.dialogShowing(), c.appDialog);
        EXPECT_EQ(storeReview.nativeRequests, c.nativeSheet ? 1 : 0);
    }
}

TEST_F(RatingPromptTest, OffMobileNothingRunsAndNoKeyIsWritten)
{
    for (PlatformKind platform : {PlatformKind::Linux, PlatformKind::Windows, PlatformKind::MacOS, PlatformKind::Web}) {
        Platform::overrideForTesting(platform);
        test::run(prompt.run());
        maybeShowRatingPrompt();
        prompt.maybeShow();
        // Gives work the calls may have queued a chance to run, so that a late write or dialog
        // would be caught too.
        QCoreApplication::processEvents();
        EXPECT_TRUE(preferences.keys().isEmpty()) << Platform::name().toStdString();
        EXPECT_FALSE(prompt.dialogShowing());
    }
}

TEST_F(RatingPromptTest, DialogAnswers)
{
    struct Case {
        const char* name;
        PlatformKind platform;
        std::function<void(RatingPrompt&)> answer;
        Stored after;
        QStringList openedListings;
    };
    const qint64 past = nowMs - day;
    // Every row starts from launches 5. Postponing gives 5 - 10 = -5 and a date 21 days from now,
    // so eight more launches are needed to get back to 3. Rating only sets doNotOpenAgain, and no
    // thanks leaves all three values as they were.
    const Case cases[] = {
        {"rate on Android", PlatformKind::Android, [](RatingPrompt& p) { p.rate(); }, {past, 5, true}, {"app.tessary"}},
        {"rate on iOS", PlatformKind::IOS, [](RatingPrompt& p) { p.rate(); }, {past, 5, true}, {"0000000000"}},
        {"maybe later", PlatformKind::Android, [](RatingPrompt& p) { p.maybeLater(); }, {nowMs + 21 * day, -5, false}, {}},
        {"dismissed", PlatformKind::Android, [](RatingPrompt& p) { p.dismissed(); }, {nowMs + 21 * day, -5, false}, {}},
        {"no thanks", PlatformKind::Android, [](RatingPrompt& p) { p.noThanks(); }, {past, 5, false}, {}},
        // The dialog reports its close after every button; only a close without one postpones.
        {"rate, then the close", PlatformKind::Android, [](RatingPrompt& p) { p.rate(); p.dismissed(); }, {past, 5, true}, {"app.tessary"}},
        {"no thanks, then the close", PlatformKind::Android, [](RatingPrompt& p) { p.noThanks(); p.dismissed(); }, {past, 5, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::overrideForTesting(c.platform);
        storeReview = RecordingStoreReview();
        // All three values are present, so this overwrites whatever the previous row's answer left
        // and no clearing is needed.
        store({past, 5, false});
        // Opens the dialog without going through run(), so no launch is counted and launches is
        // still 5 when the answer comes.
        prompt.showDialog(true);
        ASSERT_TRUE(prompt.dialogShowing());

        c.answer(prompt);

        EXPECT_FALSE(prompt.dialogShowing());
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(storeReview.openedListings, c.openedListings);
    }
}

TEST_F(RatingPromptTest, NoThanksOnAFreshStoreWritesNothing)
{
    Platform::overrideForTesting(PlatformKind::Android);
    prompt.showDialog(true);
    prompt.noThanks();
    // The table above cannot tell an untouched key from one rewritten with the same value. On an
    // empty store any write would show up as a key.
    EXPECT_TRUE(preferences.keys().isEmpty());
}

TEST_F(RatingPromptTest, AFailedWriteEndsTheAttemptWithoutADialog)
{
    Platform::overrideForTesting(PlatformKind::Android);
    store({nowMs - 1, 2, false});
    // Switched on only after store(), which writes through the same preferences and would fail as
    // well.
    preferences.setFailWrites(true);
    EXPECT_THROW(test::run(prompt.run()), PreferencesError);
    EXPECT_FALSE(prompt.dialogShowing());
    // The count stays at 2, so the failed launch was not recorded.
    EXPECT_EQ(stored(), (Stored{nowMs - 1, 2, false}));
}

} // namespace
