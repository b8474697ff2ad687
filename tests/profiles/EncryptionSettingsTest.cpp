// The encryption settings' actions: what they store for the active profile, that names encrypted
// with a password-derived key are the ones rclone makes from the same password, the key form's
// checks, and that a keyring failure leaves the switches and the app state as they were.
#include "profiles/EncryptionSettings.h"
#include "storage/ProfileSession.h"

#include "crypto/KeyMaterial.h"
#include "ProfilesFixture.h"
#include "storage/ProfileStore.h"
#include "storage/RemotePath.h"
#include "storage/SecureValues.h"

#include "support/Async.h"
#include "support/TestPeers.h"
#include "support/KeyText.h"
#include "support/RecordingUsageReporter.h"

#include <QSignalSpy>

using namespace tessary;

namespace {

// Adds shortcuts to the profiles fixture for activating a profile and for reading back what was
// really stored. The tests compare three places that must agree: the active entry in the keyring,
// the stored profile list and the session.
class EncryptionSettings : public test::ProfilesFixture {
protected:
    void activate(const QString& bucket)
    {
        test::run(saveAndActivateProfile(session, ownKeyProfile(bucket)));
    }

    // The section's state of the active profile as it is now.
    EncryptionSettingsState sectionState()
    {
        // Every call builds a new state object from the session, so a test should take it after
        // activating the profile it is about.
        return EncryptionSettingsState(session, [this]() -> FeatureUsageReporter& { return reporter; });
    }

    // The optional is dereferenced without a check, so a profile must have been stored as active
    // before this is called.
    StorageProfile storedActive() { return *test::run(readActiveCredentials()); }
    // Parses the list from its stored text and not from the session, so the two can be compared
    // with each other. Here too the entry must exist.
    QList<StorageProfile> storedList()
    {
        return profileListFromJsonText(*test::run(readSecureValue(secureKeys::profiles))).profiles;
    }

    test::RecordingUsageReporter reporter;
};

} // namespace

TEST_F(EncryptionSettings, PasswordKeyEncryptsNamesAsRcloneDoesWithTheSamePassword)
{
    activate(QStringLiteral("photos"));
    activate(QStringLiteral("documents")); // the active one, last in the stored list
    // Activating "photos" a second time moves it behind "documents" without adding a third entry.
    // This is why the checks below expect two profiles with the changed one last.
    activate(QStringLiteral("photos"));
    EncryptionSettingsState state = sectionState();
    const QString password = QStringLiteral("correct horse bätterie");
    test::run(state.enableE2eeWithPassword(password));

    EXPECT_TRUE(state.e2eeOn());
    EXPECT_TRUE(state.filenameEncryptionOn());
    const StorageProfile stored = storedActive();
    // The key kept is the Base64 text of the password's UTF-8 bytes. The password has 22
    // characters, but its "ä" takes two bytes, so 23 bytes are encoded into 32 characters.
    EXPECT_EQ(test::keyText(stored.encryptionKey), QString::fromLatin1(password.toUtf8().toBase64()));
    // This is the length of the key material rclone's crypt derives from a password: 32 bytes for
    // data, 32 for names and 16 for the name tweak.
    EXPECT_EQ(stored.rcloneDerivedKey.size(), 80);
    EXPECT_EQ(stored.filepathEncryptionEnabled, true);
    // The session must hold the same profile as the keyring, or names would be encrypted
    // differently after a restart.
    EXPECT_EQ(session.activeProfile(), stored);
    EXPECT_EQ(session.masterEncryptionKey(), stored.encryptionKey);
    // Replaced in place of its old entry (which had no key), not kept beside it.
    const QList<StorageProfile> list = storedList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.last(), stored);
    EXPECT_EQ(session.profiles(), list);

    const test::Rclone rclone(password, QStringLiteral("/nonexistent"));
    for (const QString& plain : {QStringLiteral("Holiday/2024/été à la plage.jpg"), QStringLiteral("notes.txt")}) {
        SCOPED_TRACE(plain.toStdString());
        // The app encrypts and rclone decrypts. Decrypting with the app's own code would also
        // succeed if both directions shared the same mistake.
        const QString encrypted = encryptRemotePath(plain, *session.activeProfile());
        EXPECT_NE(encrypted, plain);
        EXPECT_EQ(rclone.decryptName(encrypted), plain);
    }

    // "Show encryption key" shows the stored text, which the key form accepts back unchanged.
    EXPECT_EQ(state.masterKeyText(), test::keyText(stored.encryptionKey));
    // An empty text means that there is no error, so a key copied from the settings can be entered
    // again on another device.
    EXPECT_EQ(state.keyError(state.masterKeyText()), QString());
}

TEST_F(EncryptionSettings, ExistingKeyIsStoredAsEnteredWhateverItsLength)
{
    activate(QStringLiteral("photos"));
    EncryptionSettingsState state = sectionState();
    // The keys decode to 1, 16 and 100 bytes, so neither a short nor a long key may be refused,
    // padded or cut.
    for (const QString& key : {QStringLiteral("AQ=="), QStringLiteral("Qm9yZWFsaXNEZWx0YTEyMw=="),
                              QString::fromLatin1(QByteArray(100, 'k').toBase64())}) {
        SCOPED_TRACE(key.toStdString());
        test::run(state.enableE2eeWithExistingKey(key));
        const StorageProfile stored = storedActive();
        EXPECT_EQ(test::keyText(stored.encryptionKey), key);
        // The derivation is given the Base64 text itself as bytes, not the bytes it decodes to.
        // Changing that would give a different key for every existing user of such a text.
        EXPECT_EQ(stored.rcloneDerivedKey.bytes(), deriveRcloneKeyFromMasterKey(SecretBytes::fromUtf8(key)));
        // Each pass changes the key of the same profile, so the list must not grow.
        EXPECT_EQ(storedList().size(), 1);
    }
}

TEST_F(EncryptionSettings, KeyFormChecks)
{
    // Pairs of entered text and expected message, where an empty message means accepted. A space
    // inside the key is refused and not silently removed.
    const QList<QPair<QString, QString>> cases{
        {"", "Please enter key"},
        {"not base64!", "Key must be Base64 encoded"},
        {"Qm9y ZWFs", "Key must be Base64 encoded"},
        {"Qm9yZWFsaXNEZWx0YTEyMw==", ""},
        {"AQ==", ""},
        // Decodes to no bytes: it would derive the all-zero key.
        {"=", "Key must decode to at least one byte"},
        {"====", "Key must decode to at least one byte"},
    };
    // No profile is activated here, because these checks look at the entered text alone.
    EncryptionSettingsState state = sectionState();
    for (const auto& [key, message] : cases) {
        SCOPED_TRACE(key.toStdString());
        const QString shown = state.keyError(key);
        // Some empty-decoding texts are not Base64 at all to the decoder; either way they are refused.
        if (message.startsWith("Key must decode"))
            EXPECT_TRUE(shown == message || shown == "Key must be Base64 encoded") << shown.toStdString();
        else
            EXPECT_EQ(shown, message);
    }
    EXPECT_EQ(state.passwordError(""), "Please enter password");
    // A single space is a valid password. Passwords are not trimmed, since each character changes
    // the derived key.
    EXPECT_EQ(state.passwordError(" "), "");
}

TEST_F(EncryptionSettings, KeyThatDecodesToNoBytesIsNeverStored)
{
    activate(QStringLiteral("photos"));
    // Taken after the activation, so the comparison at the end covers only what the refused calls
    // might have written.
    const auto before = keyring.entries();
    EncryptionSettingsState state = sectionState();
    for (const QString& key : {QString(), QStringLiteral("=")}) {
        EXPECT_THROW(test::run(state.enableE2eeWithExistingKey(key)), std::invalid_argument);
        // The storing function is called directly as well, because it has to refuse such a key
        // itself and not rely on a check made by its caller.
        EXPECT_THROW(test::run(setProfileEncryptionKey(session, SecretBytes::fromUtf8(key))), std::invalid_argument);
    }
    EXPECT_FALSE(state.e2eeOn());
    EXPECT_EQ(keyring.entries(), before);
}

TEST_F(EncryptionSettings, KeyringFailureLeavesSwitchesAndStateAsTheyWere)
{
    activate(QStringLiteral("photos"));
    EncryptionSettingsState state = sectionState();
    // The spy must be connected before the action starts, or an early signal would be missed.
    QSignalSpy finished(&state, &EncryptionSettingsState::actionFinished);
    const auto storedBefore = keyring.entries();
    const std::optional<StorageProfile> activeBefore = session.activeProfile();

    keyring.setFailing(true);
    // Awaiting the action passes the keyring's exception on to the caller. The variant called next
    // returns nothing to wait for and reports its failure through the signal, as the action's name
    // and false.
    EXPECT_THROW(test::run(state.enableE2eeWithPassword(QStringLiteral("pw"))), SecureStorageError);
    state.enableWithExistingKey(QStringLiteral("AQ=="));
    test::waitUntil([&] { return finished.size() == 1; });
    EXPECT_EQ(finished.at(0), QVariantList({"enable", false}));
    EXPECT_FALSE(state.e2eeOn());
    EXPECT_FALSE(state.filenameEncryptionOn());
    EXPECT_EQ(session.activeProfile(), activeBefore);
    EXPECT_EQ(keyring.entries(), storedBefore);

    // And when turning it off.
    keyring.setFailing(false);
    // The keyring works again for this one call, so that there is a key to turn off in the second
    // half.
    test::run(state.enableE2eeWithPassword(QStringLiteral("pw")));
    // Remembers the whole encrypted profile, so the last comparison also notices a lost key or
    // derived key and not just a moved switch.
    const std::optional<StorageProfile> encrypted = session.activeProfile();
    keyring.setFailing(true);
    EXPECT_THROW(test::run(state.disableE2ee()), SecureStorageError);
    EXPECT_THROW(test::run(state.changeFilenameEncryption(false)), SecureStorageError);
    EXPECT_TRUE(state.e2eeOn());
    EXPECT_TRUE(state.filenameEncryptionOn());
    EXPECT_EQ(session.activeProfile(), encrypted);
}

TEST_F(EncryptionSettings, DisablingDropsTheKeyMaterialEverywhere)
{
    activate(QStringLiteral("photos"));
    EncryptionSettingsState state = sectionState();
    test::run(state.enableE2eeWithPassword(QStringLiteral("pw")));
    test::run(state.disableE2ee());

    EXPECT_FALSE(state.e2eeOn());
    EXPECT_FALSE(state.filenameEncryptionOn());
    const StorageProfile stored = storedActive();
    EXPECT_FALSE(stored.encryptionKey);
    EXPECT_TRUE(stored.rcloneDerivedKey.isEmpty());
    EXPECT_EQ(stored.filepathEncryptionEnabled, false);
    ASSERT_EQ(storedList().size(), 1);
    // The active profile and the list are separate keyring entries. A key left in the list would
    // come back when the profile is chosen again, so both are checked.
    EXPECT_EQ(storedList().at(0), stored);
    EXPECT_FALSE(session.masterEncryptionKey());
    // Names are plain again.
    EXPECT_EQ(encryptRemotePath(QStringLiteral("docs/a.txt"), *session.activeProfile()), "docs/a.txt");
}

TEST_F(EncryptionSettings, FilenameEncryptionNeedsEndToEndEncryption)
{
    activate(QStringLiteral("photos"));
    // The recorder has to exist before the refused toggle, or the message would be shown without
    // being recorded.
    test::FeedbackRecorder feedback;
    EncryptionSettingsState state = sectionState();
    // Only switching on is refused without a key; switching off is allowed at any time and adds no
    // second message.
    EXPECT_FALSE(state.mayToggleFilenameEncryption(true));
    EXPECT_TRUE(state.mayToggleFilenameEncryption(false));
    // The message may appear after the call has returned, so the test waits for it before
    // comparing.
    test::waitUntil([&] { return !feedback.shown.isEmpty(); });
    EXPECT_EQ(feedback.texts(),
              QStringList({"Filename encryption can't be enabled if E2E encryption isn't configured."}));
    EXPECT_FALSE(state.filenameEncryptionOn());

    test::run(state.enableE2eeWithPassword(QStringLiteral("pw")));
    // Enabling with a password also switches filename encryption on, so the first change to test
    // is switching it off. The encryption key stays, yet names become plain, and switching on
    // again needs no new password.
    test::run(state.changeFilenameEncryption(false));
    EXPECT_FALSE(state.filenameEncryptionOn());
    EXPECT_EQ(storedActive().filepathEncryptionEnabled, false);
    EXPECT_EQ(encryptRemotePath(QStringLiteral("docs/a.txt"), *session.activeProfile()), "docs/a.txt");
    test::run(state.changeFilenameEncryption(true));
    EXPECT_TRUE(state.filenameEncryptionOn());
    EXPECT_EQ(storedActive().filepathEncryptionEnabled, true);
}

TEST_F(EncryptionSettings, LegacyProfileIsChangedAndItsPreferencesRemoved)
{
    const StorageProfile legacy = ownKeyProfile(QStringLiteral("legacy"));
    // The profile exists only in the preferences and was never activated, so the keyring has no
    // active profile at this point.
    preferences.setValue(legacyPreferenceKeys::credentials, profileToJsonText(legacy));
    preferences.setValue(legacyPreferenceKeys::masterEncryptionKey, QStringLiteral("b2xk"));
    // With nothing active in the keyring, the change falls back to the profile in the preferences,
    // gives it the new key and stores the result in the keyring. The old key in the preferences
    // must not win over the new one.
    test::run(setProfileEncryptionKey(session, SecretBytes("bmV3")));

    EXPECT_EQ(storedActive().bucketName, "legacy");
    EXPECT_EQ(test::keyText(storedActive().encryptionKey), "bmV3");
    // Both preferences have to go, or outdated credentials and an old key would remain beside the
    // keyring entry.
    EXPECT_FALSE(preferences.value(legacyPreferenceKeys::credentials));
    EXPECT_FALSE(preferences.value(legacyPreferenceKeys::masterEncryptionKey));

    // With neither a stored nor a legacy profile nothing is written.
    SecureStorage::setInstanceForTesting(nullptr);
    MemorySecureStorage empty;
    SecureStorage::setInstanceForTesting(&empty);
    preferences.remove(legacyPreferenceKeys::credentials);
    // With no profile in either place there is nothing to change, so the call throws and must not
    // create an entry.
    EXPECT_THROW(test::run(setFilenameEncryptionEnabled(session, true)), std::runtime_error);
    EXPECT_TRUE(empty.entries().isEmpty());
    // Puts the fixture's keyring back before the local store goes out of scope, since the instance
    // is only a pointer to it.
    SecureStorage::setInstanceForTesting(&keyring);
}
