// The per-profile switches of the settings screen: each saves the active profile, and a save that
// fails changes neither the stored nor the in-memory profile.
#include "profiles/ProfileSettingSwitches.h"
#include "storage/ProfileSession.h"

#include "platform/Clock.h"
#include "ProfilesFixture.h"
#include "storage/ProfileStore.h"

#include "support/Async.h"
#include "support/RecordingUsageReporter.h"

#include <QSignalSpy>
#include <functional>

using namespace tessary;

namespace {

// Runs the same checks on each profile switch through a table that pairs a setter with the
// StorageProfile member it has to change. A test calls the setter on the session, then reads the
// value back through the member pointer and compares the session with the keyring behind it. The
// setters work on the active profile, so a test that expects a save must activate one first.
struct SwitchCase {
    const char* name;
    std::function<QCoro::Task<>(ProfileSession&, FeatureUsageReporter&, bool)> set;
    std::optional<bool> StorageProfile::*field;
};

// setSupportVersioning takes no usage reporter; the lambda drops that argument so that all rows
// share one signature.
const QList<SwitchCase> switches{
    {"multipart upload", setMultipartUploadEnabled, &StorageProfile::multipartUploadEnabled},
    {"MD5 verification", setMd5VerificationEnabled, &StorageProfile::md5VerificationEnabled},
    {"versioning", [](ProfileSession& session, FeatureUsageReporter&, bool value) { return setSupportVersioning(session, value); },
     &StorageProfile::supportVersioning},
};

class ProfileSettingSwitches : public test::ProfilesFixture {
protected:
    // The test clock is global and would otherwise stay in force for later tests.
    void TearDown() override
    {
        Clock::reset();
        ProfilesFixture::TearDown();
    }

    test::RecordingUsageReporter reporter;
};

} // namespace

TEST_F(ProfileSettingSwitches, EachSwitchSavesTheActiveProfileAndStampsLastUsed)
{
    test::run(saveAndActivateProfile(session, ownKeyProfile(QStringLiteral("other"))));
    // Activated last, so this is the profile the switches change. The other one shows below that a
    // save replaces an entry instead of adding a third.
    test::run(saveAndActivateProfile(session, ownKeyProfile(QStringLiteral("photos"))));
    for (const SwitchCase& c : switches) {
        for (const bool value : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (value ? " on" : " off"));
            // Off and on get different seconds, 1700000000 and 1700000001, so a stamp left over
            // from the previous save would be noticed.
            const qint64 now = 1700000000 + (value ? 1 : 0);
            Clock::setForTesting([now] { return QDateTime::fromSecsSinceEpoch(now); });
            test::run(c.set(session, reporter, value));

            // The field is optional, and an unset one does not equal false, so switching off must
            // store an explicit false.
            EXPECT_EQ(session.activeProfile().value().*c.field, value);
            EXPECT_EQ(session.activeProfile()->lastUsed, now);
            const std::optional<StorageProfile> stored = test::run(readActiveCredentials());
            EXPECT_EQ(stored, session.activeProfile());
            const auto list = session.profiles().value();
            ASSERT_EQ(list.size(), 2);
            EXPECT_EQ(list.last(), *stored); // the saved profile moves to the end
        }
    }
}

TEST_F(ProfileSettingSwitches, AFailedSaveLeavesTheProfileAsItWasAndThrows)
{
    StorageProfile profile = ownKeyProfile(QStringLiteral("photos"));
    // All three fields are set, since value() throws on an empty one when the flipped value is
    // worked out below.
    profile.multipartUploadEnabled = true;
    profile.md5VerificationEnabled = false;
    profile.supportVersioning = true;
    test::run(saveAndActivateProfile(session, profile));
    const std::optional<StorageProfile> before = session.activeProfile();
    const auto storedBefore = keyring.entries();

    // Only after the setup, which needs a working save.
    keyring.setFailing(true);
    for (const SwitchCase& c : switches) {
        SCOPED_TRACE(c.name);
        QSignalSpy told(&session, &ProfileSession::changed);
        // The opposite of the current value, so a change that slipped through would show in the
        // comparison.
        const bool flipped = !(before.value().*c.field).value();
        EXPECT_THROW(test::run(c.set(session, reporter, flipped)), SecureStorageError);
        EXPECT_EQ(session.activeProfile(), before);
        // A switch bound to the session reads the saved value again.
        EXPECT_EQ(told.count(), 1);
    }
    EXPECT_EQ(keyring.entries(), storedBefore);
}

TEST_F(ProfileSettingSwitches, WithoutAnActiveProfileNothingIsSaved)
{
    for (const SwitchCase& c : switches) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(test::run(c.set(session, reporter, true)), NoActiveProfileError);
    }
    EXPECT_TRUE(keyring.entries().isEmpty());
}
