// The profiles screen's list: saved profiles merged with the legacy one, in the screen's order.
#include "profiles/ProfilesScreen.h"
#include "storage/ProfileSession.h"

#include "ProfilesFixture.h"
#include "storage/ProfileStore.h"
#include "support/KeyText.h"

#include <algorithm>

using namespace tessary;

namespace {

// Checks the list that mergedProfileList builds from two sources: the profiles held by the session
// and a legacy record kept in the preferences. Each test fills one or both through the fixture and
// compares bucket names in listed order, so a bucket name stands for its whole profile. What a
// test stores stays until it is replaced, so a later step in the same test still sees values from
// an earlier one.
class ProfileListOrder : public test::ProfilesFixture {
protected:
    QStringList listedBuckets()
    {
        QStringList buckets;
        for (const StorageProfile& profile : mergedProfileList(session))
            buckets.append(profile.bucketName);
        return buckets;
    }

    // The master key goes under its own preference, apart from the JSON record. Calling this
    // without a key does not remove one stored earlier in the same test.
    void storeLegacy(const StorageProfile& profile, const std::optional<QString>& masterKey = std::nullopt)
    {
        preferences.setValue(legacyPreferenceKeys::credentials, profileToJsonText(profile));
        if (masterKey)
            preferences.setValue(legacyPreferenceKeys::masterEncryptionKey, *masterKey);
    }
};

struct OrderCase {
    const char* name;
    QList<StorageProfile> saved; // in stored order
    QStringList expected;        // bucket names, in listed order
};

StorageProfile used(const QString& bucket, std::optional<qint64> lastUsed)
{
    return test::ProfilesFixture::ownKeyProfile(bucket, lastUsed);
}

// A set managedUserId is what makes the profile managed. The id is repeated in the bucket name so
// that expected lists show which user is meant.
StorageProfile managed(const QString& user, std::optional<qint64> lastUsed = std::nullopt)
{
    StorageProfile profile = used(QStringLiteral("managed-") + user, lastUsed);
    profile.managedUserId = user;
    return profile;
}

} // namespace

TEST_F(ProfileListOrder, SortsManagedFirstThenMostRecentlyUsedThenBucketName)
{
    // In the last case m leads because it is managed, z follows with 9, a and c tie on 5 and fall
    // back to their names, and b has no lastUsed, counts as 0 and comes last.
    const QList<OrderCase> cases{
        {"most recently used first", {used("old", 100), used("new", 200)}, {"new", "old"}},
        {"equal lastUsed by bucket name", {used("beta", 100), used("alpha", 100)}, {"alpha", "beta"}},
        {"absent lastUsed counts as 0", {used("never", std::nullopt), used("once", 1)}, {"once", "never"}},
        {"absent and zero lastUsed tie on bucket name", {used("b", std::nullopt), used("a", 0)}, {"a", "b"}},
        {"managed before every own-key profile", {used("recent", 900), managed("u1", 1)}, {"managed-u1", "recent"}},
        {"managed ids in descending text order", {managed("u1", 500), managed("u2", 1)}, {"managed-u2", "managed-u1"}},
        {"all rules at once",
         {used("c", 5), used("a", 5), managed("m"), used("z", 9), used("b", std::nullopt)},
         {"managed-m", "z", "a", "c", "b"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        session.setProfiles(c.saved);
        EXPECT_EQ(listedBuckets(), c.expected);
        // The stored order does not matter.
        QList<StorageProfile> reversed = c.saved;
        // A sort that left ties in input order would pass in one direction only: alpha and beta,
        // both at 100, must come out the same from either.
        std::reverse(reversed.begin(), reversed.end());
        session.setProfiles(reversed);
        EXPECT_EQ(listedBuckets(), c.expected);
    }
}

TEST_F(ProfileListOrder, LegacyProfileEqualToASavedOneIsListedOnce)
{
    StorageProfile saved = used("legacy-bucket", 50);
    saved.encryptionKey = SecretBytes("a2V5");
    session.setProfiles(QList<StorageProfile>{saved, used("other", 10)});
    // The legacy record kept its key apart; merged with it, it is the saved profile.
    StorageProfile legacy = saved;
    legacy.encryptionKey.reset();
    storeLegacy(legacy, QStringLiteral("a2V5"));
    // Comparing the two before the stored key is filled in would find them different and list
    // legacy-bucket twice.
    EXPECT_EQ(listedBuckets(), QStringList({"legacy-bucket", "other"}));
}

TEST_F(ProfileListOrder, DifferentLegacyProfileIsAnExtraTileWithItsMasterKey)
{
    session.setProfiles(QList<StorageProfile>{used("saved", 50)});
    storeLegacy(used("legacy-bucket", std::nullopt), QStringLiteral("bGVnYWN5"));
    const QList<StorageProfile> listed = mergedProfileList(session);
    // An assertion that stops the test, because at(1) below needs a second element.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(1).bucketName, "legacy-bucket");
    EXPECT_EQ(test::keyText(listed.at(1).encryptionKey), "bGVnYWN5");
    // A legacy record saved without its host has no id: it is listed, equal to nothing.
    nlohmann::ordered_json hostless = profileToJson(used("hostless", std::nullopt));
    // Written into the JSON by hand, since storeLegacy would serialise the profile as it stands.
    hostless["host"] = nullptr;
    preferences.setValue(legacyPreferenceKeys::credentials, QString::fromStdString(hostless.dump()));
    EXPECT_EQ(listedBuckets(), QStringList({"saved", "hostless"}));
    storeLegacy(used("legacy-bucket", std::nullopt), QStringLiteral("bGVnYWN5"));
    // A legacy profile alone, with no list saved at all.
    session.setProfiles(std::nullopt);
    EXPECT_EQ(listedBuckets(), QStringList({"legacy-bucket"}));
}
