/*
 * Turns a password or an existing Base64 key into the profile's master key, and switches
 * end-to-end and filename encryption on and off. The free functions keep one order: read the
 * stored profile and list, change them in memory, write both back, then update the session and
 * tell its listeners. EncryptionSettingsState puts this behind a screen's switches, running one
 * action at a time through run and moving a switch only after the matching write. Enabling and
 * disabling are two such changes in a row, the key first and the filename setting second.
 */
#include "profiles/EncryptionSettings.h"

#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "crypto/KeyMaterial.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "storage/SecureValues.h"

#include <QPointer>
#include <QScopeGuard>
#include <functional>
#include <stdexcept>

namespace tessary {

namespace {

const QString emptyKeyMessage = QStringLiteral("Key must decode to at least one byte");

// The length of the key, decoded as the key derivation decodes it: standard Base64, nothing else
// in the text (a non-ASCII character's bytes abort the decoding). The key itself is wiped.
std::optional<qsizetype> decodedMasterKeySize(const SecretBytes& text)
{
    // fromRawData borrows the bytes instead of copying them, so no second copy of the key text is
    // left in memory; text must outlive the call.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), text.size()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // Taken before the status is tested, so the bytes are wiped on the failing path too; moving
    // them out leaves the status readable. "YWJj" gives a size of 3, while "YW$j" gives nothing.
    const SecretBytes key = SecretBytes::take(std::move(decoded.decoded));
    if (!decoded)
        return std::nullopt;
    return key.size();
}

// The profile the actions change and the stored list with it in place of its entries.
struct StoredChange {
    StorageProfile profile;
    StorageProfileList list;
};

QCoro::Task<StoredChange> readStoredProfile()
{
    std::optional<QString> listText = co_await readSecureValue(secureKeys::profiles);
    // The list's text holds keys: wiped here if the profile cannot be read and it is never parsed.
    const auto wipeList = qScopeGuard([&listText] {
        // Once the list has been parsed, its text was moved out and little is left to wipe; the
        // guard matters when an exception comes first.
        if (listText)
            wipe(*listText);
    });
    std::optional<QString> credentialsText = co_await readSecureValue(secureKeys::credentials);
    // The legacy credentials count only when no current ones are stored.
    std::optional<StorageProfile> profile = credentialsText
        ? std::optional(profileFromJsonText(std::move(*credentialsText)))
        : legacyCredentials();
    if (!profile)
        throw std::runtime_error("There is no active profile to change");
    // A missing list counts as empty, so the next write creates it with this one profile.
    co_return StoredChange{std::move(*profile),
                           listText ? profileListFromJsonText(std::move(*listText)) : StorageProfileList()};
}

// Writes the changed profile: its entries (any key) leave the list and it goes at the end.
QCoro::Task<> writeStoredProfile(StoredChange& change)
{
    // Compared without the key because the key may be what changed: the old entry would otherwise
    // stay beside the new one. Changing A to key 2 in the list A with key 1, B gives B, A with key
    // 2.
    const QString id = profileIdWithoutKey(change.profile);
    change.list.profiles.removeIf([&](const StorageProfile& entry) { return profileIdWithoutKey(entry) == id; });
    change.list.profiles.append(change.profile);
    // Callers update the session only after both writes, so a write that throws leaves the session
    // as it was.
    co_await writeSecureValue(secureKeys::profiles, profileListToJsonText(change.list));
    co_await writeSecureValue(secureKeys::credentials, profileToJsonText(change.profile));
}

} // namespace

std::optional<QString> validateMasterKeyField(const QString& text)
{
    return validateMasterKey(SecretBytes::fromUtf8(text));
}

std::optional<QString> validateMasterKey(const SecretBytes& text)
{
    // An empty text would decode to zero bytes and get the message about decoding, so it is caught
    // first.
    if (text.isEmpty())
        return QStringLiteral("Please enter key");
    const std::optional<qsizetype> size = decodedMasterKeySize(text);
    if (!size)
        return QStringLiteral("Key must be Base64 encoded");
    if (*size == 0)
        return emptyKeyMessage;
    return std::nullopt;
}

std::optional<QString> validatePasswordField(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter password");
    return std::nullopt;
}

SecretBytes masterKeyFromPassword(const QString& password)
{
    // The key is the Base64 form of the password's UTF-8 bytes, so the same password gives the
    // same key each time: "abc" becomes "YWJj". The local must live until toBase64 has read the
    // borrowed bytes.
    const SecretBytes utf8 = SecretBytes::fromUtf8(password);
    return SecretBytes::take(QByteArray::fromRawData(utf8.data(), utf8.size()).toBase64());
}

QCoro::Task<> setProfileEncryptionKey(ProfileSession& session, std::optional<SharedSecret> key)
{
    // No key means encryption is being removed and needs no check. A refused key throws before
    // anything is read or written.
    if (key) {
        if (std::optional<QString> refused = validateMasterKey(key->bytes()))
            throw std::invalid_argument(refused->toStdString());
    }
    StoredChange change = co_await readStoredProfile();
    change.profile.encryptionKey = key;
    // The derived key belongs to the master key and has to change with it; without a master key a
    // default-made secret replaces the old one.
    change.profile.rcloneDerivedKey = key ? SharedSecret(deriveRcloneKeyFromMasterKey(key->bytes())) : SharedSecret();
    co_await writeStoredProfile(change);

    const std::optional<StorageProfile> legacy = legacyCredentials();
    // Done after the writes, so a failure before this point keeps the legacy copy. One that
    // describes another profile is left alone.
    if (legacy && profileIdWithoutKey(*legacy) == profileIdWithoutKey(change.profile)) {
        removeLegacyMasterKey();
        removeLegacyCredentials();
    }
    session.setProfiles(change.list.profiles);
    session.setActiveProfile(change.profile);
    session.setMasterEncryptionKey(key);
    // Told last, so listeners find the list, the active profile and the key already in agreement.
    session.notifyListeners();
}

QCoro::Task<> setFilenameEncryptionEnabled(ProfileSession& session, bool on)
{
    // Read afresh rather than handed over, so a key that setProfileEncryptionKey has just stored
    // is kept.
    StoredChange change = co_await readStoredProfile();
    change.profile.filepathEncryptionEnabled = on;
    co_await writeStoredProfile(change);
    session.setProfiles(change.list.profiles);
    session.setActiveProfile(change.profile);
    session.notifyListeners();
}

EncryptionSettingsState::EncryptionSettingsState(ProfileSession& session, UsageReporter reporter, QObject* parent)
    : QObject(parent), session_(session), reporter_(std::move(reporter))
{
    // Without an active profile both switches keep their initial values; a profile that has no
    // filename setting counts as off.
    if (const std::optional<StorageProfile>& active = session_.activeProfile()) {
        e2eeOn_ = active->encryptionKey.has_value();
        filenameEncryptionOn_ = active->filepathEncryptionEnabled.value_or(false);
    }
}

QString EncryptionSettingsState::passwordError(const QString& password) const
{
    // An empty text means that there is no error.
    return validatePasswordField(password).value_or(QString());
}

QString EncryptionSettingsState::keyError(const QString& key) const
{
    return validateMasterKeyField(key).value_or(QString());
}

QString EncryptionSettingsState::masterKeyText() const
{
    const std::optional<SharedSecret>& key = session_.masterEncryptionKey();
    return key ? key->bytes().toText() : QString();
}

void EncryptionSettingsState::setSwitches(bool e2ee, bool filename)
{
    // Both are set before the one signal, so a reader never sees half of a change.
    e2eeOn_ = e2ee;
    filenameEncryptionOn_ = filename;
    Q_EMIT switchesChanged();
}

void EncryptionSettingsState::run(const QString& action, const std::function<QCoro::Task<>()>& start)
{
    // One action at a time: a task starts running as soon as it is made.
    if (busy_)
        return;
    // Must come before start() is called below, as the task already runs inside that call. This is
    // why run takes a function and not a finished task.
    busy_ = true;
    Q_EMIT busyChanged();
    startReported(QStringLiteral("Encryption settings: ") + action,
                  [](QPointer<EncryptionSettingsState> self, QString action, QCoro::Task<> task) -> QCoro::Task<> {
                      // Kept so that the toast, the busy flag and actionFinished are all dealt
                      // with before the failure is thrown on.
                      std::exception_ptr failure;
                      QString message;
                      try {
                          co_await std::move(task);
                      } catch (const std::exception& error) {
                          failure = std::current_exception();
                          message = QString::fromUtf8(error.what());
                      }
                      if (failure)
                          showErrorToast(message);
                      if (self) {
                          // Cleared before actionFinished is emitted, so a handler of that signal
                          // can start the next action.
                          self->busy_ = false;
                          Q_EMIT self->busyChanged();
                          Q_EMIT self->actionFinished(action, !failure);
                      }
                      if (failure)
                          std::rethrow_exception(failure);
                  }(this, action, start()));
}

void EncryptionSettingsState::enableWithPassword(const QString& password)
{
    run(QStringLiteral("enable"), [this, password] { return enableE2eeWithPassword(password); });
}

void EncryptionSettingsState::enableWithExistingKey(const QString& key)
{
    run(QStringLiteral("enable"), [this, key] { return enableE2eeWithExistingKey(key); });
}

void EncryptionSettingsState::disable()
{
    run(QStringLiteral("disable"), [this] { return disableE2ee(); });
}

bool EncryptionSettingsState::mayToggleFilenameEncryption(bool on) const
{
    // Only switching on depends on the key. This is the immediate answer for the screen;
    // changeFilenameEncryption checks again when the action runs.
    if (on && !e2eeOn_) {
        showErrorToast(QStringLiteral("Filename encryption can't be enabled if E2E encryption isn't configured."));
        return false;
    }
    return true;
}

void EncryptionSettingsState::setFilenameEncryption(bool on)
{
    run(QStringLiteral("filename"), [this, on] { return changeFilenameEncryption(on); });
}

QCoro::Task<> EncryptionSettingsState::enableE2eeWithPassword(QString password)
{
    // Thrown inside the coroutine, so run catches it, shows it as a toast and reports the action
    // as failed.
    if (std::optional<QString> refused = validatePasswordField(password))
        throw std::invalid_argument(refused->toStdString());
    co_await enable(masterKeyFromPassword(password), false);
}

QCoro::Task<> EncryptionSettingsState::enableE2eeWithExistingKey(QString key)
{
    // Not checked here: setProfileEncryptionKey validates the key before it writes.
    co_await enable(SecretBytes::fromUtf8(key), true);
}

QCoro::Task<> EncryptionSettingsState::enable(SharedSecret key, bool snackBeforeReports)
{
    QPointer<EncryptionSettingsState> self(this);
    // Session and reporter are taken out of the object now, since it may be destroyed during an
    // await. Both writes and the usage reports are then still carried out; only the switches are
    // skipped.
    ProfileSession& session = session_;
    UsageReporter reporter = reporter_;
    co_await setProfileEncryptionKey(session, std::move(key));
    // The switches follow the storage step by step: from off and off to on and off once the key is
    // written, then to on and on. If the second write throws, they stay at on and off, which is
    // what is stored.
    if (self)
        self->setSwitches(true, self->filenameEncryptionOn_);
    co_await setFilenameEncryptionEnabled(session, true);
    if (self)
        self->setSwitches(true, true);
    const auto snack = [] { showSnackMessage(QStringLiteral("E2EE enabled")); };
    if (snackBeforeReports)
        snack();
    startUsageReport(reporter(), QStringLiteral("rclone_e2e"));
    startUsageReport(reporter(), QStringLiteral("filepath_encryption"));
    if (!snackBeforeReports)
        snack();
    instanceLogger().info(QStringLiteral("Existing E2EE enabled"));
}

QCoro::Task<> EncryptionSettingsState::disableE2ee()
{
    QPointer<EncryptionSettingsState> self(this);
    ProfileSession& session = session_;
    co_await setProfileEncryptionKey(session, std::nullopt);
    // The key goes first here too: from on and on the switches pass through off and on before both
    // are off.
    if (self)
        self->setSwitches(false, self->filenameEncryptionOn_);
    co_await setFilenameEncryptionEnabled(session, false);
    instanceLogger().info(QStringLiteral("E2EE disabled"));
    if (self)
        self->setSwitches(false, false);
}

QCoro::Task<> EncryptionSettingsState::changeFilenameEncryption(bool on)
{
    // Tested before the first await, while the object is certain to exist.
    if (on && !e2eeOn_)
        throw std::logic_error("Filename encryption can't be enabled if E2E encryption isn't configured.");
    QPointer<EncryptionSettingsState> self(this);
    co_await setFilenameEncryptionEnabled(session_, on);
    if (!self)
        co_return;
    // Reads e2eeOn_ after the await instead of assuming a value, so this action changes only the
    // filename switch.
    self->setSwitches(self->e2eeOn_, on);
    // Switching off is neither reported nor announced.
    if (on) {
        startUsageReport(self->reporter_(), QStringLiteral("filepath_encryption"));
        showToast(QStringLiteral("Filename encryption enabled"));
    }
}

} // namespace tessary
