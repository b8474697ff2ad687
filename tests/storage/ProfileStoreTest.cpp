/*
 * Checks how storage profiles move between a ProfileSession, the secure store and the older
 * preferences when they are saved, loaded and removed, and what is left after a failed request.
 * The fixture replaces the shared secure store, preferences and clock with controlled ones. Its
 * tests then compare the ordered keyring requests, the text left under the keys "credentials" (the
 * active profile) and "profiles" (the list), and the session's state with its count of change
 * signals. The last test repeats the round trip on the system keyring and does its own set-up and
 * clean-up.
 */
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Preferences.h"
#include "platform/SecureStorage.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "storage/SecureValues.h"

#include "support/Async.h"
#include "support/KeyText.h"

#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// The fixture searches the captured log records for this value and for masterKey at tear-down, so
// a test that stores either one also checks that logging leaves it out.
const QString secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY");
const QString masterKey = QStringLiteral("bWBrhRYhUXNct5Q9y9Yl");
// Seconds since the epoch. The fixture's clock returns this instant, which makes the lastUsed
// value written by an activating save predictable.
constexpr qint64 now = 1765950000;

// Two profiles made here differ only in their bucket name. lastUsed stays unset, so a profile
// straight from this helper is not equal to its stored form after an activating save; compare with
// stamped() for that.
StorageProfile makeProfile(const QString& bucket)
{
    StorageProfile profile;
    profile.bucketName = bucket;
    profile.keyId = QStringLiteral("AKIDEXAMPLE");
    profile.applicationKey = secret;
    profile.endpoint = QStringLiteral("https://s3.example.com");
    profile.useSSL = true;
    profile.port = 443;
    profile.host = QStringLiteral("s3.example.com");
    profile.encryptionKey = SecretBytes::fromUtf8(masterKey);
    profile.rcloneDerivedKey = SecretBytes(QByteArray(80, '\x5a'));
    profile.softDeleteEnabled = false;
    return profile;
}

// Works on its own copy, so the caller's profile stays unstamped and can still be passed to a
// later save or removal.
StorageProfile stamped(StorageProfile profile)
{
    profile.lastUsed = now;
    return profile;
}

QList<StorageProfile> storedList(const QString& text)
{
    return profileListFromJsonText(text).profiles;
}

// A keyring stand-in that records every request ("read profiles", "write credentials", ...) and
// fails the ones it is told to, the way a locked keyring fails.
class ScriptedSecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // request() comes before the map is touched. What it throws inside the coroutine body is
        // carried by the Task and reaches the caller that awaits it.
        request(QStringLiteral("read "), key);
        // An absent key gives nullopt, while a key holding an empty string gives an optional with
        // a value, so the two cases stay distinct.
        co_return values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // A write that is told to fail throws here, before the insert, so the previous value
        // survives as it must for the failed-write test.
        request(QStringLiteral("write "), key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        request(QStringLiteral("remove "), key);
        values.remove(key);
        co_return;
    }

    QHash<QString, QString> values;
    QStringList requests;
    // Entries have the same form as those in requests, such as "write profiles". Assigning a new
    // set replaces the earlier failures instead of adding to them.
    QSet<QString> failing;

private:
    void request(const QString& kind, const QString& key)
    {
        // Recorded before the check, so a request that fails still appears in the list.
        requests.append(kind + key);
        if (failing.contains(kind + key))
            throw SecureStorageError("The keyring is locked");
    }
};

// Each test gets a fresh store, preferences and session, while the instances, the clock and the
// log listener are shared state that SetUp installs and TearDown must undo.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStorage::setInstanceForTesting(&store);
        Preferences::setInstanceForTesting(&preferences);
        Clock::setForTesting([] { return QDateTime::fromSecsSinceEpoch(now); });
        listenerId = RootLogger::addListener([this](const LogRecord& record) { records.append(record); });
        // Counting the signals lets a test prove both that a change was announced once and that a
        // load or a failed save announced nothing.
        QObject::connect(&session, &ProfileSession::changed, [this] { ++notifications; });
    }

    void TearDown() override
    {
        // The listener captures this fixture, so it has to go before the fixture is destroyed. The
        // records collected so far stay available for the checks below.
        RootLogger::removeListener(listenerId);
        Clock::reset();
        Preferences::setInstanceForTesting(nullptr);
        SecureStorage::setInstanceForTesting(nullptr);
        // Covers both the message and the error text, since an exception's wording could carry a
        // stored value into the log. On a failure the first check prints only the message, the
        // second prints no text of its own.
        for (const auto& record : records) {
            EXPECT_FALSE(record.message.contains(secret) || record.error.contains(secret)) << record.message.toStdString();
            EXPECT_FALSE(record.message.contains(masterKey) || record.error.contains(masterKey));
        }
    }

    // Runs the coroutine to its end, so a storage failure comes out of this call as an ordinary
    // exception that EXPECT_THROW can catch.
    void save(const StorageProfile& profile) { test::run(saveAndActivateProfile(session, profile)); }

    ScriptedSecureStorage store;
    MemoryPreferences preferences;
    ProfileSession session;
    int notifications = 0;
    QList<LogRecord> records;
    int listenerId = 0;
};

} // namespace

TEST_F(ProfileStoreTest, SaveAndActivateOnAnEmptyStoreWritesCredentialsBeforeTheListOfOne)
{
    const StorageProfile profile = makeProfile(QStringLiteral("photos"));
    save(profile);

    // The order matters: the list is read first so the new entry can be merged into it, and the
    // credentials are written before the list.
    EXPECT_EQ(store.requests, QStringList({"read profiles", "write credentials", "write profiles"}));
    EXPECT_EQ(store.values.value("credentials"), profileToJsonText(stamped(profile)));
    EXPECT_EQ(storedList(store.values.value("profiles")), QList{stamped(profile)});
    EXPECT_EQ(session.activeProfile(), stamped(profile));
    EXPECT_EQ(session.profiles(), QList{stamped(profile)});
    EXPECT_EQ(test::keyText(session.masterEncryptionKey()), masterKey);
    EXPECT_EQ(notifications, 1);
}

// The end of the list holds the latest save: saving a, b, a leaves b, a. The count of four at the
// end is three activating saves plus one save into the list only, which also signals a change.
TEST_F(ProfileStoreTest, SavingAStoredProfileAgainKeepsOneEntryAndMovesItToTheEnd)
{
    const auto a = makeProfile(QStringLiteral("a"));
    const auto b = makeProfile(QStringLiteral("b"));
    save(a);
    save(b);
    save(a);
    EXPECT_EQ(storedList(store.values.value("profiles")), QList({stamped(b), stamped(a)}));
    EXPECT_EQ(session.activeProfile(), stamped(a));

    // Saving into the list only: no stamp, no activation.
    auto managed = makeProfile(QString());
    // This profile has no bucket name and is told apart by its managed user id, yet it is still
    // appended as an entry of its own.
    managed.managedUserId = QStringLiteral("123e4567-e89b-12d3-a456-426614174000");
    test::run(saveProfileToList(session, managed));
    EXPECT_EQ(storedList(store.values.value("profiles")), QList({stamped(b), stamped(a), managed}));
    EXPECT_EQ(session.profiles(), QList({stamped(b), stamped(a), managed}));
    EXPECT_EQ(session.activeProfile(), stamped(a));
    EXPECT_EQ(notifications, 4);
}

TEST_F(ProfileStoreTest, FailedWriteKeepsTheStoredListAndTheSettings)
{
    const auto a = makeProfile(QStringLiteral("a"));
    save(a);
    const QString storedBefore = store.values.value("profiles");
    // Drops the requests of the first save, so the comparison below sees only those of the failing
    // one.
    store.requests.clear();

    // Fails the last of the three requests. The session must change only after that write has
    // succeeded, otherwise it would show a profile that is missing from the stored list.
    store.failing = {QStringLiteral("write profiles")};
    EXPECT_THROW(save(makeProfile(QStringLiteral("b"))), SecureStorageError);
    // Nothing was deleted first, so the old list is still there.
    EXPECT_EQ(store.requests, QStringList({"read profiles", "write credentials", "write profiles"}));
    EXPECT_EQ(store.values.value("profiles"), storedBefore);
    EXPECT_EQ(session.activeProfile(), stamped(a));
    EXPECT_EQ(session.profiles(), QList{stamped(a)});
    EXPECT_EQ(notifications, 1);

    // Fails one step earlier, so the list write is not reached and the stored list still holds a
    // alone.
    store.failing = {QStringLiteral("write credentials")};
    EXPECT_THROW(save(makeProfile(QStringLiteral("c"))), SecureStorageError);
    EXPECT_EQ(storedList(store.values.value("profiles")), QList{stamped(a)});
    EXPECT_EQ(notifications, 1);
}

TEST_F(ProfileStoreTest, SecureValueFailuresAreLoggedByKeyAndRethrown)
{
    store.values.insert(QStringLiteral("auth_session_key"), secret);
    // Only read, write and remove can be made to fail. The existence check has no request kind of
    // its own, so it has to fail through one of these.
    store.failing = {QStringLiteral("read auth_session_key"), QStringLiteral("write auth_session_key"),
                     QStringLiteral("remove auth_session_key")};
    EXPECT_THROW(test::run(readSecureValue(QStringLiteral("auth_session_key"))), SecureStorageError);
    EXPECT_THROW(test::run(writeSecureValue(QStringLiteral("auth_session_key"), secret + "2")), SecureStorageError);
    EXPECT_THROW(test::run(deleteSecureValue(QStringLiteral("auth_session_key"))), SecureStorageError);
    EXPECT_THROW(test::run(hasSecureValue(QStringLiteral("auth_session_key"))), SecureStorageError);

    // The attempted write carried a different value, the secret with a "2" added, so equality here
    // shows that neither the write nor the removal took effect.
    EXPECT_EQ(store.values.value("auth_session_key"), secret);
    QStringList messages;
    for (const auto& record : records) {
        EXPECT_EQ(record.loggerName, "instance");
        EXPECT_EQ(record.level.name, "WARNING");
        EXPECT_EQ(record.error, "The keyring is locked");
        messages.append(record.message);
    }
    // Four failing calls give exactly four records. The existence check logs once with its own
    // wording and does not add a read failure as well.
    EXPECT_EQ(messages, QStringList({"Failed to read: auth_session_key", "Failed to write: auth_session_key",
                                     "Failed to delete: auth_session_key",
                                     "Failed to check if key exists: auth_session_key"}));

    // A locked keyring at start-up reaches the caller and leaves the session empty.
    store.failing = {QStringLiteral("read profiles")};
    EXPECT_THROW(test::run(loadStoredProfiles(session)), SecureStorageError);
    // No value means that no list was loaded, which differs from an empty list, the state after
    // the last profile has been removed.
    EXPECT_FALSE(session.profiles().has_value());
    EXPECT_FALSE(session.activeProfile().has_value());
}

TEST_F(ProfileStoreTest, LoadFillsTheSettingsFromTheStoreWithoutNotifying)
{
    const auto a = makeProfile(QStringLiteral("a"));
    auto b = makeProfile(QStringLiteral("b"));
    // Without an encryption key on the active profile, the session must report no master key, even
    // though the other stored profile has one.
    b.encryptionKey.reset();
    b.rcloneDerivedKey = {};
    save(a);
    save(b);

    // A second session over the same store has nothing in memory, so whatever it shows comes from
    // the stored text.
    ProfileSession freshSession;
    int freshNotifications = 0;
    QObject::connect(&freshSession, &ProfileSession::changed, [&] { ++freshNotifications; });
    test::run(loadStoredProfiles(freshSession));
    EXPECT_EQ(freshSession.profiles(), QList({stamped(a), stamped(b)}));
    EXPECT_EQ(freshSession.activeProfile(), stamped(b));
    EXPECT_FALSE(freshSession.masterEncryptionKey().has_value());
    EXPECT_EQ(freshNotifications, 0);

    // A damaged stored list fails the load; its text is not quoted.
    store.values.insert(QStringLiteral("profiles"), QStringLiteral("{\"profiles\":[{\"applicationKey\":\"") + secret);
    ProfileSession damaged;
    try {
        test::run(loadStoredProfiles(damaged));
        ADD_FAILURE() << "a damaged list loaded";
    } catch (const StorageProfileError& error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(secret));
    }
    EXPECT_FALSE(damaged.activeProfile().has_value());
}

TEST_F(ProfileStoreTest, LegacyPreferencesGiveTheActiveProfileUntilItIsRemoved)
{
    // The stored text lacks the key and the key sits in a preference of its own, so loading has to
    // join the two: the expected profile is the legacy one plus the master key, with lastUsed
    // still unset.
    auto legacy = makeProfile(QStringLiteral("old"));
    legacy.encryptionKey.reset(); // the single-profile versions kept the key apart
    legacy.rcloneDerivedKey = {};
    preferences.setValue(QStringLiteral("s3Credentials"), profileToJsonText(legacy));
    preferences.setValue(QStringLiteral("masterEncryptionKey"), masterKey);

    test::run(loadStoredProfiles(session));
    auto expected = legacy;
    expected.encryptionKey = SecretBytes::fromUtf8(masterKey);
    EXPECT_EQ(session.activeProfile(), expected);
    EXPECT_EQ(test::keyText(session.masterEncryptionKey()), masterKey);
    // The legacy profile becomes active without a list being made up for it.
    EXPECT_FALSE(session.profiles().has_value());
    EXPECT_EQ(store.requests, QStringList({"read profiles", "read credentials"})); // nothing migrated
    EXPECT_EQ(notifications, 0);

    // Removal clears both preferences. If they stayed, the next load would bring the removed
    // profile back.
    test::run(removeProfile(session, *session.activeProfile()));
    EXPECT_FALSE(preferences.value(QStringLiteral("s3Credentials")).has_value());
    EXPECT_FALSE(preferences.value(QStringLiteral("masterEncryptionKey")).has_value());
    EXPECT_EQ(notifications, 1);

    // Without the key preference the legacy profile is used as stored.
    preferences.setValue(QStringLiteral("s3Credentials"), profileToJsonText(legacy));
    EXPECT_EQ(legacyCredentials(), legacy);
    EXPECT_FALSE(legacyMasterKey().has_value());
}

TEST_F(ProfileStoreTest, RemovingProfilesClearsOnlyWhatTheyOwn)
{
    const auto a = makeProfile(QStringLiteral("a"));
    const auto b = makeProfile(QStringLiteral("b"));
    save(a);
    save(b);
    auto other = makeProfile(QStringLiteral("legacy"));
    preferences.setValue(QStringLiteral("s3Credentials"), profileToJsonText(other));

    // The profile passed in is unstamped while the stored one carries lastUsed, so an entry is not
    // matched by comparing whole profiles. Since a is not the active one, the credentials of b
    // stay, and so does the legacy preference of a different profile.
    test::run(removeProfile(session, a));
    EXPECT_EQ(storedList(store.values.value("profiles")), QList{stamped(b)});
    EXPECT_EQ(store.values.value("credentials"), profileToJsonText(stamped(b)));
    EXPECT_EQ(session.activeProfile(), stamped(b));
    EXPECT_TRUE(preferences.value(QStringLiteral("s3Credentials")).has_value());

    test::run(removeActiveProfile(session));
    EXPECT_EQ(storedList(store.values.value("profiles")), QList<StorageProfile>());
    EXPECT_FALSE(store.values.contains("credentials"));
    EXPECT_FALSE(session.activeProfile().has_value());
    EXPECT_EQ(session.profiles(), QList<StorageProfile>());
    // Two saves and two removals, one signal for each.
    EXPECT_EQ(notifications, 4);

    store.requests.clear();
    test::run(removeActiveProfile(session)); // nothing active: nothing to do
    EXPECT_EQ(store.requests, QStringList({"read credentials"}));
}

// The real Secret Service of the test peers, under a service name of this test's own.
TEST(ProfileKeyring, ProfileListRoundTripsThroughTheSystemKeyring)
{
    // A random service name keeps the entries apart from real ones and from those of another run
    // at the same time.
    KeychainSecureStorage keyring(QStringLiteral("Tessary-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    SecureStorage::setInstanceForTesting(&keyring);
    MemoryPreferences preferences;
    Preferences::setInstanceForTesting(&preferences);
    ProfileSession session;

    const auto a = makeProfile(QStringLiteral("a"));
    auto b = makeProfile(QStringLiteral("b"));
    // Text outside ASCII shows that the keyring returns the stored string unchanged.
    b.profileName = QStringLiteral("Zwei – ünïcode");
    test::run(saveAndActivateProfile(session, a));
    test::run(saveAndActivateProfile(session, b));

    ProfileSession loaded;
    test::run(loadStoredProfiles(loaded));
    // The clock is the real one here, so the loaded state is compared with the saving session and
    // not with a fixed stamp.
    EXPECT_EQ(loaded.profiles(), session.profiles());
    EXPECT_EQ(loaded.activeProfile(), session.activeProfile());
    ASSERT_TRUE(loaded.profiles().has_value());
    EXPECT_EQ(loaded.profiles()->size(), 2);

    // Writing an existing key replaces it in place.
    test::run(writeSecureValue(QStringLiteral("credentials"), QStringLiteral("replaced")));
    EXPECT_EQ(test::run(readSecureValue(QStringLiteral("credentials"))), QStringLiteral("replaced"));

    // Deletes both keys that the saves wrote, and checks after each deletion that reading gives no
    // value and the existence check says no.
    for (const auto& key : {QStringLiteral("credentials"), QStringLiteral("profiles")}) {
        EXPECT_TRUE(test::run(hasSecureValue(key)));
        test::run(deleteSecureValue(key));
        EXPECT_FALSE(test::run(readSecureValue(key)).has_value());
        EXPECT_FALSE(test::run(hasSecureValue(key)));
    }
    // The installed pointers refer to locals of this test, so they are cleared before those
    // objects go out of scope.
    Preferences::setInstanceForTesting(nullptr);
    SecureStorage::setInstanceForTesting(nullptr);
}
